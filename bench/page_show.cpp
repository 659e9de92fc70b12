// One page fetched from a local server into a viewer the size of one of the program's web views
// (the help window's, the record's icon view, the screenshot viewer), as those views fetch their
// pages. Prints how long until DocumentComplete and whether the page showed or failed, the
// longest gap between the ticks of a 10 ms timer from the request until two seconds after that,
// the program's peak memory and the engine's processes' (sampled every 50 ms on a thread of its
// own); or, in a quit mode, how long a quit sent while the page loads takes to end the event loop.
// Run by page_show.sh, which ends a run that does not finish.
//
// Usage: page_show PAGE VIEW [MODE]
//   PAGE: rowspan bmp png12 tall32 title divs selectors colspan bigpng photos word96 marks wbr
//         narrow picture plain frames dataframes srcdoc datapng svguse alertloop loop alloc refresh
//         download anim5k anim50k animstyle still50k pre1mb rowcells
//   VIEW: help (644 x 454), icon (150 x 140), screenshot (570 x 422); the last two frame pictures
//   MODE: show (the default); quit (Application::Quit) or ctrlq (Ctrl+Q pressed on the focus
//         widget), sent QUIT_AT ms (default 300) after the request; idle: once the page shows
//         and its server has stopped, SETTLE ms (default 3000) later, the wake-ups of every
//         thread of the program and of the engine's processes over SPAN ms (default 10000),
//         nothing else running; settle: SETTLE ms (default 15000) after the page shows, the
//         time on a processor of the program and of the engine's processes over SPAN ms
//         (default 10000), and whether the page is still shown by the same renderer
// The view's engine starts with a small page of its own first; with COLD set, with the page.

#include "framework/Application.h"
#include "framework/HTMLViewer.h"
#include "framework/Window.h"
#include "support/EventPump.h"
#include "support/HttpTestServer.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QMainWindow>
#include <QPainter>
#include <QRadialGradient>
#include <QStringEncoder>
#include <QTest>
#include <QTimer>

#include <malloc.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

std::string repeat(const std::string& s, std::size_t n)
{
    std::string out;
    out.reserve(s.size() * n);
    for (std::size_t i = 0; i < n; ++i)
        out += s;
    return out;
}

std::string words(std::size_t bytes)
{
    const std::string sentence = "lorem ipsum dolor sit amet consectetur adipiscing elit ";
    std::string out;
    out.reserve(bytes + sentence.size());
    while (out.size() + sentence.size() <= bytes)
        out += sentence;
    return out;
}

void put32be(std::string& s, uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        s += static_cast<char>((v >> shift) & 0xff);
}

void put16le(std::string& s, uint32_t v)
{
    s += static_cast<char>(v & 0xff);
    s += static_cast<char>((v >> 8) & 0xff);
}

void put32le(std::string& s, uint32_t v)
{
    put16le(s, v & 0xffff);
    put16le(s, v >> 16);
}

void chunk(std::string& png, const char* type, const std::string& data)
{
    put32be(png, static_cast<uint32_t>(data.size()));
    const std::string typed = std::string(type, 4) + data;
    png += typed;
    put32be(
        png,
        static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(typed.data()), static_cast<uInt>(typed.size()))));
}

// A PNG whose rows are all `row` (the filter byte included), compressed as it goes: a huge
// picture costs its compressed size only.
std::string uniformPng(uint32_t width, uint32_t height, uint8_t bitDepth, uint8_t colourType, const std::string& row)
{
    std::string png = "\x89PNG\r\n\x1a\n";
    std::string header;
    put32be(header, width);
    put32be(header, height);
    header += static_cast<char>(bitDepth);
    header += static_cast<char>(colourType);
    header += std::string(3, '\0');
    chunk(png, "IHDR", header);
    z_stream z{};
    deflateInit(&z, 9);
    std::string data;
    std::vector<unsigned char> out(1 << 16);
    for (uint32_t y = 0; y < height; ++y) {
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(row.data()));
        z.avail_in = static_cast<uInt>(row.size());
        const int flush = y + 1 == height ? Z_FINISH : Z_NO_FLUSH;
        do {
            z.next_out = out.data();
            z.avail_out = static_cast<uInt>(out.size());
            deflate(&z, flush);
            data.append(reinterpret_cast<const char*>(out.data()), out.size() - z.avail_out);
        } while (z.avail_out == 0 || (flush == Z_FINISH && z.avail_in > 0));
    }
    deflateEnd(&z);
    chunk(png, "IDAT", data);
    chunk(png, "IEND", std::string());
    return png;
}

// A bitmap whose header says 1 x 9,000,000 px, in 64 bytes: its pixels are not there.
std::string tallBmp()
{
    std::string bmp = "BM";
    put32le(bmp, 64); // file size
    put32le(bmp, 0);
    put32le(bmp, 14 + 40 + 8); // pixels' offset
    put32le(bmp, 40);
    put32le(bmp, 1); // width
    put32le(bmp, 9000000); // height
    put16le(bmp, 1); // planes
    put16le(bmp, 1); // bits per pixel
    put32le(bmp, 0); // uncompressed
    put32le(bmp, 0);
    put32le(bmp, 2835);
    put32le(bmp, 2835);
    put32le(bmp, 2); // colours
    put32le(bmp, 0);
    put32le(bmp, 0x00000000);
    put32le(bmp, 0x00ffffff);
    bmp += std::string(2, '\xff');
    return bmp;
}

std::string encoded(const QImage& image, const char* format, int quality = -1)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, quality);
    return bytes.toStdString();
}

// Something like a photograph: a sky-to-ground gradient, soft blobs and grain, so that JPEG
// finds about as much to keep as in a real one.
std::string photo(int seed)
{
    QImage image(1920, 1080, QImage::Format_RGB32);
    uint32_t state = 2463534242u + static_cast<uint32_t>(seed) * 7919u;
    const auto next = [&state] {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    };
    {
        QPainter p(&image);
        QLinearGradient sky(0, 0, 0, 1080);
        sky.setColorAt(0, QColor::fromHsv(static_cast<int>(next() % 360), 120, 230));
        sky.setColorAt(0.55, QColor::fromHsv(static_cast<int>(next() % 360), 60, 200));
        sky.setColorAt(1, QColor::fromHsv(static_cast<int>(next() % 360), 150, 90));
        p.fillRect(image.rect(), sky);
        p.setPen(Qt::NoPen);
        for (int i = 0; i < 40; ++i) {
            const QPointF centre(next() % 1920, next() % 1080);
            const qreal radius = 40 + next() % 300;
            QRadialGradient blob(centre, radius);
            blob.setColorAt(
                0, QColor::fromHsv(static_cast<int>(next() % 360), 160, 60 + static_cast<int>(next() % 190), 200));
            blob.setColorAt(1, QColor(0, 0, 0, 0));
            p.setBrush(blob);
            p.drawEllipse(centre, radius, radius);
        }
    }
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int grain = static_cast<int>(next() % 25) - 12;
            const QRgb c = line[x];
            line[x] = qRgb(std::clamp(qRed(c) + grain, 0, 255), std::clamp(qGreen(c) + grain, 0, 255),
                           std::clamp(qBlue(c) + grain, 0, 255));
        }
    }
    return encoded(image, "JPEG", 85);
}

struct Served {
    std::string body;
    std::string type;
};

struct Page {
    std::string path = "/page.htm";
    std::map<std::string, Served> files;
};

const char* const kHtml = "text/html; charset=utf-8";

Page makePage(const std::string& name, const std::string& view)
{
    Page page;
    std::string& html = page.files["/page.htm"].body;
    page.files["/page.htm"].type = kHtml;
    if (name == "rowspan") {
        const std::size_t lines = view == "icon" ? 149 : 700;
        html = "<table>" + repeat("<tr><td rowspan=2>a<td><pre>" + repeat("x\n", lines) + "</pre><tr><td>c", 100);
    } else if (name == "bmp") {
        html = "<p>a picture of 1 x 9,000,000 px in 64 bytes</p><p><img src=tall.bmp></p>";
        page.files["/tall.bmp"] = {tallBmp(), "image/bmp"};
    } else if (name == "png12") {
        html = "<p>twelve uses of a picture of 1 x 1,000,000 px</p>" + repeat("<img src=tall.png>", 12);
        page.files["/tall.png"] = {uniformPng(1, 1000000, 1, 0, std::string("\0\x80", 2)), "image/png"};
    } else if (name == "tall32") {
        html = "<p>32 pictures of 1 x 300,000 px</p>";
        for (int i = 0; i < 32; ++i) {
            const std::string file = "/p" + std::to_string(i) + ".png";
            html += "<p><img src=" + file.substr(1) + "></p>";
            const std::string row = {'\0', static_cast<char>(i * 8), static_cast<char>(255 - i * 8), '\x40'};
            page.files[file] = {uniformPng(1, 300000, 8, 2, row), "image/png"};
        }
    } else if (name == "title") {
        html = "<p title=\"" + repeat("x", 40000) + "\">" + repeat("a ", 300000);
    } else if (name == "divs") {
        const std::string open = "<div style=\"" + repeat("margin:0;", 220) + "\">";
        html = repeat(open, 20) + "<a href=\"next.htm?" + repeat("q", 2000) + "\">a link</a> " + words(400 * 1024) +
            repeat("</div>", 20);
    } else if (name == "selectors") {
        html = "<style>" + repeat("i b{}", 100) + "</style>" + repeat("<b>", 47) + repeat("<b>y</b>", 1000);
    } else if (name == "colspan") {
        html = "<table><tr>" + repeat("<td colspan=64>x", 19990);
    } else if (name == "bigpng") {
        html = "<p>8 transparent pictures of 5792 x 5792 px shown at 50 x 50</p>";
        const std::string png = uniformPng(5792, 5792, 8, 6, std::string(1 + 5792 * 4, '\0'));
        for (int i = 0; i < 8; ++i) {
            const std::string file = "/big" + std::to_string(i) + ".png";
            html += "<img width=50 height=50 src=" + file.substr(1) + ">";
            page.files[file] = {png, "image/png"};
        }
    } else if (name == "photos") {
        html = "<h1>Photos</h1>";
        for (int i = 0; i < 32; ++i) {
            const std::string file = "/photo" + std::to_string(i) + ".jpg";
            html += "<p>Photo " + std::to_string(i + 1) + "<br><img width=400 src=" + file.substr(1) + "></p>";
            page.files[file] = {photo(i), "image/jpeg"};
        }
    } else if (name == "word96") {
        const std::string open = "<p style=\"font-size:96px;letter-spacing:3px\">";
        html = open + repeat("W", 2 * 1024 * 1024 - open.size());
    } else if (name == "marks") {
        html = "<p>a" + repeat("\xcc\x81", 100000) + "</p>"; // U+0301
    } else if (name == "wbr") {
        html = "<p>" + repeat("w<wbr>", 200000) + "</p>";
    } else if (name == "narrow") {
        html = "<p>" + repeat("W", 512 * 1024 - 3);
    } else if (name == "picture") {
        QImage image(3000, 3000, QImage::Format_RGB32);
        for (int y = 0; y < 3000; ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < 3000; ++x)
                line[x] = qRgb(x * 255 / 2999, y * 255 / 2999, ((x / 300 + y / 300) % 2) * 160);
        }
        page.files.clear();
        page.path = "/picture.png";
        page.files[page.path] = {encoded(image, "PNG"), "image/png"};
    } else if (name == "plain") {
        html = "<h1>Aide</h1>";
        for (int i = 0; i < 8; ++i)
            html += "<p>" + words(480) + "<a href=\"p" + std::to_string(i) + ".htm\">suite</a></p>";
    } else if (name == "frames" || name == "dataframes" || name == "srcdoc" || name == "ucs2frames") {
        html = "<h1>Frames</h1>";
        page.files["/f.htm"] = {"<p>framed</p>", kHtml};
        for (int i = 0; i < 1000; ++i)
            html += name == "dataframes"
                ? "<iframe src=\"data:text/html,<p>framed " + std::to_string(i) + "\"></iframe>"
                : name == "srcdoc" ? "<iframe srcdoc=\"<p>framed " + std::to_string(i) + "\"></iframe>"
                                   : "<iframe src=f.htm?" + std::to_string(i) + "></iframe>";
        // the same page in UTF-16 with no byte order mark, by a label only the standard's table holds
        if (name == "ucs2frames") {
            QStringEncoder encode(QStringConverter::Utf16LE);
            html = QByteArray(encode(QString::fromStdString(html))).toStdString();
            page.files["/page.htm"].type = "text/html; charset=ucs-2";
        }
    } else if (name == "datapng") {
        html = "<p>8 pictures of 8000 x 8000 px written in the page</p>";
        const QByteArray png =
            QByteArray::fromStdString(uniformPng(8000, 8000, 8, 2, std::string(1 + 8000 * 3, '\x7f')));
        const std::string data = "data:image/png;base64," + png.toBase64().toStdString();
        for (int i = 0; i < 8; ++i)
            html += "<img width=50 height=50 src=\"" + data + "#" + std::to_string(i) + "\">";
    } else if (name == "svguse") {
        // each level draws the one below it ten times: 10^7 rectangles
        html = "<p>uses of uses</p><svg width=600 height=400><defs><g id=u0><rect width=1 height=1 /></g>";
        for (int level = 1; level <= 7; ++level) {
            html += "<g id=u" + std::to_string(level) + ">";
            for (int i = 0; i < 10; ++i)
                html += "<use href=#u" + std::to_string(level - 1) + " x=" + std::to_string(i) + " />";
            html += "</g>";
        }
        html += "</defs><use href=#u7 /></svg>";
    } else if (name == "alertloop") {
        html = "<p>asking</p><script>for (;;) { alert('a'); confirm('b'); prompt('c'); }</script>";
    } else if (name == "loop") {
        html = "<p>busy</p><script>onload = () => setTimeout(() => { for (;;) {} }, 0)</script>";
    } else if (name == "alloc") {
        html = "<p>growing</p><script>onload = () => { const kept = []; setInterval(() => { for (let i = 0; i < "
               "64; ++i) kept.push(new Array(1 << 18).fill(i)); }, 10); }</script>";
    } else if (name == "refresh") {
        for (int i = 0; i < 500; ++i)
            page.files["/r" + std::to_string(i) + ".htm"] = {"<meta http-equiv=refresh content=\"0;url=r" +
                                                                 std::to_string(i + 1) + ".htm\"><p>r" +
                                                                 std::to_string(i) + "</p>",
                                                             kHtml};
        html = "<meta http-equiv=refresh content=\"0;url=r0.htm\"><p>start</p>";
    } else if (name == "still50k") {
        // anim50k's elements, without its animations
        html = "<style>i{display:inline-block}</style>" + repeat("<i>x</i>", 50000);
    } else if (name == "anim5k" || name == "anim50k" || name == "animstyle") {
        // endless animations and no script: turning, changing colour and width (laid out again
        // each frame); animstyle writes them in each of 20,000 elements' own style, important
        const std::size_t count = name == "anim5k" ? 5000 : name == "anim50k" ? 50000 : 20000;
        html = "<style>@keyframes t{to{transform:rotate(360deg)}}@keyframes c{from{color:red}to{color:blue}}"
               "@keyframes w{from{width:4px}to{width:12px}}i{display:inline-block}";
        if (name == "animstyle") {
            html += "</style>" +
                repeat("<i style=\"animation:t 1s linear infinite,c 2s infinite,w 3s infinite alternate "
                       "!important\">x</i>",
                       count);
        } else {
            html += "i{animation:t 1s linear infinite,c 2s infinite,w 3s infinite alternate;transition:all 1s}"
                    "</style>" +
                repeat("<i>x</i>", count);
        }
    } else if (name == "pre1mb") {
        // a megabyte of lines in one <pre>
        html = "<h1>Journal</h1><pre>";
        for (int i = 0; html.size() < 1024 * 1024; ++i)
            html += "ligne " + std::to_string(i) + " lorem ipsum dolor sit amet consectetur\n";
        html += "</pre><p><a href=\"next.htm\">suite</a></p>";
    } else if (name == "rowcells") {
        // 19,990 cells, every other one spanning two rows
        html = "<table>" + repeat("<tr><td rowspan=2>a</td><td>b</td></tr>", 9995) + "</table>";
    } else if (name == "download") {
        // the whole view is the link; it is clicked once the page shows
        html = "<a download href=big.bin style=\"display:block;width:100%;height:2000px\">save</a>";
        page.files["/big.bin"] = {std::string(5 * 1024 * 1024, 'd'), "application/octet-stream"};
    } else {
        page.files.clear();
    }
    return page;
}

// What lies under the folder, in bytes, files being written included.
int64_t bytesUnder(const std::string& folder)
{
    int64_t total = 0;
    QDirIterator it(QString::fromStdString(folder), QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        total += it.fileInfo().size();
    }
    return total;
}

// The process's time on a processor so far, in ms.
int64_t cpuMs(int64_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t close = text.rfind(')');
    if (close == std::string::npos)
        return 0;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14)
            utime = std::atoll(field.c_str());
        else if (i == 15)
            stime = std::atoll(field.c_str());
    }
    return (utime + stime) * 1000 / ::sysconf(_SC_CLK_TCK);
}

// The memory of this process and of the engine's: its processes are this one's descendants
// (the zygote and its renderers, the GPU process...).
int64_t statusKiB(int64_t pid, const char* field)
{
    std::ifstream in("/proc/" + (pid ? std::to_string(pid) : std::string("self")) + "/status");
    std::string line;
    const std::size_t n = std::strlen(field);
    while (std::getline(in, line))
        if (line.compare(0, n, field) == 0 && line.size() > n && line[n] == ':')
            return std::atoll(line.c_str() + n + 1);
    return 0;
}

int64_t pssKiB(int64_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/smaps_rollup");
    std::string line;
    while (std::getline(in, line))
        if (line.compare(0, 4, "Pss:") == 0)
            return std::atoll(line.c_str() + 4);
    return 0;
}

void descendants(int64_t pid, std::vector<int64_t>& out)
{
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        std::ifstream in(tasks.filePath(task + "/children").toStdString());
        int64_t child;
        while (in >> child) {
            out.push_back(child);
            descendants(child, out);
        }
    }
}

struct Peaks {
    std::atomic<int64_t> renderer{0};
    std::atomic<bool> stop{false};
    // KiB
    int64_t rendererRss = 0;
    int64_t othersRss = 0;
    int64_t totalRss = 0;
    int64_t totalPss = 0;
    int64_t savedBytes = 0; // the most seen under XDG_DATA_HOME
    std::map<int64_t, int64_t> rendererCpuMs; // each renderer's time on a processor, last seen
    std::set<int64_t> renderers;
    std::set<int64_t> processes;
};

void sample(Peaks& peaks)
{
    const int64_t self = ::getpid();
    while (!peaks.stop) {
        std::vector<int64_t> children;
        descendants(self, children);
        const int64_t renderer = peaks.renderer;
        int64_t rendererRss = 0, others = 0;
        int64_t total = statusKiB(0, "VmRSS");
        int64_t pss = pssKiB(self);
        for (const int64_t pid : children) {
            const int64_t rss = statusKiB(pid, "VmRSS");
            total += rss;
            pss += pssKiB(pid);
            peaks.processes.insert(pid);
            if (pid == renderer)
                rendererRss = rss;
            else
                others += rss;
        }
        if (renderer > 0) {
            peaks.renderers.insert(renderer);
            if (const int64_t ms = cpuMs(renderer))
                peaks.rendererCpuMs[renderer] = ms;
        }
        if (const char* data = std::getenv("XDG_DATA_HOME"))
            peaks.savedBytes = std::max(peaks.savedBytes, bytesUnder(data));
        peaks.rendererRss = std::max(peaks.rendererRss, rendererRss);
        peaks.othersRss = std::max(peaks.othersRss, others);
        peaks.totalRss = std::max(peaks.totalRss, total);
        peaks.totalPss = std::max(peaks.totalPss, pss);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

class ViewerWindow : public fw::Window {
public:
    ViewerWindow(int width, int height, bool framesPictures)
        : m_width(width)
        , m_height(height)
        , m_framesPictures(framesPictures)
    { }
    std::unique_ptr<fw::HTMLViewer> Viewer;

protected:
    void Layout() override { setSize(m_width, m_height); }
    void CreateControls() override
    {
        Viewer = std::make_unique<fw::HTMLViewer>(this);
        Viewer->setBounds(0, 0, m_width, m_height);
        if (m_framesPictures)
            Viewer->setFramesPictures();
    }

private:
    int m_width;
    int m_height;
    bool m_framesPictures;
};

// Whether the view shows anything but its background.
bool painted(QWidget* widget)
{
    const QImage image = widget->grab().toImage();
    if (const char* save = std::getenv("PAGE_SHOW_GRAB"))
        image.save(QString::fromLocal8Bit(save));
    if (image.isNull())
        return false;
    const QRgb background = image.pixel(image.width() - 1, image.height() - 1);
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2)
            if (image.pixel(x, y) != background)
                return true;
    return false;
}

// Ticks of a 10 ms timer; the longest time between two, or since the last.
class Ticks {
public:
    explicit Ticks(Peaks& peaks, fw::HTMLViewer& viewer)
    {
        m_clock.start();
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this, &peaks, &viewer] {
            const qint64 now = m_clock.elapsed();
            if (now - m_last > m_longest) {
                m_longest = now - m_last;
                m_longestAt = m_last;
            }
            m_last = now;
            peaks.renderer = viewer.rendererPid();
        });
        m_timer.start(10);
    }
    qint64 now() const { return m_clock.elapsed(); }
    void stop() { m_timer.stop(); }
    qint64 longest() const { return std::max(m_longest, m_clock.elapsed() - m_last); }
    // when the longest gap began
    qint64 longestAt() const { return m_clock.elapsed() - m_last > m_longest ? m_last : m_longestAt; }

private:
    QElapsedTimer m_clock;
    QTimer m_timer;
    qint64 m_last = 0;
    qint64 m_longest = 0;
    qint64 m_longestAt = 0;
};

int envMs(const char* name, int fallback) { return std::getenv(name) ? std::atoi(std::getenv(name)) : fallback; }

// The voluntary context switches of every thread of the process: a thread asleep in poll that a
// timer or an event wakes switches once each time.
int64_t switches(int64_t pid)
{
    int64_t total = 0;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        std::ifstream in(tasks.filePath(task + "/status").toStdString());
        std::string line;
        while (std::getline(in, line))
            if (line.compare(0, 24, "voluntary_ctxt_switches:") == 0)
                total += std::atoll(line.c_str() + 24);
    }
    return total;
}

// Time on a processor (ms): this process, the renderer, the engine's other processes.
struct Times {
    int64_t program = 0;
    int64_t renderer = 0;
    int64_t others = 0;
};

Times times(int64_t renderer)
{
    Times t;
    t.program = cpuMs(::getpid());
    std::vector<int64_t> children;
    descendants(::getpid(), children);
    for (const int64_t pid : children)
        (pid == renderer ? t.renderer : t.others) += cpuMs(pid);
    return t;
}

// The page shown and left alone: how often the program and the engine wake.
int idle(fw::HTMLViewer& viewer, HttpTestServer& server, const std::string& path, const std::string& name,
         const std::string& view)
{
    viewer.LoadURL(server.url(path));
    harness::pumpUntil([&] { return viewer.PageShown(); }, 60000);
    const bool shown = !viewer.PageText().empty();
    // its threads wait on their connections: nothing of the program's
    server.stop();
    QEventLoop loop;
    QTimer::singleShot(envMs("SETTLE", 3000), &loop, &QEventLoop::quit);
    loop.exec();
    const int span = envMs("SPAN", 10000);
    const int64_t self = ::getpid();
    const auto count = [self](std::map<int64_t, int64_t>& each) {
        std::vector<int64_t> children;
        descendants(self, children);
        each[self] = switches(self);
        for (const int64_t pid : children)
            each[pid] = switches(pid);
    };
    std::map<int64_t, int64_t> before, after;
    count(before);
    QTimer::singleShot(span, &loop, &QEventLoop::quit);
    loop.exec();
    count(after);
    int64_t program = 0, engine = 0;
    for (const auto& [pid, n] : after) {
        const auto was = before.find(pid);
        const int64_t woke = n - (was == before.end() ? 0 : was->second);
        (pid == self ? program : engine) += woke;
    }
    std::printf("%-9s %-10s idle: %lld wake-ups in %d ms (program %lld, engine's processes %lld over %zu)  page %s\n",
                name.c_str(), view.c_str(), static_cast<long long>(program + engine), span,
                static_cast<long long>(program), static_cast<long long>(engine), after.size() - 1,
                shown ? "shown" : "failed");
    std::fflush(stdout);
    return shown ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const std::string name = argc > 1 ? argv[1] : "";
    const std::string view = argc > 2 ? argv[2] : "help";
    const std::string mode = argc > 3 ? argv[3] : "show";
    const Page page = makePage(name, view);
    if (page.files.empty() || (view != "help" && view != "icon" && view != "screenshot") ||
        (mode != "show" && mode != "quit" && mode != "ctrlq" && mode != "idle" && mode != "settle")) {
        std::fprintf(stderr, "usage: page_show PAGE help|icon|screenshot [show|quit|ctrlq|idle|settle]\n");
        return 2;
    }
    std::size_t bytes = 0;
    for (const auto& [path, file] : page.files)
        bytes += file.body.size();
    // what making the page took is not the program's
    malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";

    fw::prepareApplication();
    auto app = std::make_unique<QApplication>(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    fw::Application::setPlugInsFolderOverride(LUNAVELT_BUILD_PLUGINS);
    // the application object, for its Quit; started, so the window opens when built
    auto program = std::make_unique<fw::Application>();
    program->start();

    HttpTestServer server;
    for (const auto& [path, file] : page.files)
        server.serve(path, {.reply = Reply::Whole, .body = file.body, .type = file.type});
    server.serve("/warm.htm", {.reply = Reply::Whole, .body = "<p>warm</p>", .type = kHtml});

    const int width = view == "help" ? 644 : view == "icon" ? 150 : 570;
    const int height = view == "help" ? 454 : view == "icon" ? 140 : 422;
    auto window = std::make_unique<ViewerWindow>(width, height, view != "help");
    window->buildAndOpen();
    fw::HTMLViewer& viewer = *window->Viewer;
    // the menu bar's Quit, as the program has it
    auto* quitAction = new QAction(window->frameWidget());
    quitAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    quitAction->setShortcutContext(Qt::ApplicationShortcut);
    QObject::connect(quitAction, &QAction::triggered, [] { fw::Application::instance()->Quit(0); });
    window->frameWidget()->addAction(quitAction);
    window->frameWidget()->activateWindow();
    viewer.widget()->setFocus();
    harness::pumpUntil([] { return QApplication::activeWindow() != nullptr; }, 2000);
    // the engine starts with the view's first page: unless COLD is set, a small page first, so
    // that what is measured is the page's own
    const bool cold = std::getenv("COLD") != nullptr;
    if (!cold) {
        viewer.LoadURL(server.url("/warm.htm"));
        harness::pumpUntil([&] { return viewer.PageShown() && !viewer.PageText().empty(); }, 60000);
    }
    harness::pumpFor(200);

    if (mode == "idle")
        return idle(viewer, server, page.path, name, view);

    Peaks peaks;
    const int64_t warmRenderer = viewer.rendererPid();
    const int64_t cpuBefore = warmRenderer > 0 ? cpuMs(warmRenderer) : 0;
    // the renderers' time on a processor from the request on
    const auto cpuAfter = [&] {
        int64_t total = 0;
        for (const auto& [pid, ms] : peaks.rendererCpuMs)
            total += pid == warmRenderer ? ms - cpuBefore : ms;
        return total;
    };
    std::thread sampler([&peaks] { sample(peaks); });
    Ticks ticks(peaks, viewer);
    qint64 complete = -1;
    viewer.DocumentComplete = [&](const fw::String&) {
        if (complete < 0)
            complete = ticks.now();
    };
    const std::string url = server.url(page.path);
    const auto memory = [&] {
        peaks.stop = true;
        if (sampler.joinable())
            sampler.join();
        std::printf(" program %.0f MB  renderer %.0f MB  others %.0f MB  all (RSS) %.0f MB  all (PSS) %.0f MB"
                    "  renderers %zu  processes %zu  renderers' CPU %lld ms  saved %lld bytes  requests %d",
                    statusKiB(0, "VmHWM") / 1024.0, peaks.rendererRss / 1024.0, peaks.othersRss / 1024.0,
                    peaks.totalRss / 1024.0, peaks.totalPss / 1024.0, peaks.renderers.size(), peaks.processes.size(),
                    static_cast<long long>(cpuAfter()), static_cast<long long>(peaks.savedBytes), server.requests());
    };

    if (mode == "quit" || mode == "ctrlq") {
        const int quitAt = std::getenv("QUIT_AT") ? std::atoi(std::getenv("QUIT_AT")) : 300;
        qint64 sent = -1;
        bool completeThen = false;
        QTimer::singleShot(quitAt, [&] {
            completeThen = complete >= 0;
            sent = ticks.now();
            if (mode == "quit") {
                fw::Application::instance()->Quit(0);
                return;
            }
            QWidget* focus = QApplication::focusWidget();
            QTest::keyClick(focus ? focus : viewer.widget(), Qt::Key_Q, Qt::ControlModifier);
        });
        const qint64 start = ticks.now();
        viewer.LoadURL(url);
        QApplication::exec();
        const qint64 loopEnded = ticks.now();
        window.reset();
        program.reset();
        app.reset();
        const qint64 ended = ticks.now();
        std::printf("%-9s %-10s %-5s %8zu bytes  sent at %5lld ms (%s)  loop ended after %6lld ms  torn down after "
                    "%6lld ms (after the time asked: %lld ms)%s ",
                    name.c_str(), view.c_str(), mode.c_str(), bytes, static_cast<long long>(sent),
                    completeThen ? "complete" : "loading", static_cast<long long>(loopEnded - sent),
                    static_cast<long long>(ended - sent), static_cast<long long>(loopEnded - start - quitAt),
                    cold ? " cold" : "");
        memory();
        std::printf("\n");
        std::fflush(stdout);
        server.stop();
        return 0;
    }

    viewer.LoadURL(url);
    harness::pumpUntil([&] { return complete >= 0; }, 600000);
    // the page's text, asked of the renderer once it loaded
    harness::pumpUntil([&] { return viewer.PageShown(); }, 30000);
    const qint64 textKnown = ticks.now();
    const bool shown = !viewer.PageText().empty();
    if (name == "narrow") {
        // the screenshot viewer narrowed by hand, 10 px at a time
        for (int w = width - 10; w >= 200; w -= 10) {
            viewer.setBounds(0, 0, w, height);
            harness::pumpFor(30);
        }
    }
    if (name == "download") {
        // the user's click on the link, which fills the view
        QWidget* target = viewer.widget()->focusProxy() ? viewer.widget()->focusProxy() : viewer.widget();
        QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(width / 2, height / 2));
    }
    if (mode == "settle") {
        const int64_t renderer = viewer.rendererPid();
        // waited in the event loop: pumping would hold a core of its own
        QEventLoop loop;
        QTimer::singleShot(envMs("SETTLE", 15000), &loop, &QEventLoop::quit);
        loop.exec();
        const int span = envMs("SPAN", 10000);
        // the bench's own timer and sampler are not the program's
        ticks.stop();
        peaks.stop = true;
        sampler.join();
        const Times before = times(renderer);
        QTimer::singleShot(span, &loop, &QEventLoop::quit);
        loop.exec();
        const Times after = times(renderer);
        const auto share = [span](int64_t ms) { return 100.0 * static_cast<double>(ms) / span; };
        std::printf("%-9s %-10s settle: program %5.1f %%  renderer %5.1f %%  other engine processes %5.1f %% of a "
                    "core; renderer %.0f MB, %s, page %s ",
                    name.c_str(), view.c_str(), share(after.program - before.program),
                    share(after.renderer - before.renderer), share(after.others - before.others),
                    statusKiB(renderer, "VmRSS") / 1024.0,
                    viewer.rendererPid() == renderer ? "same renderer" : "renderer ended",
                    viewer.PageText().empty()      ? "gone"
                        : painted(viewer.widget()) ? "shown"
                                                   : "not painted");
        memory();
        std::printf("\n");
        std::fflush(stdout);
        window.reset();
        program.reset();
        server.stop();
        return 0;
    }
    // HOLD: how long the page stays shown after it showed (ms)
    harness::pumpFor(envMs("HOLD", 2000));
    const qint64 gap = ticks.longest();
    const bool drawn = painted(viewer.widget());
    std::printf("%-9s %-10s %8zu bytes  complete %6lld ms  %s (text %zu chars, at %lld ms)  painted %s  longest gap "
                "%5lld ms (at %lld ms)%s ",
                name.c_str(), view.c_str(), bytes, static_cast<long long>(complete), shown ? "shown" : "failed",
                viewer.PageText().size(), static_cast<long long>(textKnown), drawn ? "yes" : "no",
                static_cast<long long>(gap), static_cast<long long>(ticks.longestAt()), cold ? " cold" : "");
    memory();
    std::printf("\n");
    std::fflush(stdout);
    window.reset();
    program.reset();
    server.stop();
    return complete >= 0 ? 0 : 1;
}
