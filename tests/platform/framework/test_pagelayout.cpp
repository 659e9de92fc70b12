// What a page makes a viewer lay out as a whole is bounded: however its lengths and counts
// stay within their caps, a page cannot grow taller than the height bound or longer than the
// line bound at the view's width (Qt's layout of a paragraph never ends past 8,388,607
// pixels); what passes them is cut, and an ordinary page is shown whole.

#include "framework/HTMLViewer.h"
#include "framework/HtmlBounds.h"
#include "framework/Window.h"
#include "support/EventPump.h"
#include "support/HttpTestServer.h"
#include "support/TestData.h"

#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QImage>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

#include <memory>
#include <ostream>
#include <string>

namespace {

// A viewer the size of the help window's, or of the record's icon view.
class ViewerWindow : public fw::Window {
public:
    explicit ViewerWindow(bool icon)
        : m_icon(icon)
    { }
    std::unique_ptr<fw::HTMLViewer> Viewer;
    int width() const { return m_icon ? 150 : 644; }
    int height() const { return m_icon ? 140 : 454; }

protected:
    void Layout() override { setSize(width(), height()); }
    void CreateControls() override
    {
        Viewer = std::make_unique<fw::HTMLViewer>(this);
        Viewer->setBounds(0, 0, width(), height());
        if (m_icon)
            Viewer->setFramesPictures();
    }

private:
    bool m_icon;
};

int lineCount(const QTextDocument& doc)
{
    int lines = 0;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
        lines += b.layout()->lineCount();
    return lines;
}

// A help page as the site has them, a few times over.
std::string ordinaryPage()
{
    std::string html = "<html><head><title>Aide</title><style>h2 { color: #335 }</style></head><body>";
    for (int i = 0; i < 40; ++i)
        html += "<h2>Chapitre " + std::to_string(i) +
            "</h2><p>Lunavelt lists free programs; choose one in the list to read about it, "
            "<b>download</b> it or <a href=\"more.htm\">read more</a>.</p><ul><li>one<li>two</ul>"
            "<table border=1><tr><td>a<td>b</table><p><img src=\"shot.png\" width=320 height=200></p>"
            "<pre>  code\n  more code</pre>";
    return html + "</body></html>";
}

struct Page {
    const char* name;
    bool icon;
    std::string html;
    bool cut; // the page passes a bound
};

void PrintTo(const Page& p, std::ostream* os) { *os << p.name; }

class PageLayoutBound : public ::testing::TestWithParam<Page> { };

} // namespace

TEST_P(PageLayoutBound, AViewLaysOutNoMoreThanItsBounds)
{
    const Page& p = GetParam();
    HttpTestServer server;
    server.serve("/page.htm", {.reply = Reply::Whole, .body = p.html, .type = "text/html"});
    ViewerWindow w(p.icon);
    w.buildAndOpen();
    bool complete = false;
    w.Viewer->DocumentComplete = [&complete](const fw::String&) { complete = true; };
    w.Viewer->LoadURL(server.url("/page.htm"));
    ASSERT_TRUE(harness::pumpUntil([&] { return complete; }, 60000));

    const fw::HtmlBounds bounds = p.icon ? fw::HtmlBounds::picture() : fw::HtmlBounds::page();
    QTextDocument& doc = *static_cast<QTextBrowser*>(w.Viewer->widget())->document();
    EXPECT_LT(doc.size().height(), bounds.maxHeightPx);
    EXPECT_LE(lineCount(doc), bounds.maxLines);
    QTextDocument whole;
    whole.setHtml(fw::boundHtml(QString::fromStdString(p.html), bounds));
    const QString shown = doc.toPlainText();
    const QString all = whole.toPlainText();
    if (p.cut) {
        EXPECT_LT(shown.size(), all.size());
        EXPECT_GT(shown.size(), 100);
        EXPECT_TRUE(all.startsWith(shown.left(shown.size() - 1))) << "the page is shown from its start";
    } else {
        EXPECT_EQ(shown, all);
    }
    w.Close();
}

INSTANTIATE_TEST_SUITE_P(
    Pages, PageLayoutBound,
    ::testing::Values(Page{"LinesAtTheLargestFontInAPre", false,
                           "<pre style=\"font-size:96px;line-height:4\">" + repeat("W\n", 20000) + "</pre>", true},
                      // within the height bound at this font, past the line bound (the report's page had 500,000)
                      Page{"ManyLinesInAPre", false, "<pre>" + repeat("W\n", 100000) + "</pre>", true},
                      Page{"LineBreaksAtTheLargestFontInOneParagraph", false,
                           "<p style=\"font-size:96px;line-height:4\">" + repeat("W<br>", 19000) + "</p>", true},
                      Page{"PicturesAtTheLargestSize", false, repeat("<img width=2000 height=2000>", 19000), true},
                      Page{"WordsAtTheLargestFontInTheIconView", true,
                           "<p style=\"font-size:96px\">" + repeat("word ", 100000), true},
                      Page{"AnOrdinaryPage", false, ordinaryPage(), false}),
    [](const ::testing::TestParamInfo<Page>& info) { return std::string(info.param.name); });

// A view made narrower lays its page out taller: the page is fitted again before the view
// lays it out at the new width.
TEST(PageLayoutNarrowing, ANarrowerViewStaysWithinTheBound)
{
    HttpTestServer server;
    server.serve(
        "/page.htm",
        {.reply = Reply::Whole, .body = "<p style=\"font-size:40px\">" + repeat("word ", 60000), .type = "text/html"});
    ViewerWindow w(false);
    w.buildAndOpen();
    bool complete = false;
    w.Viewer->DocumentComplete = [&complete](const fw::String&) { complete = true; };
    w.Viewer->LoadURL(server.url("/page.htm"));
    ASSERT_TRUE(harness::pumpUntil([&] { return complete; }, 60000));
    auto* browser = static_cast<QTextBrowser*>(w.Viewer->widget());
    const qreal wide = browser->document()->size().height();
    ASSERT_GT(wide, fw::HtmlBounds::page().maxHeightPx / 2) << "the page nearly fills the bound";

    w.Viewer->setBounds(0, 0, 160, w.height());
    harness::processEvents();
    EXPECT_LT(browser->document()->size().height(), fw::HtmlBounds::page().maxHeightPx);
    EXPECT_GT(browser->document()->toPlainText().size(), 1000);
    w.Close();
}

namespace {

// A page too long to read in one turn of the event loop is shown a piece at a time, and put
// together it is the page read whole: exactly, where the pieces meet between blocks or within
// a pre; with the same text, where a long paragraph is broken into lines.
struct LongPage {
    const char* name;
    std::string html;
    bool sameMarkup; // else the same text, with line breaks where a paragraph was broken
};

void PrintTo(const LongPage& p, std::ostream* os) { *os << p.name; }

class PageInPieces : public ::testing::TestWithParam<LongPage> { };

std::string chapters(int count)
{
    std::string html = "<html><head><style>h2 { color: #335 } .note { font-size: 18px }</style></head>"
                       "<body bgcolor=\"#fffff0\">";
    for (int i = 0; i < count; ++i)
        html += "<h2>Chapitre " + std::to_string(i) +
            "</h2><p class=\"note\">Lunavelt lists <b>free</b> programs; <a href=\"more.htm\">read more</a> "
            "&amp; choose one.</p><ul><li>one<li>two<ol><li>three</ol></ul><p align=center>"
            "<img src=\"shot.png\" width=32 height=20> a picture</p><pre>  code\n  more code</pre>";
    return html + "</body></html>";
}

} // namespace

TEST_P(PageInPieces, IsThePageReadWhole)
{
    const LongPage& p = GetParam();
    ViewerWindow w(false);
    w.buildAndOpen();
    w.Viewer->LoadPage(p.html, "http://example.invalid/page.htm");
    EXPECT_FALSE(w.Viewer->PageShown()) << "shown in one turn";
    EXPECT_FALSE(w.Viewer->PageText().empty()) << "nothing shown in the first turn";
    ASSERT_TRUE(harness::pumpUntil([&w] { return w.Viewer->PageShown(); }, 60000));

    QTextDocument& doc = *static_cast<QTextBrowser*>(w.Viewer->widget())->document();
    QTextDocument whole;
    whole.setHtml(fw::boundHtml(QString::fromStdString(p.html), fw::HtmlBounds::page()));
    if (p.sameMarkup) {
        EXPECT_EQ(doc.toHtml().toStdString(), whole.toHtml().toStdString());
    } else {
        EXPECT_EQ(doc.toPlainText().simplified(), whole.toPlainText().simplified());
        EXPECT_LT(whole.blockCount(), doc.blockCount());
    }
    w.Close();
}

INSTANTIATE_TEST_SUITE_P(
    Pages, PageInPieces,
    ::testing::Values(
        LongPage{"BlocksListsAndStyles", chapters(600), true},
        LongPage{"APre", "<pre style=\"color:#333\">" + repeat("a line of code\n", 12000) + "</pre>", true},
        LongPage{"PicturesInAParagraph",
                 "<p>" + repeat("<img src=\"a.png\" width=20 height=20>w", 900) + "</p><p>end</p>", true},
        LongPage{"AParagraphOfWords", "<p style=\"text-indent:20px\">" + repeat("lorem ipsum dolor ", 20000), false},
        LongPage{"PlainWords", repeat("lorem ipsum dolor ", 20000), false},
        LongPage{"LineBreaks", "<p>" + repeat("line<br>", 30000) + "</p>", false}),
    [](const ::testing::TestParamInfo<LongPage>& info) { return std::string(info.param.name); });

// A page shown a piece at a time gives way to the next one: nothing of it is added after.
TEST(PageInPiecesReplaced, ThePageBeforeStopsWhereItWas)
{
    ViewerWindow w(false);
    w.buildAndOpen();
    w.Viewer->LoadPage(repeat("<p>long page</p>", 40000), "http://example.invalid/long.htm");
    ASSERT_FALSE(w.Viewer->PageShown());
    w.Viewer->LoadPage("<p>short page</p>", "http://example.invalid/short.htm");
    EXPECT_TRUE(w.Viewer->PageShown());
    harness::pumpFor(200);
    EXPECT_EQ(w.Viewer->PageText(), "short page");
    w.Close();
}

// A picture that comes once the page is shown is laid out where the page uses it, and what
// follows it moves down.
TEST(PageLayoutPictures, APictureThatComesIsLaidOutWhereThePageUsesIt)
{
    const QByteArray png = pngBytes(4, 300);
    HttpTestServer server;
    server.serve("/pic.png", {.reply = Reply::Whole, .body = png.toStdString(), .type = "image/png"});
    server.serve(
        "/page.htm",
        {.reply = Reply::Whole,
         .body = repeat("<p>before</p>", 200) + "<p><img src=\"pic.png\"></p><p>after</p>" + repeat("<p>more</p>", 200),
         .type = "text/html"});
    ViewerWindow w(false);
    w.buildAndOpen();
    w.Viewer->LoadURL(server.url("/page.htm"));
    auto* browser = static_cast<QTextBrowser*>(w.Viewer->widget());
    QTextBlock after;
    ASSERT_TRUE(harness::pumpUntil([&] {
        after = browser->document()->find(QStringLiteral("after")).block();
        return after.isValid();
    }));
    const QTextBlock picture = after.previous();
    ASSERT_TRUE(harness::pumpUntil(
        [&] { return browser->document()->documentLayout()->blockBoundingRect(picture).height() >= 300; }, 10000));
    QAbstractTextDocumentLayout* layout = browser->document()->documentLayout();
    EXPECT_GE(layout->blockBoundingRect(after).top(), layout->blockBoundingRect(picture).top() + 300);
    w.Close();
}
