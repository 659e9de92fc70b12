// Many records chosen in a row, as a user going down the list with the arrow keys: each record's
// icon is a picture that costs its decoder much, and the last record's a plain one. Prints the
// milliseconds from the last choice until the view shows the last icon, the program's peak
// memory and its threads.
//
// Usage: record_changes jpeg|png [RECORDS [INTERVAL_MS [SCANS]]]
//   jpeg: every icon but the last a progressive JPEG of 4096 x 4096 with SCANS empty scans
//         (2000 by default); the last a plain 64 x 64 PNG
//   png:  every icon a PNG of 4096 x 4096 (16 M px), each of its own colour
//   RECORDS 50 and INTERVAL_MS 30 by default; LIMIT_SECONDS (300) bounds the wait.

#include "catalogue/Mainwin.h"
#include "framework/Application.h"
#include "framework/HTMLViewer.h"
#include "support/HttpTestServer.h"
#include "support/ProgramHarness.h"
#include "support/ProgressiveJpeg.h"
#include "support/SettingsFile.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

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
    std::string body = "<key>date</key><string>2026-01-01</string>";
    for (std::size_t i = 0; i < icons.size(); ++i) {
        const std::string name = "Record" + std::to_string(i);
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

QColor iconColour(int i) { return QColor::fromHsv((i * 47) % 360, 255, 220); }

std::string png(int size, const QColor& colour)
{
    QImage image(size, size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

// A field of /proc/PID/status in kB (VmHWM:...), 0 when missing.
long procKb(long pid, const char* file, const char* field)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/" + file);
    std::string line;
    const std::string key = field;
    while (std::getline(in, line))
        if (line.compare(0, key.size(), key) == 0)
            return std::atol(line.c_str() + key.size());
    return 0;
}

bool shows(QWidget* widget, const QColor& colour)
{
    const QImage image = widget->grab().toImage();
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - colour.red()) <= 6 && std::abs(c.green() - colour.green()) <= 6 &&
                std::abs(c.blue() - colour.blue()) <= 6)
                return true;
        }
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const bool jpeg = argc > 1 && std::strcmp(argv[1], "jpeg") == 0;
    if (argc < 2 || (!jpeg && std::strcmp(argv[1], "png") != 0)) {
        std::fprintf(stderr, "usage: %s jpeg|png [RECORDS [INTERVAL_MS [SCANS]]]\n", argv[0]);
        return 2;
    }
    const int records = argc > 2 ? std::max(1, std::atoi(argv[2])) : 50;
    const int interval = argc > 3 ? std::max(0, std::atoi(argv[3])) : 30;
    const int scans = argc > 4 ? std::max(0, std::atoi(argv[4])) : 2000;
    const char* limitSeconds = std::getenv("LIMIT_SECONDS");
    const int limitMs = 1000 * (limitSeconds ? std::max(1, std::atoi(limitSeconds)) : 300);
    fw::prepareApplication();
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);

    HttpTestServer server;
    const std::string hostile = jpeg ? progressiveJpeg(4096, 4096, scans).toStdString() : std::string();
    std::vector<std::string> icons;
    for (int i = 0; i < records; ++i) {
        const std::string path = "/icon" + std::to_string(i);
        const bool last = i + 1 == records;
        server.serve(path,
                     {.reply = Reply::Whole,
                      .body = jpeg ? (last ? png(64, iconColour(i)) : hostile) : png(4096, iconColour(i)),
                      .type = jpeg && !last ? "image/jpeg" : "image/png"});
        icons.push_back(server.url(path));
    }

    QTemporaryDir root;
    std::vector<std::string> messages;
    if (!root.isValid() || !harness::prepare(root.path().toStdString(), &messages, nullptr)) {
        std::fprintf(stderr, "cannot prepare the program's folders\n");
        return 1;
    }
    const std::string home = root.path().toStdString() + "/home/.config/";
    std::ofstream(home + kSettingsFileName, std::ios::binary) << bytesOf({.launchCheck = "noupdate"});
    std::ofstream(root.path().toStdString() + "/Lunavelt.app/Contents/Resources/Base/Freeware.xml", std::ios::binary)
        << catalogueXml(icons);
    harness::start();
    harness::pumpFor(1500);
    class Mainwin* w = Mainwin();
    w->Show();
    harness::pumpFor(300);
    if (w->ListBox1->ListCount() != records) {
        std::fprintf(stderr, "the list holds %d records\n", w->ListBox1->ListCount());
        return 1;
    }
    QWidget* view = w->HTMLViewer1->widget();
    for (int row = 0; row < records; ++row) {
        w->ListBox1->setListIndex(row);
        if (row + 1 < records)
            harness::pumpFor(interval);
    }
    // the decodes still under way on Qt's own pool, which the program used before it had threads
    // of its own
    const int pooled = QThreadPool::globalInstance()->activeThreadCount();
    QElapsedTimer clock;
    clock.start();
    const bool shown = harness::pumpUntil([&] { return shows(view, iconColour(records - 1)); }, limitMs);
    const qint64 ms = clock.elapsed();
    const long self = static_cast<long>(getpid());
    std::printf("%s, %d records %d ms apart%s: the last icon %s %lld ms after the last choice; %d icons "
                "fetched; %d of Qt's pool's threads busy at the last choice; peak RSS %ld kB, %ld threads\n",
                jpeg ? "progressive JPEGs" : "16 M px PNGs", records, interval,
                jpeg ? (" (" + std::to_string(scans) + " scans)").c_str() : "", shown ? "shown" : "not shown",
                static_cast<long long>(ms), server.requests(), pooled, procKb(self, "status", "VmHWM:"),
                procKb(self, "status", "Threads:"));
    std::fflush(stdout);
    harness::stop();
    server.stop();
    return 0;
}
