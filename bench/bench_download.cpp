// Downloading a large file through the download window, against the curl tool fetching the
// same file from the same local server in the same run.

#include "catalogue/Mainwin.h"
#include "downloads/Download.h"
#include "framework/HTTPSocket.h"
#include "framework/Timer.h"
#include "framework/Window.h"
#include "support/ProgramHarness.h"

#include <benchmark/benchmark.h>
#include <httplib.h>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

int g_port = 0;
std::string g_folder;
std::vector<std::string> g_messages;

std::string url(int64_t size)
{
    return "http://127.0.0.1:" + std::to_string(g_port) + "/big/" + std::to_string(size) + ".bin";
}

// The server lives in a child process, so that the peak memory of this process is the
// downloader's alone. It sends any length from one 1 MiB block, as a file server would.
pid_t startServer()
{
    int fds[2];
    if (::pipe(fds) != 0)
        return -1;
    const pid_t pid = ::fork();
    if (pid != 0) {
        ::close(fds[1]);
        if (::read(fds[0], &g_port, sizeof g_port) != static_cast<ssize_t>(sizeof g_port))
            g_port = 0;
        ::close(fds[0]);
        return pid;
    }
    ::close(fds[0]);
    // goes with its parent, however that ends
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() == 1)
        ::_exit(0);
    static std::string block(1 << 20, '\0');
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<char>((i * 131) >> 3);
    httplib::Server server;
    server.Get(R"(/big/(\d+)\.bin)", [](const httplib::Request& req, httplib::Response& res) {
        const size_t size = std::stoull(req.matches[1]);
        res.set_content_provider(size, "application/octet-stream",
                                 [](size_t offset, size_t length, httplib::DataSink& sink) {
                                     const size_t at = offset % block.size();
                                     return sink.write(block.data() + at, std::min(length, block.size() - at));
                                 });
    });
    int port = server.bind_to_any_port("127.0.0.1");
    if (::write(fds[1], &port, sizeof port) != static_cast<ssize_t>(sizeof port))
        ::_exit(1);
    ::close(fds[1]);
    server.listen_after_bind();
    ::_exit(0);
}

double peakMiB(int who)
{
    rusage usage{};
    ::getrusage(who, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0; // ru_maxrss is in KiB
}

void BM_DownloadWindow(benchmark::State& state)
{
    const int64_t size = state.range(0);
    const std::string target = g_folder + "/Big-1.0.bin";
    class Mainwin* main = Mainwin();
    g_messages.clear();
    for (auto _ : state) {
        state.PauseTiming();
        QFile::remove(QString::fromStdString(target));
        main->NameText->setText("Big");
        main->VersionText->setText("1.0");
        main->DownLinkText = url(size);
        state.ResumeTiming();

        main->DownloadBTN1->Action();
        while (fw::Window::liveInstance(typeid(class Download)))
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);

        state.PauseTiming();
        // the start-up update check may say that there is no network; that is not ours
        const int64_t got = QFileInfo(QString::fromStdString(target)).size();
        const auto failed = std::find_if(g_messages.begin(), g_messages.end(),
                                         [](const std::string& m) { return m.rfind("Erreur lors du t", 0) == 0; });
        if (got != size || failed != g_messages.end()) {
            const std::string why = "the download did not complete: " + std::to_string(got) + " bytes; " +
                (failed == g_messages.end() ? std::string("no message") : *failed);
            state.SkipWithError(why.c_str());
            break;
        }
        state.ResumeTiming();
    }
    QFile::remove(QString::fromStdString(target));
    state.SetBytesProcessed(state.iterations() * size);
    state.counters["peak_rss_MiB"] = peakMiB(RUSAGE_SELF);
}

// The socket alone, as the window drives it but without a progress handler: what the
// window's own work costs shows as the difference.
void BM_BareSocket(benchmark::State& state)
{
    const int64_t size = state.range(0);
    // 1: with a progress handler that does nothing, which makes the socket hand over each arrival
    const bool withProgress = state.range(1) != 0;
    const std::string target = g_folder + "/bare.bin";
    for (auto _ : state) {
        fw::HTTPSocket socket;
        socket.SetSafeReplace(true);
        bool done = false, ok = false;
        socket.DownloadComplete = [&](const fw::String&, int32_t, const fw::InternetHeaders&, const fw::FolderItem&) {
            done = ok = true;
        };
        socket.Error = [&](int32_t) { done = true; };
        if (withProgress)
            socket.ReceiveProgress = [](int32_t, int32_t, const fw::String&) {};
        socket.Get(url(size), fw::FolderItem(target));
        while (!done)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        state.PauseTiming();
        ok = ok && QFileInfo(QString::fromStdString(target)).size() == size;
        QFile::remove(QString::fromStdString(target));
        state.ResumeTiming();
        if (!ok) {
            state.SkipWithError("the socket did not complete");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * size);
}

void BM_CurlTool(benchmark::State& state)
{
    const int64_t size = state.range(0);
    const std::string target = g_folder + "/curl.bin";
    const std::string link = url(size);
    for (auto _ : state) {
        char arg0[] = "curl", arg1[] = "-s", arg2[] = "-o";
        std::string out = target, in = link;
        char* argv[] = {arg0, arg1, arg2, out.data(), in.data(), nullptr};
        pid_t pid = 0;
        if (::posix_spawnp(&pid, "curl", nullptr, nullptr, argv, environ) != 0) {
            state.SkipWithError("curl could not be started");
            break;
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        state.PauseTiming();
        const bool ok =
            WIFEXITED(status) && WEXITSTATUS(status) == 0 && QFileInfo(QString::fromStdString(target)).size() == size;
        QFile::remove(QString::fromStdString(target));
        state.ResumeTiming();
        if (!ok) {
            state.SkipWithError("curl failed");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * size);
}

constexpr int64_t kMiB = 1 << 20;

// Small first: the process's peak only grows, so a peak that stays put at 1 GiB does not grow
// with the file.
BENCHMARK(BM_DownloadWindow)
    ->Arg(64 * kMiB)
    ->Arg(1024 * kMiB)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK(BM_BareSocket)
    ->Args({1024 * kMiB, 0})
    ->Args({1024 * kMiB, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK(BM_CurlTool)->Arg(64 * kMiB)->Arg(1024 * kMiB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    // first: it may print the help and end the process
    benchmark::Initialize(&argc, argv);
    const pid_t server = startServer();
    if (server <= 0 || g_port == 0) {
        std::fprintf(stderr, "the local server did not start\n");
        return 1;
    }
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    QTemporaryDir root;
    int rc = 1;
    if (root.isValid() && harness::prepare(root.path().toStdString(), &g_messages, nullptr)) {
        // French, no catalogue check, downloads under root/chosen
        const std::string base = (root.path() + "/chosen").toStdString();
        g_folder = base + "/Downloads Lunavelt";
        QDir().mkpath(QString::fromStdString(g_folder));
        std::ofstream prefs((root.path() + "/home/.config/com.tallowmarch.checkpref.plist").toStdString(),
                            std::ios::binary | std::ios::trunc);
        prefs << '\x08' << "noupdate" << '\x06' << "French" << static_cast<char>(base.size()) << base;
        prefs.close();
        harness::start();
        // the finished notice goes away at once
        fw::Timer::setTimeScale(0.01);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        harness::stop();
        rc = 0;
    }
    ::kill(server, SIGTERM);
    ::waitpid(server, nullptr, 0);
    return rc;
}
