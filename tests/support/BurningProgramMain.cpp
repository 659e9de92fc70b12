// The program as its main runs it, on a bundle and home under ROOT (as the harness makes them),
// that burns its downloads folder to the disc image IMAGE with XORRISO once its window is open:
// for the tests that end it from outside, as a logout or a kill does. Its boxes wait for an
// answer that never comes. With "quit", it quits as its menu's Quit does once xorriso has begun.
// Usage: lunavelt_burning_program ROOT IMAGE XORRISO [quit]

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
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>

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
    if (argc != 4 && !(argc == 5 && std::string(argv[4]) == "quit")) {
        std::fprintf(stderr, "usage: %s ROOT IMAGE XORRISO [quit]\n", argv[0]);
        return 2;
    }
    const bool quit = argc == 5;
    const QString pidFile = QString::fromLocal8Bit(argv[3]) + ".pid";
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
    // xorriso notes its process beside itself once it runs
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, &poll, [&poll, pidFile] {
        if (!QFile::exists(pidFile))
            return;
        poll.stop();
        if (fw::Application* app = fw::Application::instance())
            app->Quit(0);
    });
    if (quit)
        poll.start();
    return runtime.Run([] {
        _Startup();
        fw::later(burnOnceOpen);
    });
}
