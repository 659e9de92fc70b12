// A wrapped text shows whole when its lines fit the box, the space each line breaks at included.

#include "framework/Controls.h"
#include "framework/Window.h"

#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QMainWindow>
#include <QTest>
#include <QWidget>

#include <cmath>
#include <memory>

namespace {

class LabelWindow : public fw::Window {
public:
    std::unique_ptr<fw::StaticText> Label;

protected:
    void Layout() override { setSize(300, 200); }
    void CreateControls() override
    {
        Label = std::make_unique<fw::StaticText>(this);
        Label->Multiline = true;
        Label->applyStyle();
        Label->setText("aaaa aaaa");
    }
};

} // namespace

TEST(StaticText, AWrappedTextIsCutOnlyWhenAWordDoesNotFit)
{
    LabelWindow w;
    w.buildAndOpen();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.frameWidget()));
    fw::StaticText& label = *w.Label;
    const QFontMetricsF fm(label.widget()->font());
    // The width of one word in the label's own font, rounded up so that a box this wide holds the
    // word whole; the second case then checks that the space after the first word may overflow
    // without the text counting as cut.
    const int word = static_cast<int>(std::ceil(fm.horizontalAdvance(QStringLiteral("aaaa"))));
    // Three line heights: enough for both words on lines of their own, so only the width decides
    // whether the text is cut.
    const int lines = static_cast<int>(std::ceil(fm.lineSpacing())) * 3;
    struct Case {
        const char* what;
        int width;
        bool cut;
    } const cases[] = {
        {"one line", 200, false},
        {"the first word fills its line, the space overflows", word, false},
        {"no word fits", word / 2, true},
    };
    for (const Case& c : cases) {
        // Only the width changes between cases, and isCut is read straight after it, with no
        // events processed between.
        label.setBounds(0, 0, c.width, lines);
        EXPECT_EQ(label.isCut(), c.cut) << c.what;
    }
    w.Close();
}
