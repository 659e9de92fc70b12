/*
 * Builds the world the program runs in for a test. prepare points HOME and the XDG folders into
 * the caller's root, and fakes the bundle by copying the built resources and plug-ins beside an
 * empty executable file. It then installs hooks that record message boxes, dialogs and quits into
 * the caller's vectors, and stubs out URL opening, folder choosing and the network. start runs the
 * start-up chain. stop closes the windows, deletes the application and clears hooks and global
 * state, so each test starts from the same point.
 */
#include "support/ProgramHarness.h"

#include "app/App.h"
#include "components/AnimationCore.h"
#include "framework/Application.h"
#include "framework/MessageDialog.h"
#include "framework/SelectFolderDialog.h"
#include "framework/System.h"
#include "framework/Timer.h"
#include "framework/Window.h"
#include "shell/MainwinState.h"
#include "shell/Pictures.h"
#include "shell/ServerSettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <cstdlib>

namespace harness {

namespace {
// Copies every file under from to the same relative path under to, making folders as needed. ok
// turns false on any failed mkpath or copy, but the walk goes on, so one failure does not skip the
// remaining files.
bool copyTree(const QString& from, const QString& to)
{
    bool ok = QDir().mkpath(to);
    QDirIterator it(from, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString src = it.next();
        const QString dst = to + "/" + QDir(from).relativeFilePath(src);
        ok = QDir().mkpath(QFileInfo(dst).path()) && ok;
        QFile::remove(dst); // a second start in the same folder gets a fresh bundle
        ok = QFile::copy(src, dst) && ok;
    }
    return ok;
}
} // namespace

bool prepare(const std::string& rootPath, std::vector<std::string>* messages, std::vector<int>* quits)
{
    connectProgramLayers();
    const QString root = QString::fromStdString(rootPath);
    const QString home = root + "/home";
    if (!QDir().mkpath(home + "/.config"))
        return false;
    setenv("HOME", home.toUtf8().constData(), 1);
    setenv("XDG_CONFIG_HOME", (home + "/.config").toUtf8().constData(), 1);
    setenv("XDG_DATA_HOME", (home + "/.local/share").toUtf8().constData(), 1);
    // a start sweeps the cache: never the developer's, nor another test's under ctest -j
    setenv("XDG_CACHE_HOME", (home + "/.cache").toUtf8().constData(), 1);
    setenv("LUNAVELT_WEB_SERVER", "http://127.0.0.1:9", 1);
    const QString bundle = root + "/Lunavelt.app/Contents";
    QDir().mkpath(bundle + "/MacOS");
    // An empty file stands where the executable goes; its path becomes the executable override
    // below, so the program resolves its bundle to this temporary copy.
    QFile exe(bundle + "/MacOS/Lunavelt");
    if (!exe.open(QIODevice::WriteOnly))
        return false;
    exe.close();
    if (!copyTree(QStringLiteral(LUNAVELT_BUILD_RESOURCES), bundle + "/Resources") ||
        !copyTree(QStringLiteral(LUNAVELT_BUILD_PLUGINS), bundle + "/PlugIns"))
        return false;
    fw::Application::setExecutableFileOverride((bundle + "/MacOS/Lunavelt").toStdString());
    // The hooks keep the caller's pointers: a null messages or quits makes them record nothing,
    // and the vectors must outlive stop(), which removes these hooks.
    fw::setMsgBoxHook([messages](const fw::String& m) {
        if (messages)
            messages->push_back(m);
    });
    // a dialog is recorded like a message box and dismissed, unless a test answers it
    fw::setMessageDialogHook([messages](fw::MessageDialog& d) -> fw::MessageDialogButton* {
        if (messages)
            messages->push_back(d.Message);
        return nullptr;
    });
    fw::setShowURLHook([](const fw::String&) { return true; });
    // the folder chooser is cancelled unless a test scripts it
    fw::setSelectFolderHook([](fw::SelectFolderDialog&, fw::Window*) { return fw::FolderItem(); });
    fw::Application::setQuitHook([quits](int code) {
        if (quits)
            quits->push_back(code);
    });
    // The gestalt hook is cleared and the network is reported as disconnected. The log, picture
    // cache, server settings and catalogue download limits are then reset, since they are
    // process-wide and would otherwise carry over from an earlier test.
    fw::System::setGestaltHook(nullptr);
    fw::System::Network::setIsConnectedHook([] { return false; });
    fw::System::clearLog();
    pictures::resetCacheForTests();
    ServerSettings::reload();
    MainwinState::catalogueDownloadLimits() = MainwinState::CatalogueDownloadLimits();
    return true;
}

void start()
{
    _Startup();
    fw::Application::instance()->start();
}

void stop()
{
    if (fw::Application* app = fw::Application::instance()) {
        // The window list is copied before the loop, so closing windows cannot disturb the walk
        // over it.
        std::vector<fw::Window*> open = app->windows();
        for (fw::Window* w : open)
            w->Close();
        processEvents(); // the closed windows' deferred deletes
        // The application is deleted only after the deferred deletes have run, so no window
        // outlives it.
        delete app;
    }
    AnimationCore::Stop();
    pictures::resetCacheForTests();
    // The time scale and toolkit language go back to their defaults. The message, dialog, folder,
    // quit and writeable hooks are removed, and a last pump runs whatever they queued.
    fw::Timer::setTimeScale(1.0);
    fw::setToolkitLanguage("");
    fw::setMsgBoxHook(nullptr);
    fw::setMessageDialogHook(nullptr);
    fw::setSelectFolderHook(nullptr);
    fw::Application::setQuitHook(nullptr);
    fw::FolderItem::setWriteableHook(nullptr);
    processEvents();
}

} // namespace harness
