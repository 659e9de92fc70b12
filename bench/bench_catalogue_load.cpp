// Loading a catalogue into the main window, against a bare pugixml parse of the
// same file as the floor.

#include "app/App.h"
#include "app/Pictures.h"
#include "app/ServerSettings.h"
#include "catalogue/Mainwin.h"
#include "components/AnimationCore.h"
#include "framework/Application.h"
#include "framework/FolderItem.h"
#include "framework/System.h"
#include "framework/Window.h"

#include <benchmark/benchmark.h>
#include <pugixml.hpp>

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

std::vector<std::string> g_messages;

std::string cataloguePath(int64_t records)
{
    return std::string(LUNAVELT_BENCH_CATALOGUES) + "/catalogue_" + std::to_string(records) + ".xml";
}

int64_t fileSize(const std::string& path)
{
    return QFileInfo(QString::fromStdString(path)).size();
}

void copyTree(const QString& from, const QString& to)
{
    QDir().mkpath(to);
    QDirIterator it(from, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString src = it.next();
        const QString dst = to + "/" + QDir(from).relativeFilePath(src);
        QDir().mkpath(QFileInfo(dst).path());
        QFile::copy(src, dst);
    }
}

void pump(int ms)
{
    QElapsedTimer t;
    t.start();
    do {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QThread::msleep(1);
    } while (t.elapsed() < ms);
}

// A bundle copy and a settings file choosing French, so no assistant opens.
bool prepareProgram(const QTemporaryDir& root)
{
    const QString home = root.path() + "/home";
    QDir().mkpath(home + "/.config");
    setenv("HOME", home.toUtf8().constData(), 1);
    setenv("XDG_CONFIG_HOME", (home + "/.config").toUtf8().constData(), 1);
    setenv("LUNAVELT_WEB_SERVER", "http://127.0.0.1:9", 1);
    {
        std::ofstream prefs((home + "/.config/com.tallowmarch.checkpref.plist").toStdString(),
                            std::ios::binary | std::ios::trunc);
        prefs.write("\x06update\x06" "French\x00", 15);
        if (!prefs)
            return false;
    }
    const QString bundle = root.path() + "/Lunavelt.app/Contents";
    QDir().mkpath(bundle + "/MacOS");
    QFile exe(bundle + "/MacOS/Lunavelt");
    if (!exe.open(QIODevice::WriteOnly))
        return false;
    exe.close();
    copyTree(QStringLiteral(LUNAVELT_BUILD_RESOURCES), bundle + "/Resources");
    fw::Application::setExecutableFileOverride((bundle + "/MacOS/Lunavelt").toStdString());
    fw::setMsgBoxHook([](const fw::String& m) { g_messages.push_back(m); });
    fw::setShowURLHook([](const fw::String&) { return true; });
    fw::Application::setQuitHook([](int) {});
    fw::System::setGestaltHook(nullptr);
    fw::System::Network::setIsConnectedHook([] { return false; });
    pictures::resetCacheForTests();
    ServerSettings::reload();
    return true;
}

void stopProgram()
{
    if (fw::Application* app = fw::Application::instance()) {
        std::vector<fw::Window*> open = app->windows();
        for (fw::Window* w : open)
            w->Close();
        pump(20);
        delete app;
    }
    AnimationCore::Stop();
    fw::setMsgBoxHook(nullptr);
    fw::Application::setQuitHook(nullptr);
    pump(10);
}

void BM_ParseBDD(benchmark::State& state)
{
    const int64_t records = state.range(0);
    const std::string path = cataloguePath(records);
    const fw::FolderItem file(path);
    class Mainwin* win = Mainwin();
    // One untimed load first, so the heap has grown to size and the file is cached.
    win->ParseBDD(file);
    QCoreApplication::processEvents();
    g_messages.clear();
    for (auto _ : state) {
        win->ParseBDD(file);
        // Let the list view catch up outside the measure, as the event loop would.
        state.PauseTiming();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    if (!g_messages.empty())
        state.SkipWithError(("message: " + g_messages.front()).c_str());
    else if (win->ListBox1->ListCount() != records)
        state.SkipWithError("the list does not hold every record");
    state.SetItemsProcessed(state.iterations() * records);
    state.SetBytesProcessed(state.iterations() * fileSize(path));
}

void BM_BarePugixml(benchmark::State& state)
{
    const int64_t records = state.range(0);
    const std::string path = cataloguePath(records);
    constexpr unsigned kParse = pugi::parse_default | pugi::parse_comments | pugi::parse_pi;
    {
        pugi::xml_document warm;
        warm.load_file(path.c_str(), kParse);
    }
    for (auto _ : state) {
        pugi::xml_document doc;
        const pugi::xml_parse_result ok = doc.load_file(path.c_str(), kParse);
        if (!ok) {
            state.SkipWithError(ok.description());
            break;
        }
        benchmark::DoNotOptimize(doc.document_element().internal_object());
    }
    state.SetItemsProcessed(state.iterations() * records);
    state.SetBytesProcessed(state.iterations() * fileSize(path));
}

BENCHMARK(BM_ParseBDD)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BarePugixml)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Left to itself, glibc hands large blocks back to the kernel between
    // iterations, so each run pays fresh page faults by chance; on a virtual
    // machine those swamp the parse. Keeping the heap makes runs comparable.
    if (!std::getenv("LUNAVELT_BENCH_SYSTEM_MALLOC")) {
        mallopt(M_MMAP_MAX, 0);
        mallopt(M_TRIM_THRESHOLD, 1 << 30);
    }
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication qapp(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;

    QTemporaryDir root;
    if (!root.isValid() || !prepareProgram(root)) {
        std::fprintf(stderr, "cannot prepare the program's folders\n");
        return 1;
    }
    _Startup();
    fw::Application::instance()->start();
    pump(100);
    if (!g_messages.empty()) {
        std::fprintf(stderr, "start-up raised a message: %s\n", g_messages.front().c_str());
        return 1;
    }

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    stopProgram();
    return 0;
}
