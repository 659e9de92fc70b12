// From choosing a record in the main list to its icon shown, the first time (the web views'
// engine is made then) and afterwards: the program runs in-process on a catalogue whose records
// have their icons on a local server, and records 0, 1, 2... are chosen in turn, then record 0
// again. For each, the milliseconds until DocumentComplete (the wheel hidden), until the viewer
// knows its page (loaded and its text asked), and until the view shows the icon's colour.
// Then the program's memory and its child processes (the engine's) with what they hold, and the
// wake-ups of all of them while nothing moves for IDLE_SECONDS (5 by default): a wake-up is a
// voluntary context switch of any thread; the bench's own wait ends with one.
//
// Usage: icon_click [RECORDS]   (8 by default)

#include "catalogue/Mainwin.h"
#include "framework/Application.h"
#include "framework/HTMLViewer.h"
#include "support/HttpTestServer.h"
#include "support/ProgramHarness.h"
#include "support/SettingsFile.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

// Only '&' and '<' are replaced, which is enough for text inside a plist string element.
std::string escaped(const std::string& s)
{
    std::string out;
    for (char c : s)
        out += c == '&' ? std::string("&amp;") : c == '<' ? std::string("&lt;") : std::string(1, c);
    return out;
}

// Records of every field, each with its icon's address.
std::string catalogueXml(const std::vector<std::string>& icons)
{
    // The date key comes before the records, so the top-level dict holds one more key than there
    // are icons.
    std::string body = "<key>date</key><string>2026-01-01</string>";
    for (std::size_t i = 0; i < icons.size(); ++i) {
        const std::string name = "Record" + std::to_string(i);
        // There are eighteen values in a fixed order, and the icon address sits at index 5; the
        // download and page links point at port 9 and are never fetched here.
        const std::string v[18] = {"Binar " + name,
                                   "Jeux",
                                   "http://127.0.0.1:9/" + name + ".dmg",
                                   "English " + name,
                                   "Français " + name,
                                   icons[i],
                                   "non",
                                   "non",
                                   "non",
                                   "non",
                                   "3",
                                   "editor",
                                   "OS " + name,
                                   "Aucune",
                                   "Aucun",
                                   "Size " + name,
                                   "1.0",
                                   "http://127.0.0.1:9/" + name};
        body += "<key>" + escaped(name) + "</key><dict>";
        for (const std::string& field : v)
            body += "<key>k</key><string>" + escaped(field) + "</string>";
        body += "</dict>";
    }
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>" + body + "</dict></plist>\n";
}

// The hue steps by 47 degrees modulo 360, and 47 and 360 share no factor, so hues repeat only
// after 360 icons. For example, record 8 gets 376 % 360 = 16.
QColor iconColour(int i) { return QColor::fromHsv((i * 47) % 360, 255, 220); }

std::string iconPng(int i)
{
    // Each icon is a single 64x64 colour, so one matching pixel anywhere in the view proves that
    // the icon is on screen.
    QImage image(64, 64, QImage::Format_RGB32);
    image.fill(iconColour(i));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

bool shows(QWidget* widget, const QColor& colour)
{
    const QImage image = widget->grab().toImage();
    // Only every other column of every other row is sampled, a quarter of the pixels, which is
    // enough for a flat-coloured icon.
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2) {
            // the engine may round the colour on its way to the screen
            const QColor c = image.pixelColor(x, y);
            // Each channel may be off by up to 6 from the expected colour.
            if (std::abs(c.red() - colour.red()) <= 6 && std::abs(c.green() - colour.green()) <= 6 &&
                std::abs(c.blue() - colour.blue()) <= 6)
                return true;
        }
    return false;
}

// A field of /proc/PID/FILE in kB (VmRSS:, Pss:...), 0 when missing.
long procKb(long pid, const char* file, const char* field)
{
    // Missing or unreadable files yield no lines, so the result is 0. atol skips the spaces after
    // the key and stops at " kB".
    std::ifstream in("/proc/" + std::to_string(pid) + "/" + file);
    std::string line;
    const std::string key = field;
    while (std::getline(in, line))
        if (line.compare(0, key.size(), key) == 0)
            return std::atol(line.c_str() + key.size());
    return 0;
}

long parentOf(long pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The command name in parentheses may itself hold spaces or ')', so the search starts after
    // the last ')'. The state letter and then the parent pid follow it.
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos)
        return 0;
    long ppid = 0;
    char state = 0;
    std::sscanf(stat.c_str() + close + 1, " %c %ld", &state, &ppid);
    return ppid;
}

// The program's descendants.
std::vector<long> descendants(long root)
{
    std::vector<long> all;
    for (const QString& entry : QDir("/proc").entryList(QDir::Dirs)) {
        bool number = false;
        const long pid = entry.toLong(&number);
        if (number)
            all.push_back(pid);
    }
    std::vector<long> found{root};
    // Passes repeat until one adds nothing, so a grandchild that is listed before its parent is
    // still found on a later pass. Processes that exit meanwhile read a parent of 0 and are left
    // out.
    for (bool grew = true; grew;) {
        grew = false;
        for (long pid : all)
            if (std::find(found.begin(), found.end(), pid) == found.end() &&
                std::find(found.begin(), found.end(), parentOf(pid)) != found.end()) {
                found.push_back(pid);
                grew = true;
            }
    }
    // The root is removed, so only the children and their descendants remain.
    found.erase(found.begin());
    return found;
}

long wakeUps(long pid)
{
    long n = 0;
    // The program's threads are summed, each from its own status file. A thread that ends during
    // the wait drops out of the later sum.
    for (const QString& task : QDir(QString("/proc/%1/task").arg(pid)).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        n += procKb(pid, ("task/" + task.toStdString() + "/status").c_str(), "voluntary_ctxt_switches:");
    return n;
}

} // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // A given count is raised to at least 2, and text that is not a number gives 0, so 2.
    const int records = argc > 1 ? std::max(2, std::atoi(argv[1])) : 8;
    fw::prepareApplication();
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);

    HttpTestServer server;
    std::vector<std::string> icons;
    for (int i = 0; i < records; ++i) {
        const std::string path = "/icon" + std::to_string(i) + ".png";
        server.serve(path, {.reply = Reply::Whole, .body = iconPng(i), .type = "image/png"});
        icons.push_back(server.url(path));
    }

    QTemporaryDir root;
    std::vector<std::string> messages;
    if (!root.isValid() || !harness::prepare(root.path().toStdString(), &messages, nullptr)) {
        std::fprintf(stderr, "cannot prepare the program's folders\n");
        return 1;
    }
    const std::string home = root.path().toStdString() + "/home/.config/";
    // Setting the launch check to "noupdate" keeps the catalogue check from running at launch.
    std::ofstream(home + kSettingsFileName, std::ios::binary) << bytesOf({.launchCheck = "noupdate"});
    // The catalogue is written into the bundle copy before start-up, so the main window loads
    // these records.
    std::ofstream(root.path().toStdString() + "/Lunavelt.app/Contents/Resources/Base/Freeware.xml", std::ios::binary)
        << catalogueXml(icons);
    harness::start();
    harness::pumpFor(1500);
    class Mainwin* w = Mainwin();
    w->Show();
    harness::pumpFor(300);
    messages.clear(); // the start's update check, which finds no network
    // Each record must be listed, otherwise the turns below would choose rows that do not exist.
    if (w->ListBox1->ListCount() != records) {
        std::fprintf(stderr, "the list holds %d records\n", w->ListBox1->ListCount());
        return 1;
    }

    std::vector<int> order;
    for (int i = 0; i < records; ++i)
        order.push_back(i);
    // Record 0 comes last again, to time a second visit once the web engine already exists.
    order.push_back(0);
    for (std::size_t turn = 0; turn < order.size(); ++turn) {
        const int row = order[turn];
        QElapsedTimer clock;
        qint64 complete = -1, known = -1, shown = -1;
        clock.start();
        w->ListBox1->setListIndex(row);
        QWidget* view = w->HTMLViewer1->widget();
        // Each of the three times is taken the first time its condition holds. Any time not
        // reached within 10000 ms stays -1 and prints as such.
        harness::pumpUntil(
            [&] {
                const qint64 now = clock.elapsed();
                if (complete < 0 && !w->ProgressWheel1->Visible())
                    complete = now;
                if (known < 0 && w->HTMLViewer1->PageShown())
                    known = now;
                if (shown < 0 && shows(view, iconColour(row)))
                    shown = now;
                return complete >= 0 && known >= 0 && shown >= 0;
            },
            10000);
        std::printf("record %d%s  complete (wheel hidden) %5lld ms  page known %5lld ms  icon shown %5lld ms\n", row,
                    turn == 0                      ? " (first)"
                        : turn + 1 == order.size() ? " (again)"
                                                   : "",
                    static_cast<long long>(complete), static_cast<long long>(known), static_cast<long long>(shown));
        // A short settle keeps one turn's late painting out of the next turn's times.
        harness::pumpFor(200);
    }
    const long self = static_cast<long>(getpid());
    const std::vector<long> children = descendants(self);
    long childRss = 0, childPss = 0;
    for (long pid : children) {
        childRss += procKb(pid, "status", "VmRSS:");
        // PSS is the memory shared with other processes split among them, so it can be added
        // across the children.
        childPss += procKb(pid, "smaps_rollup", "Pss:");
    }
    std::printf("after %d icons: program RSS %ld kB (peak %ld kB, PSS %ld kB); %zu child processes, RSS %ld kB, "
                "PSS %ld kB\n",
                records, procKb(self, "status", "VmRSS:"), procKb(self, "status", "VmHWM:"),
                procKb(self, "smaps_rollup", "Pss:"), children.size(), childRss, childPss);

    const char* idleSeconds = std::getenv("IDLE_SECONDS");
    // IDLE_SECONDS is floored at 1, so "0" or text that is not a number gives one second; when it
    // is unset the wait is five seconds.
    const int idleMs = 1000 * (idleSeconds ? std::max(1, std::atoi(idleSeconds)) : 5);
    // The last turn's work settles first, so the count starts from rest.
    harness::pumpFor(500);
    // The processes are listed again, since the engine may have started or ended some after the
    // memory report.
    std::vector<long> watched = descendants(self);
    watched.push_back(self);
    long before = 0;
    for (long pid : watched)
        before += wakeUps(pid);
    QEventLoop idle;
    // The local loop wakes the program when the timer fires, which is the bench's own wake-up that
    // the header comment counts in.
    QTimer::singleShot(idleMs, &idle, &QEventLoop::quit);
    idle.exec();
    long after = 0;
    for (long pid : watched)
        after += wakeUps(pid);
    std::printf("idle %d s after the last icon: %ld wake-ups in %zu processes\n", idleMs / 1000, after - before,
                watched.size());
    // Messages are printed only now, so their output does not fall inside the timed or idle spans.
    for (const std::string& m : messages)
        std::printf("message: %s\n", m.c_str());
    harness::stop();
    server.stop();
    return 0;
}
