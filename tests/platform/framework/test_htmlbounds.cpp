// A page's markup is bounded before it is laid out: deep tables are flattened, deep nesting
// loses its tags but not its text, a page past its element count is cut, spans are held;
// an ordinary page comes through as written.

#include "framework/HTMLViewer.h"
#include "framework/Window.h"

#include <gtest/gtest.h>

#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextList>
#include <QTextTable>

#include <algorithm>
#include <functional>
#include <memory>
#include <ostream>
#include <string>

namespace {

class ViewerWindow : public fw::Window {
public:
    explicit ViewerWindow(bool framesPictures)
        : m_framesPictures(framesPictures)
    { }
    std::unique_ptr<fw::HTMLViewer> Viewer;

protected:
    void Layout() override { setSize(400, 300); }
    void CreateControls() override
    {
        Viewer = std::make_unique<fw::HTMLViewer>(this);
        Viewer->setBounds(0, 0, 400, 300);
        if (m_framesPictures)
            Viewer->setFramesPictures();
    }

private:
    bool m_framesPictures;
};

int tableDepth(QTextFrame* frame)
{
    int deepest = 0;
    for (QTextFrame* child : frame->childFrames())
        deepest = std::max(deepest, tableDepth(child));
    return deepest + (qobject_cast<QTextTable*>(frame) ? 1 : 0);
}

int listDepth(const QTextDocument& doc)
{
    int deepest = 0;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
        if (b.textList())
            deepest = std::max(deepest, b.textList()->format().indent());
    return deepest;
}

QTextTable* firstTable(QTextDocument& doc)
{
    for (QTextFrame* f : doc.rootFrame()->childFrames())
        if (auto* t = qobject_cast<QTextTable*>(f))
            return t;
    return nullptr;
}

std::string repeat(const std::string& s, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

std::string nestedTables(int levels)
{
    std::string html;
    for (int i = 1; i <= levels; ++i)
        html += "<table border=1><tr><td>level" + std::to_string(i) + " ";
    return html + repeat("</td></tr></table>", levels);
}

std::string nestedLists(int levels)
{
    std::string html;
    for (int i = 1; i <= levels; ++i)
        html += "<ul><li>item" + std::to_string(i);
    return html + repeat("</li></ul>", levels);
}

struct Case {
    const char* name;
    bool framesPictures;
    std::string html;
    std::function<void(QTextDocument&, const std::string&)> check;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class HtmlBoundsTest : public ::testing::TestWithParam<Case> { };

} // namespace

TEST_P(HtmlBoundsTest, ThePageIsBoundedBeforeItIsLaidOut)
{
    const Case& c = GetParam();
    ViewerWindow w(c.framesPictures);
    w.buildAndOpen();
    w.Viewer->LoadPage(c.html, "http://example.invalid/page.htm");
    auto* browser = static_cast<QTextBrowser*>(w.Viewer->widget());
    c.check(*browser->document(), c.html);
    w.Close();
}

INSTANTIATE_TEST_SUITE_P(
    Pages, HtmlBoundsTest,
    ::testing::Values(
        Case{"TablesPastSixLevelsAreFlattened", false, nestedTables(12),
             [](QTextDocument& doc, const std::string&) {
                 EXPECT_EQ(tableDepth(doc.rootFrame()), 6);
                 for (int i = 1; i <= 12; ++i)
                     EXPECT_TRUE(doc.toPlainText().contains(QStringLiteral("level%1 ").arg(i))) << i;
             }},
        Case{"APictureViewFlattensTablesPastFour", true, nestedTables(6),
             [](QTextDocument& doc, const std::string&) {
                 EXPECT_EQ(tableDepth(doc.rootFrame()), 4);
                 EXPECT_TRUE(doc.toPlainText().contains(QStringLiteral("level6 ")));
             }},
        Case{"TablesPastTheirCountAreFlattened", false, repeat("<table><tr><td>t</table>", 450) + "<p>END</p>",
             [](QTextDocument& doc, const std::string&) {
                 EXPECT_EQ(doc.rootFrame()->childFrames().size(), 400);
                 EXPECT_EQ(doc.toPlainText().count(QLatin1Char('t')), 450);
                 EXPECT_TRUE(doc.toPlainText().contains(QStringLiteral("END")));
             }},
        Case{"DeepNestingKeepsItsTextAndLosesItsTags", false, nestedLists(300),
             [](QTextDocument& doc, const std::string&) {
                 EXPECT_LE(listDepth(doc), 48);
                 EXPECT_GE(listDepth(doc), 20);
                 EXPECT_TRUE(doc.toPlainText().contains(QStringLiteral("item300")));
             }},
        Case{"APagePastItsElementCountIsCut", false, repeat("<b>w</b>", 25000) + "<i>END</i>",
             [](QTextDocument& doc, const std::string&) {
                 const QString text = doc.toPlainText();
                 EXPECT_FALSE(text.contains(QStringLiteral("END")));
                 EXPECT_EQ(text.count(QLatin1Char('w')), 20000);
             }},
        Case{
            "APictureViewCutsSooner", true, repeat("<b>w</b>", 2500),
            [](QTextDocument& doc, const std::string&) { EXPECT_EQ(doc.toPlainText().count(QLatin1Char('w')), 2000); }},
        Case{"SpansAreHeld", false, "<table><tr><td colspan=\"5000\">a<td ROWSPAN=3000>b</table>",
             [](QTextDocument& doc, const std::string&) {
                 QTextTable* t = firstTable(doc);
                 ASSERT_NE(t, nullptr);
                 EXPECT_LE(t->columns(), 65);
                 EXPECT_LE(t->rows(), 64);
             }},
        // old-style markup with the end tags left out, a comment, a style and a script
        Case{"AnOrdinaryPageIsLaidOutAsWritten", false,
             "<html><head><title>Aide</title><style>p { color: #333 }</style><script>if (a < b) x();</script>"
             "</head><body><!-- menu --><h1>Aide <i>Lunavelt</i></h1><p>Un<p>Deux<br>trois"
             "<table width=100%><tr><td>a<td>b<tr><td colspan=2><table><tr><th>c<td><table><tr><td>d</table>"
             "</table></table><ul><li>un<li>deux<ul><li>trois</ul><li>quatre</ul><dl><dt>t<dd>d</dl>"
             "<p align=center><a href=\"page2.htm\">suite &amp; fin</a><img src=\"x.png\" width=3 height=4>"
             "<div><div><div><blockquote><pre>x  y</pre></blockquote></div></div></div></body></html>",
             [](QTextDocument& doc, const std::string& html) {
                 QTextDocument raw;
                 raw.setHtml(QString::fromStdString(html));
                 EXPECT_EQ(doc.toHtml().toStdString(), raw.toHtml().toStdString());
                 EXPECT_EQ(tableDepth(doc.rootFrame()), 3);
                 EXPECT_EQ(listDepth(doc), 2);
             }}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });
