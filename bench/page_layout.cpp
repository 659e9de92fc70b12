// One long page fetched into a viewer the size of the help window (or of the record's icon
// view), as the help window fetches its page: how long until it is shown, and the longest time
// the window went without answering (the longest gap between the ticks of a 10 ms timer) from
// the request until a second after the page was complete. Run by page_layout.sh, which
// ends a run that does not finish.
//
// Usage: page_layout PAGE [icon]     PAGE: words, pwords, pre96, pre, br96, img, bigwords, picwords

#include "framework/Application.h"
#include "framework/HTMLViewer.h"
#include "framework/Window.h"
#include "support/EventPump.h"
#include "support/HttpTestServer.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

std::string repeat(const std::string& s, std::size_t n)
{
    std::string out;
    out.reserve(s.size() * n);
    for (std::size_t i = 0; i < n; ++i)
        out += s;
    return out;
}

std::string words(std::size_t bytes, std::size_t paragraph)
{
    const std::string sentence = "lorem ipsum dolor sit amet consectetur adipiscing elit ";
    std::string out;
    out.reserve(bytes + 64);
    while (out.size() < bytes) {
        if (paragraph && out.size() % paragraph < sentence.size())
            out += "<p>";
        out += sentence;
    }
    return out;
}

std::string page(const std::string& name)
{
    if (name == "words")
        return words(2 * 1024 * 1024 - 64, 0);
    if (name == "pwords")
        return words(2 * 1024 * 1024 - 64, 600);
    if (name == "pre96")
        return "<pre style=\"font-size:96px;line-height:4\">" + repeat("W\n", 20000) + "</pre>";
    if (name == "pre")
        return "<pre>" + repeat("W\n", 500000) + "</pre>";
    if (name == "br96")
        return "<p style=\"font-size:96px;line-height:4\">" + repeat("W<br>", 19000) + "</p>";
    if (name == "img")
        return repeat("<img width=2000 height=2000>", 19000);
    if (name == "bigwords")
        return "<p style=\"font-size:96px\">" + repeat("word ", 500 * 1024 / 5 - 8);
    if (name == "picwords") // a picture at the end, which comes once the words are laid out
        return words(2 * 1024 * 1024 - 128, 600) + "<p><img src=\"pic.png\"></p>";
    return std::string();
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

} // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    fw::Application::setPlugInsFolderOverride(LUNAVELT_BUILD_PLUGINS);
    const std::string name = argc > 1 ? argv[1] : "";
    const bool icon = argc > 2 && std::string(argv[2]) == "icon";
    const std::string body = page(name);
    if (body.empty()) {
        std::fprintf(stderr, "usage: page_layout words|pwords|pre96|pre|br96|img|bigwords|picwords [icon]\n");
        return 2;
    }

    HttpTestServer server;
    server.serve("/page.htm", {.reply = Reply::Whole, .body = body, .type = "text/html"});
    QByteArray picture;
    {
        QImage img(64, 64, QImage::Format_RGB32);
        img.fill(Qt::red);
        QBuffer buffer(&picture);
        buffer.open(QIODevice::WriteOnly);
        img.save(&buffer, "PNG");
    }
    server.serve("/pic.png", {.reply = Reply::Whole, .body = picture.toStdString(), .type = "image/png"});
    // the help window's viewer, or the main window's icon view
    ViewerWindow w(icon ? 150 : 644, icon ? 140 : 454, icon);
    w.buildAndOpen();
    harness::pumpFor(200);

    QElapsedTimer clock;
    clock.start();
    qint64 lastTick = 0;
    qint64 longestGap = 0;
    QTimer ticks;
    ticks.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticks, &QTimer::timeout, &ticks, [&] {
        const qint64 now = clock.elapsed();
        longestGap = std::max(longestGap, now - lastTick);
        lastTick = now;
    });
    ticks.start(10);

    qint64 complete = -1;
    w.Viewer->DocumentComplete = [&](const fw::String&) { complete = clock.elapsed(); };
    w.Viewer->LoadURL(server.url("/page.htm"));
    harness::pumpUntil([&] { return complete >= 0; }, 600000);
    // what comes after it: Qt's own layout, pictures
    harness::pumpFor(1000);
    const qint64 end = clock.elapsed();
    longestGap = std::max(longestGap, end - lastTick);

    auto* browser = static_cast<QTextBrowser*>(w.Viewer->widget());
    std::printf("%-8s %-4s %8zu bytes  shown in %6lld ms  longest gap %6lld ms  height %9.0f px  %8lld chars\n",
                name.c_str(), icon ? "icon" : "help", body.size(), static_cast<long long>(complete),
                static_cast<long long>(longestGap), browser->document()->size().height(),
                static_cast<long long>(browser->document()->characterCount()));
    return complete >= 0 ? 0 : 1;
}
