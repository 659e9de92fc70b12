// The program as its main runs it, on a bundle and home under ROOT (as the harness makes them),
// that burns its downloads folder to the disc image IMAGE with XORRISO once its window is open:
// for the tests that end it from outside, as a logout or a kill does. Its boxes wait for an
// answer that never comes.
// Usage: lunavelt_burning_program ROOT IMAGE XORRISO

#include "support/ProgramHarness.h"

#include "app/App.h"
#include "catalogue/Mainwin.h"
#include "framework/Application.h"
#include "framework/Lifetimes.h"
#include "framework/System.h"
#include "framework/Window.h"
#include "kit/DiscBurning.h"

#include <QAbstractButton>
#include <QDialog>
#include <QLineEdit>
#include <QMessageBox>

#include <cstdio>
#include <string>
#include <vector>

namespace {

void burnOnceOpen()
{
    // a window-system turn inside the start may run this before the main window has opened
    fw::Window* main = fw::Window::liveInstance(typeid(class Mainwin));
    if (!main || !main->isOpened()) {
        fw::later(burnOnceOpen);
        return;
    }
    Mainwin()->PushToolbarBurn();
}

} // namespace

int main(int argc, char** argv)
{
    fw::Runtime runtime(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s ROOT IMAGE XORRISO\n", argv[0]);
        return 2;
    }
    const QString image = QString::fromLocal8Bit(argv[2]);
    if (!harness::prepare(argv[1], nullptr, nullptr))
        return 3;
    // Quit ends the event loop, as in the program
    fw::Application::setQuitHook(nullptr);
    // a box waits for an answer, as in the program; what it says is printed first
    fw::setMsgBoxHook([](const fw::String& m) {
        std::fprintf(stderr, "message: %s\n", m.c_str());
        QMessageBox box;
        box.setText(QString::fromStdString(m));
        box.exec();
    });
    kit::setXorrisoProgram(argv[3]);
    kit::DRBurnSetupPanelMBS::setDevicesHook([] { return std::vector<kit::DRDeviceMBS>(); });
    kit::DRBurnSetupPanelMBS::setRunHook([image](kit::DRBurnSetupPanelMBS& panel) {
        panel.dialog()->findChild<QLineEdit*>("imagePath")->setText(image);
        panel.dialog()->findChild<QAbstractButton*>("burnButton")->click();
    });
    applySavedLanguage();
    return runtime.Run([] {
        _Startup();
        fw::later(burnOnceOpen);
    });
}
