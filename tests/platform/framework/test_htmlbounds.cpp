// A page's markup is bounded before it is laid out: deep tables are flattened, deep nesting
// loses its tags but not its text, a page past its element or picture count is cut, spans
// and lengths are held; an ordinary page comes through as written.

#include "framework/HTMLViewer.h"
#include "framework/HtmlBounds.h"
#include "framework/Window.h"
#include "support/EventPump.h"
#include "support/TestData.h"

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
#include <vector>

namespace {

// A window holding only an HTMLViewer over its whole 400 by 300 area. The flag picks the picture
// view, and its cases expect tighter bounds than the page view: tables held to 4 levels rather
// than 6, 2000 elements rather than 20000, and 100 pictures rather than 1000.
class ViewerWindow : public fw::Window {
public:
    // Only stores the flag; CreateControls reads it later, when it makes the viewer.
    explicit ViewerWindow(bool framesPictures)
        : m_framesPictures(framesPictures)
    { }
    // Public so the test can load a page and reach the browser widget; it stays null until
    // CreateControls has run.
    std::unique_ptr<fw::HTMLViewer> Viewer;

protected:
    // The same 400 by 300 as the viewer's bounds, so the viewer fills the window.
    void Layout() override { setSize(400, 300); }
    void CreateControls() override
    {
        Viewer = std::make_unique<fw::HTMLViewer>(this);
        Viewer->setBounds(0, 0, 400, 300);
        // Called only for the picture-view cases, and before any page is loaded, so every page is
        // bounded with that view's limits.
        if (m_framesPictures)
            Viewer->setFramesPictures();
    }

private:
    // Set once in the constructor and read only when the controls are made.
    bool m_framesPictures;
};

// Counts the tables nested under a frame: the deepest child's count, plus one when this frame is
// itself a table. Frames that are not tables add nothing, so the root frame counts zero, and a
// table holding a table in its cell gives 2.
int tableDepth(QTextFrame* frame)
{
    int deepest = 0;
    for (QTextFrame* child : frame->childFrames())
        deepest = std::max(deepest, tableDepth(child));
    return deepest + (qobject_cast<QTextTable*>(frame) ? 1 : 0);
}

// Takes the largest indent of any block's list format as the depth of list nesting. Blocks outside
// a list are skipped, so a page without lists gives 0; the ordinary page's list inside a list is
// expected to give 2.
int listDepth(const QTextDocument& doc)
{
    int deepest = 0;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
        if (b.textList())
            deepest = std::max(deepest, b.textList()->format().indent());
    return deepest;
}

// Looks only at the root frame's direct children, so a table inside another frame is not found;
// returns null when there is no table at that level.
QTextTable* firstTable(QTextDocument& doc)
{
    for (QTextFrame* f : doc.rootFrame()->childFrames())
        if (auto* t = qobject_cast<QTextTable*>(f))
            return t;
    return nullptr;
}

// Each level opens a table whose single cell starts with its label and holds the next level. For 2
// levels that is a table labelled level1 holding one labelled level2, then the closing tags. The
// space after each number keeps a search for level1 from matching level12.
std::string nestedTables(int levels)
{
    std::string html;
    for (int i = 1; i <= levels; ++i)
        html += "<table border=1><tr><td>level" + std::to_string(i) + " ";
    return html + repeat("</td></tr></table>", levels);
}

// The largest font and top margin the page's blocks were laid out with.
int largestFontPx(const QTextDocument& doc)
{
    // A fragment whose font was given in points reports a pixel size of -1, so it never raises the
    // result above its start of 0; the cases that use this set their fonts in pixels.
    int largest = 0;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            largest = std::max(largest, it.fragment().charFormat().font().pixelSize());
    return largest;
}

qreal largestTopMargin(const QTextDocument& doc)
{
    // Starts at 0, so a page whose blocks have no top margin gives 0.
    qreal largest = 0;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
        largest = std::max(largest, b.blockFormat().topMargin());
    return largest;
}

// The size each picture of the page is drawn at, as Qt takes it from the page.
std::vector<QSizeF> pictureSizes(const QTextDocument& doc)
{
    // Collected in document order, one entry per image fragment, so a case can compare the whole
    // list against its expected sizes.
    std::vector<QSizeF> sizes;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isImageFormat()) {
                const QTextImageFormat f = it.fragment().charFormat().toImageFormat();
                sizes.emplace_back(f.width(), f.height());
            }
    return sizes;
}

// Each level opens a list with one item labelled by its number, and the next level goes inside
// that item; the deep-nesting case builds 300 levels this way.
std::string nestedLists(int levels)
{
    std::string html;
    for (int i = 1; i <= levels; ++i)
        html += "<ul><li>item" + std::to_string(i);
    return html + repeat("</li></ul>", levels);
}

// One page to lay out. Its name labels the test and its printed form, the flag chooses the view,
// and the check gets the laid-out document together with the markup it came from.
struct Case {
    const char* name;
    bool framesPictures;
    std::string html;
    std::function<void(QTextDocument&, const std::string&)> check;
};

// Prints only the name, so a failing case does not print its markup, which runs to tens of
// thousands of elements.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class HtmlBoundsTest : public ::testing::TestWithParam<Case> { };

} // namespace

// Each case builds a fresh window in its own view, loads its markup, waits until the viewer shows
// it, and then runs its check on the document the browser laid out.
TEST_P(HtmlBoundsTest, ThePageIsBoundedBeforeItIsLaidOut)
{
    const Case& c = GetParam();
    ViewerWindow w(c.framesPictures);
    w.buildAndOpen();
    w.Viewer->LoadPage(c.html, "http://example.invalid/page.htm");
    // The page is shown only once events have run, so events are pumped until the viewer says it
    // is shown. The ASSERT ends the case if that never happens, rather than checking an empty
    // document.
    ASSERT_TRUE(harness::pumpUntil([&w] { return w.Viewer->PageShown(); }));
    // The checks read a QTextDocument, so the viewer's widget is taken as the QTextBrowser it
    // holds.
    auto* browser = static_cast<QTextBrowser*>(w.Viewer->widget());
    c.check(*browser->document(), c.html);
    w.Close();
}

// Where a limit has a picture-view counterpart, the picture-view case follows the page-view one.
INSTANTIATE_TEST_SUITE_P(
    Pages, HtmlBoundsTest,
    ::testing::Values(
        Case{"TablesPastSixLevelsAreFlattened", false, nestedTables(12),
             [](QTextDocument& doc, const std::string&) {
                 // Twelve nested tables come down to six levels, yet every label from level1 to
                 // level12 is still in the text: tables past the limit are flattened, not dropped.
                 EXPECT_EQ(tableDepth(doc.rootFrame()), 6);
                 for (int i = 1; i <= 12; ++i)
                     EXPECT_TRUE(doc.toPlainText().contains(QStringLiteral("level%1 ").arg(i))) << i;
             }},
        Case{"APictureViewFlattensTablesPastFour", true, nestedTables(6),
             [](QTextDocument& doc, const std::string&) {
                 // In the picture view six levels come down to four, and the innermost label still
                 // reads.
                 EXPECT_EQ(tableDepth(doc.rootFrame()), 4);
                 EXPECT_TRUE(doc.toPlainText().contains(QStringLiteral("level6 ")));
             }},
        Case{"TablesPastTheirCountAreFlattened", false, repeat("<table><tr><td>t</table>", 450) + "<p>END</p>",
             [](QTextDocument& doc, const std::string&) {
                 // There are 450 separate tables. Only 400 remain as frames, yet every cell's t is
                 // still in the text, and the END after them comes through.
                 EXPECT_EQ(doc.rootFrame()->childFrames().size(), 400);
                 // END has no lower-case t, so the count sees only the cells' letters.
                 EXPECT_EQ(doc.toPlainText().count(QLatin1Char('t')), 450);
                 EXPECT_TRUE(doc.toPlainText().contains(QStringLiteral("END")));
             }},
        Case{"DeepNestingKeepsItsTextAndLosesItsTags", false, nestedLists(300),
             [](QTextDocument& doc, const std::string&) {
                 // There are 300 nested lists, and the depth is checked as a range from 20 to 48
                 // rather than as one number.
                 EXPECT_LE(listDepth(doc), 48);
                 EXPECT_GE(listDepth(doc), 20);
                 // The innermost item survives: the tags past the limit were dropped, but their
                 // text was kept.
                 EXPECT_TRUE(doc.toPlainText().contains(QStringLiteral("item300")));
             }},
        Case{"APagePastItsElementCountIsCut", false, repeat("<b>w</b>", 25000) + "<i>END</i>",
             [](QTextDocument& doc, const std::string&) {
                 const QString text = doc.toPlainText();
                 // There are 25000 bold elements. Unlike the flattened tables, the text stops at
                 // 20000 w's, and the END that comes after the cut is gone.
                 EXPECT_FALSE(text.contains(QStringLiteral("END")));
                 EXPECT_EQ(text.count(QLatin1Char('w')), 20000);
             }},
        Case{
            "APictureViewCutsSooner", true, repeat("<b>w</b>", 2500),
            [](QTextDocument& doc, const std::string&) { EXPECT_EQ(doc.toPlainText().count(QLatin1Char('w')), 2000); }},
        Case{"APagePastItsPictureCountIsCut", false,
             repeat("<img src=\"a.png\" width=2 height=2>", 1200) + "<i>END</i>",
             [](QTextDocument& doc, const std::string&) {
                 // Of 1200 pictures, 1000 are laid out, and the END after them is cut away with
                 // the rest.
                 EXPECT_EQ(pictureSizes(doc).size(), 1000u);
                 EXPECT_FALSE(doc.toPlainText().contains(QStringLiteral("END")));
             }},
        Case{"APictureViewTakesFewerPictures", true, repeat("<img src=\"a.png\" width=2 height=2>", 150),
             [](QTextDocument& doc, const std::string&) { EXPECT_EQ(pictureSizes(doc).size(), 100u); }},
        Case{"SpansAreHeld", false, "<table><tr><td colspan=\"5000\">a<td ROWSPAN=3000>b</table>",
             [](QTextDocument& doc, const std::string&) {
                 // A column span of 5000 and a row span of 3000 are held, so the table stays
                 // within 65 columns and 64 rows; the upper-case ROWSPAN is bounded too.
                 QTextTable* t = firstTable(doc);
                 ASSERT_NE(t, nullptr);
                 EXPECT_LE(t->columns(), 65);
                 EXPECT_LE(t->rows(), 64);
             }},
        // the page of the report: 18.5 KB that held the window at full CPU for good
        Case{"AHugeFontOnManyParagraphsIsHeld", false, repeat("<p style=\"font-size:50000px\">WWWW</p>", 500),
             [](QTextDocument& doc, const std::string& html) {
                 // Five hundred copies of this paragraph pass 18000 bytes, so the case checks a
                 // page of that size.
                 EXPECT_GT(html.size(), 18000u);
                 EXPECT_GT(doc.size().height(), 0); // laid out to its end
                 EXPECT_EQ(doc.toPlainText().count(QStringLiteral("WWWW")), 500);
                 // The check is for equality, not just for at most: the 50000-pixel font is held
                 // to the cap rather than dropped.
                 EXPECT_EQ(largestFontPx(doc), fw::HtmlBounds::kFontPx);
             }},
        Case{"HugeMarginsOnManyParagraphsAreHeld", true, repeat("<p style=\"margin-top:30000px\">x</p>", 500),
             [](QTextDocument& doc, const std::string&) {
                 EXPECT_GT(doc.size().height(), 0);
                 EXPECT_EQ(doc.toPlainText().count(QLatin1Char('x')), 500);
                 // In the picture view the 30000-pixel top margins come down to exactly kBoxPx,
                 // and all 500 paragraphs remain.
                 EXPECT_EQ(largestTopMargin(doc), fw::HtmlBounds::kBoxPx);
             }},
        // Qt 6.4 takes a picture's size from its attributes only (its style is held in the markup)
        Case{"APicturePastTheCapsKeepsItsProportions", false,
             "<img src=\"a.png\" width=\"2560\" height=\"1600\"><img src=\"b.png\" width=\"1000\" height=\"4000\">",
             [](QTextDocument& doc, const std::string&) {
                 // 2560 by 1600 is wider than 2000, so both sides scale by 2000/2560, giving a
                 // height of 1250. 1000 by 4000 is taller than 2000, so both sides scale by a
                 // half, giving a width of 500.
                 EXPECT_EQ(pictureSizes(doc), (std::vector<QSizeF>{{2000, 1250}, {500, 2000}}));
             }},
        // Qt reads a single quote after a backslash as part of the value, so the style is the p's
        Case{"AStyleIsFoundWhereQtFindsIt", false, "<p title='a\\'>' style=\"font-size:50000px\">W</p>",
             [](QTextDocument& doc, const std::string&) { EXPECT_EQ(largestFontPx(doc), fw::HtmlBounds::kFontPx); }},
        // Qt reads markup inside a text area as markup
        Case{"MarkupInATextAreaIsText", false,
             "<textarea>" + repeat("<p style=\"font-size:50000px\">W</p>", 3) + "</textarea>",
             [](QTextDocument& doc, const std::string&) {
                 // The paragraphs inside the text area read as text, tag and all.
                 EXPECT_TRUE(doc.toPlainText().contains(QStringLiteral("<p style=")));
                 // The font is held to at most the cap, however the text area's content is read.
                 EXPECT_LE(largestFontPx(doc), fw::HtmlBounds::kFontPx);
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
                 // The same markup, set on a plain QTextDocument with no bounds applied, is the
                 // reference.
                 QTextDocument raw;
                 raw.setHtml(QString::fromStdString(html));
                 // The bounded page must export to exactly the reference's HTML: for a page within
                 // every limit, the bounds change nothing.
                 EXPECT_EQ(doc.toHtml().toStdString(), raw.toHtml().toStdString());
                 // Three tables deep and two lists deep are within both caps, so both depths are
                 // kept.
                 EXPECT_EQ(tableDepth(doc.rootFrame()), 3);
                 EXPECT_EQ(listDepth(doc), 2);
             }}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

namespace {

// A page's lengths as they go to the layout, the same in both views.
struct LengthCase {
    const char* name;
    std::string html;
    // What boundHtml must return for html, in either view.
    std::string bounded;
};

// As for Case, only the name is printed.
void PrintTo(const LengthCase& c, std::ostream* os) { *os << c.name; }

class HtmlLengthTest : public ::testing::TestWithParam<LengthCase> { };

} // namespace

// Calls boundHtml directly, with no window or layout, and expects the same string from the page
// bounds and the picture bounds, so these length caps are the same in both views.
TEST_P(HtmlLengthTest, LengthsAreHeldToTheirCaps)
{
    const LengthCase& c = GetParam();
    for (const fw::HtmlBounds& bounds : {fw::HtmlBounds::page(), fw::HtmlBounds::picture()})
        EXPECT_EQ(fw::boundHtml(QString::fromStdString(c.html), bounds).toStdString(), c.bounded);
}

// Worked values: 50000px becomes 96px, 50000pt becomes 72pt, 100000% becomes 600%, and 5e4px is
// read as 50000px. A length keeps its sign and unit, so -50000px becomes -200px and 1000em becomes
// 12.5em. For the picture, a height of 1e9 comes to 2000, a scale of 2000/1e9, which takes the
// width of 100000 to 0.2. Rewritten attribute values come back quoted, while unchanged
// declarations keep their spacing.
INSTANTIATE_TEST_SUITE_P(
    Lengths, HtmlLengthTest,
    ::testing::Values(
        LengthCase{"FontSizeInPixels", "<p style=\"font-size:50000px\">W</p>", "<p style=\"font-size:96px\">W</p>"},
        LengthCase{"FontSizeInPoints", "<p style=\"font-size: 50000pt\">W", "<p style=\"font-size: 72pt\">W"},
        LengthCase{"FontSizeAsAPercentage", "<p style=\"font-size:100000%\">W", "<p style=\"font-size:600%\">W"},
        LengthCase{"FontSizeWithAnExponent", "<p style=\"font-size:5e4px\">W", "<p style=\"font-size:96px\">W"},
        LengthCase{"FontShorthandKeepsItsWeight", "<b style=\"font: 700 italic 9000px/20000px serif\">W</b>",
                   "<b style=\"font: 700 italic 96px/96px serif\">W</b>"},
        LengthCase{"LineHeights", "<p style=\"line-height:30000px\"><p style=\"line-height:90000%;line-height:300\">",
                   "<p style=\"line-height:144px\"></p><p style=\"line-height:400%;line-height:4\">"},
        LengthCase{"Spacings", "<p style=\"letter-spacing:5000px; word-spacing:2000em\">",
                   "<p style=\"letter-spacing:48px; word-spacing:3em\">"},
        LengthCase{"MarginsInAnyUnitAndSign", "<div style=\"margin: 1000em 2in -50000px 3px\">",
                   "<div style=\"margin: 12.5em 2in -200px 3px\">"},
        LengthCase{"PaddingsAndIndents", "<p style=\"padding-left:9999; text-indent:-9999px\">",
                   "<p style=\"padding-left:200; text-indent:-200px\">"},
        LengthCase{"BorderWidthsButNotColours",
                   "<td style=\"border: 5000px solid rgb(255, 0, 0); border-color: #123456\">",
                   "<td style=\"border: 200px solid rgb(255, 0, 0); border-color: #123456\">"},
        LengthCase{"QtIndentLevels", "<p style=\"-qt-block-indent:1000; -qt-list-indent: 50\">",
                   "<p style=\"-qt-block-indent:8; -qt-list-indent: 8\">"},
        LengthCase{"WidthsAndHeights", "<table style=\"width:100000px; max-height: 500%\">",
                   "<table style=\"width:2000px; max-height: 100%\">"},
        LengthCase{"AStyleBlockLosesItsComments",
                   "<style>p { font-size: 50000px } /* big */ h1{margin-top:9000px}</style><p>W",
                   "<style>p { font-size: 96px }   h1{margin-top:200px}</style><p>W"},
        LengthCase{"EntitiesAreReadAsQtReadsThem", "<p style=\"font-size:5&#48;000&#x70;x\">W",
                   "<p style=\"font-size:96px\">W"},
        LengthCase{"QuotedOrNot", "<p style='font-size:50000px'><p style=font-size:50000px>",
                   "<p style=\"font-size:96px\"></p><p style=\"font-size:96px\">"},
        LengthCase{"AnEscapedNameIsDropped", "<p style=\"font\\-size:50000px;color:red\">", "<p style=\";color:red\">"},
        // held as a whole: the height comes to its cap, the width with it
        LengthCase{"PictureAttributes", "<img src=\"a.png\" width=100000 height=\"1e9\">",
                   "<img src=\"a.png\" width=\"0.2\" height=\"2000\">"},
        LengthCase{"TableAttributes",
                   "<table border=9000 cellspacing=5000 cellpadding=7000 width=500% height=90000><tr>"
                   "<td width=100000>x</td></tr></table><hr width=99999>",
                   "<table border=\"200\" cellspacing=\"200\" cellpadding=\"200\" width=\"100%\" height=\"2000\"><tr>"
                   "<td width=\"2000\">x</td></tr></table><hr width=\"2000\">"},
        LengthCase{"TagsAsQtReadsThem", "< p style=\"font-size:50000px\">W<p.x style=\"font-size:50000px\">",
                   "< p style=\"font-size:96px\">W<p.x style=\"font-size:96px\">"},
        LengthCase{"OrdinaryLengthsAreLeftAlone",
                   "<p style=\"font-size:12pt; margin: 0 1em; line-height:120%; color:#ff0000\" align=center>"
                   "<img src=x.png width=32 height=32><font size=7>big</font>",
                   "<p style=\"font-size:12pt; margin: 0 1em; line-height:120%; color:#ff0000\" align=center>"
                   "<img src=x.png width=32 height=32><font size=7>big</font>"}),
    [](const ::testing::TestParamInfo<LengthCase>& info) { return std::string(info.param.name); });

namespace {

// A picture's declared size as it goes to the layout: past the caps it is held as a whole, so
// it keeps its proportions; in both views alike.
class PictureSizeTest : public ::testing::TestWithParam<LengthCase> { };

} // namespace

// Runs like the length test, boundHtml alone in both views, on pictures whose declared size passes
// the caps.
TEST_P(PictureSizeTest, APictureKeepsItsProportions)
{
    const LengthCase& c = GetParam();
    for (const fw::HtmlBounds& bounds : {fw::HtmlBounds::page(), fw::HtmlBounds::picture()})
        EXPECT_EQ(fw::boundHtml(QString::fromStdString(c.html), bounds).toStdString(), c.bounded);
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, PictureSizeTest,
    ::testing::Values(LengthCase{"WiderThanTheCap", "<img src=a.png width=\"2560\" height=\"1600\">",
                                 "<img src=a.png width=\"2000\" height=\"1250\">"},
                      LengthCase{"TallerThanTheCap", "<img src=a.png width=1000 height=4000>",
                                 "<img src=a.png width=\"500\" height=\"2000\">"},
                      LengthCase{"InAStyle", "<img src=a.png style=\"width:2560px; height: 1600px\">",
                                 "<img src=a.png style=\"width:2000px; height: 1250px\">"},
                      LengthCase{"InAStyleInOtherUnits", "<img src=a.png style=\"width:40in;height:960pt\">",
                                 "<img src=a.png style=\"width:20.8333in;height:500pt\">"},
                      // one scale for all, whichever Qt takes
                      LengthCase{"AttributesAndAStyle", "<img src=a.png width=4000 height=400 style=\"width:5000px\">",
                                 "<img src=a.png width=\"1600\" height=\"160\" style=\"width:2000px\">"},
                      LengthCase{"OneSideOnly", "<img src=a.png width=3000>", "<img src=a.png width=\"2000\">"},
                      // a percentage is no size in pixels: each side is held alone
                      LengthCase{"APercentageIsHeldAlone", "<img src=a.png style=\"width:500%; height:3000px\">",
                                 "<img src=a.png style=\"width:100%; height:2000px\">"},
                      LengthCase{"WithinTheCaps", "<img src=a.png width=1999 height=20 style=\"width:30px\">",
                                 "<img src=a.png width=1999 height=20 style=\"width:30px\">"},
                      // other elements' sizes are held side by side, as before
                      LengthCase{"ATableIsHeldSideBySide", "<table width=4000 height=3000>",
                                 "<table width=\"2000\" height=\"2000\">"}),
    [](const ::testing::TestParamInfo<LengthCase>& info) { return std::string(info.param.name); });
