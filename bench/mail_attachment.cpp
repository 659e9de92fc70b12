// A file attached to the record sheet mail and sent to a local SMTP server (aiosmtpd, no size
// limit): the longest time the window went without answering (the longest gap between the ticks
// of a 10 ms timer) from "Envoyer" until a second after the outcome, the time to that outcome,
// how long the window's thread waited meanwhile for a processor it was ready to use (on a busy
// machine that alone makes gaps), and what it was (thanks, or the box's first words). Run by
// mail_attachment.sh.
//
// Usage: mail_attachment MIB...

#include "mail/SmtpServer.h"
#include "support/ProgramHarness.h"

#include "catalogue/Mainwin.h"
#include "framework/Application.h"
#include "framework/Window.h"
#include "mail/envoisficheemail.h"
#include "shell/ServerSettings.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

// A file of the given size whose bytes are no run a reader could skip.
bool writeFile(const std::string& path, long long bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    std::string block(1 << 20, '\0');
    unsigned x = 2463534242u;
    for (char& c : block) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = static_cast<char>(x);
    }
    for (long long left = bytes; left > 0; left -= static_cast<long long>(block.size()))
        out.write(block.data(), static_cast<std::streamsize>(std::min<long long>(left, block.size())));
    return static_cast<bool>(out.flush());
}

// Nanoseconds this thread has waited for a processor while it could run (the run queue), so far.
long long runQueueWait()
{
    std::ifstream stat("/proc/thread-self/schedstat");
    long long running = 0, waiting = 0;
    stat >> running >> waiting;
    return waiting;
}

} // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    if (argc < 2) {
        std::fprintf(stderr, "usage: mail_attachment MIB...\n");
        return 2;
    }
    SmtpOptions unlimited;
    unlimited.dataSizeLimit = 0;
    SmtpServer server(unlimited);
    if (server.port() <= 0)
        return 1;
    setenv("LUNAVELT_MAIL_HOST", "127.0.0.1", 1);
    setenv("LUNAVELT_MAIL_PORT", std::to_string(server.port()).c_str(), 1);

    QTemporaryDir root;
    std::vector<std::string> messages;
    if (!root.isValid() || !harness::prepare(root.path().toStdString(), &messages, nullptr))
        return 1;
    {
        // French, so no assistant opens
        std::ofstream prefs((root.path() + "/home/.config/com.tallowmarch.checkpref.plist").toStdString(),
                            std::ios::binary | std::ios::trunc);
        prefs.write("\x08noupdate\x06"
                    "French\x00",
                    17);
    }
    ServerSettings::reload();
    harness::start();
    harness::pumpFor(1500);

    for (int i = 1; i < argc; ++i) {
        const long long mib = std::atoll(argv[i]);
        const std::string path = (root.path() + "/attached-" + QString::number(mib) + ".bin").toStdString();
        if (mib < 0 || !writeFile(path, mib << 20))
            return 1;
        messages.clear();
        // read before the measure: the server's record of a large message takes a while to parse
        const std::size_t received = server.messages().size();
        fw::Application::instance()->dispatchMenu("PartagerEnvoyerlaficheparemail");
        auto* w = static_cast<class envoisficheemail*>(fw::Window::liveInstance(typeid(class envoisficheemail)));
        if (!w)
            return 1;
        w->fromAddressFld->setText("me@example.org");
        w->toAddressFld->setText("you@example.org");
        w->fileFld->setText(path);
        harness::pumpFor(300);

        const long long waitedBefore = runQueueWait();
        QElapsedTimer clock;
        clock.start();
        qint64 lastTick = 0, gap = 0, outcomeAt = -1;
        QTimer ticks;
        ticks.setTimerType(Qt::PreciseTimer);
        QObject::connect(&ticks, &QTimer::timeout, &ticks, [&] {
            const qint64 now = clock.elapsed();
            gap = std::max(gap, now - lastTick);
            lastTick = now;
        });
        ticks.start(10);
        QTimer::singleShot(20, &ticks, [w] { w->PushButton1->Push(); });
        harness::pumpUntil(
            [&] {
                if (outcomeAt < 0 && (!messages.empty() || w->PagePanel1->Value() == 2))
                    outcomeAt = clock.elapsed();
                return outcomeAt >= 0;
            },
            600000);
        harness::pumpFor(1000);
        gap = std::max(gap, clock.elapsed() - lastTick);
        ticks.stop();
        const long long waited = (runQueueWait() - waitedBefore) / 1000000;
        const std::string outcome = !messages.empty() ? "box: " + messages[0].substr(0, 70)
            : server.messages().size() > received     ? "sent and thanked"
                                                      : "thanked, nothing received";
        std::printf("%5lld MiB  longest gap %5lld ms  outcome after %6lld ms  waited for a processor %5lld ms  %s\n",
                    mib, static_cast<long long>(gap), static_cast<long long>(outcomeAt), waited, outcome.c_str());
        std::fflush(stdout);
        w->Close();
        harness::pumpFor(300);
        std::remove(path.c_str());
    }
    harness::stop();
    return 0;
}
