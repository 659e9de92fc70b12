/*
 * Tests PlasticButtonClass, a button drawn from nine picture slices (left cap, middle and right
 * cap, each in normal, pressed and mask form) installed through a static setSlices before each
 * test and cleared after. The slices are solid colours, so any pixel of the button's Backdrop
 * picture tells which slice it came from, and ink finds the caption's colour as the middle pixel
 * farthest from the middle colour. ButtonWindow creates the button in CreateControls and runs the
 * optional design function there, before the window opens; open then hooks Action to a counter.
 * Cases cover the layout across the width, the caption on picture and mask, mouse sequences, the
 * disabled look, width changes, the Open event and the main window's six buttons.
 */
#include "components/PlasticButtonClass.h"

#include "support/ProgramFixture.h"

#include "catalogue/Mainwin.h"
#include "framework/Window.h"
#include "shell/Pictures.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QMainWindow>
#include <QTest>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// Slices in plain colours, so that every column of the result tells where it came from.
const fw::Color kLeft = fw::RGB(200, 0, 0);
const fw::Color kLeftPress = fw::RGB(100, 0, 0);
const fw::Color kMiddle = fw::RGB(240, 240, 200);
const fw::Color kMiddlePress = fw::RGB(220, 200, 240);
const fw::Color kRight = fw::RGB(0, 0, 200);
const fw::Color kRightPress = fw::RGB(0, 0, 100);
// Mask slices in three greys.
const fw::Color kLeftMask = fw::RGB(0, 0, 0);
const fw::Color kMiddleMask = fw::RGB(64, 64, 64);
const fw::Color kRightMask = fw::RGB(128, 128, 128);

// A 25-pixel-high picture of width w filled with one colour; 25 is the height the button is forced
// to.
fw::PicturePtr solid(int w, fw::Color c)
{
    fw::PicturePtr p = fw::NewPicture(w, 25);
    p->graphics().ForeColor = c;
    p->graphics().FillRect(0, 0, w, 25);
    return p;
}

PlasticButtonClass::Slices colourSlices()
{
    // Each slice is a function returning a picture; keep wraps a ready picture so every call
    // returns the same one.
    auto keep = [](fw::PicturePtr p) { return [p] { return p; }; };
    PlasticButtonClass::Slices s;
    // Caps are 11 pixels wide and the middle 5, so a 111-pixel button shows the left cap at 0 to
    // 10, the middle repeated over 11 to 99 and the right cap at 100 to 110.
    s.Left = keep(solid(11, kLeft));
    s.LeftPress = keep(solid(11, kLeftPress));
    s.LeftMask = keep(solid(11, kLeftMask));
    s.Middle = keep(solid(5, kMiddle));
    s.MiddlePress = keep(solid(5, kMiddlePress));
    s.MiddleMask = keep(solid(5, kMiddleMask));
    s.Right = keep(solid(11, kRight));
    s.RightPress = keep(solid(11, kRightPress));
    s.RightMask = keep(solid(11, kRightMask));
    return s;
}

fw::Color pixel(const QImage& img, int x, int y)
{
    const QColor c(img.pixel(x, y));
    return fw::RGB(c.red(), c.green(), c.blue());
}

// Prints a colour as r,g,b so a failed comparison shows each channel instead of an opaque struct.
std::string str(fw::Color c) { return std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b); }

// The caption's fully inked colour: the middle pixel farthest from the middle slice's colour.
fw::Color ink(const QImage& img, fw::Color background)
{
    fw::Color best = background;
    int bestDistance = 0;
    for (int y = 0; y < img.height(); ++y) {
        // Skips the 11 columns of each cap, so only the middle strip where the caption is drawn is
        // searched; distance is the sum of the three channel differences, and on a tie the first
        // pixel found wins.
        for (int x = 11; x < img.width() - 11; ++x) {
            const fw::Color c = pixel(img, x, y);
            const int d = std::abs(c.r - background.r) + std::abs(c.g - background.g) + std::abs(c.b - background.b);
            if (d > bestDistance) {
                bestDistance = d;
                best = c;
            }
        }
    }
    return best;
}

class ButtonWindow : public fw::Window {
public:
    std::unique_ptr<PlasticButtonClass> Button;
    std::function<void(PlasticButtonClass&)> design;

protected:
    // 200 by 60 leaves room for the button at 10,10 of size 111 by 25.
    void Layout() override { setSize(200, 60); }
    void CreateControls() override
    {
        Button = std::make_unique<PlasticButtonClass>(this);
        Button->setBounds(10, 10, 111, 25);
        // design runs after the bounds are set and before the window opens, so the values it sets
        // act as design-time values.
        if (design)
            design(*Button);
    }
};

class PlasticButton : public ::testing::Test {
protected:
    void SetUp() override { PlasticButtonClass::setSlices(colourSlices()); }
    // The window, and the button in it, is deleted before the slices are cleared.
    void TearDown() override
    {
        delete m_window;
        PlasticButtonClass::setSlices({});
    }

    // Opens a new ButtonWindow, waits until it is exposed and hooks Action only after opening; a
    // test that opens several windows must delete the previous one and reset m_window itself.
    PlasticButtonClass& open(std::function<void(PlasticButtonClass&)> design = {})
    {
        m_window = new ButtonWindow();
        m_window->design = std::move(design);
        m_window->buildAndOpen();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(m_window->frameWidget()));
        PlasticButtonClass& b = *m_window->Button;
        b.Action = [this] { ++m_actions; };
        return b;
    }

    // Reads through m_window on every call, so it always follows the current button and its
    // current picture.
    const QImage& backdrop() { return m_window->Button->Backdrop()->image(); }
    QWidget* widget() { return m_window->Button->widget(); }
    // The look by the left cap's colour.
    bool pressedLook() { return pixel(backdrop(), 2, 2) == kLeftPress; }

    ButtonWindow* m_window = nullptr;
    int m_actions = 0;
};

} // namespace

// Columns at each slice boundary, 0 and 10 in the left cap, 11, 55 and 99 in the middle, 100 and
// 110 in the right cap; the mask follows the same layout and does not change on press.
TEST_F(PlasticButton, SlicesAndMasksAreLaidOutAcrossTheWidth)
{
    PlasticButtonClass& b = open();
    struct Column {
        int x;
        fw::Color normal, pressed, mask;
    } const columns[] = {
        {0, kLeft, kLeftPress, kLeftMask},        {10, kLeft, kLeftPress, kLeftMask},
        {11, kMiddle, kMiddlePress, kMiddleMask}, {55, kMiddle, kMiddlePress, kMiddleMask},
        {99, kMiddle, kMiddlePress, kMiddleMask}, {100, kRight, kRightPress, kRightMask},
        {110, kRight, kRightPress, kRightMask},
    };
    ASSERT_EQ(backdrop().width(), 111);
    ASSERT_EQ(backdrop().height(), 25);
    ASSERT_TRUE(b.Backdrop()->HasMask());
    for (const Column& c : columns) {
        for (int y : {0, 24}) {
            EXPECT_EQ(str(pixel(backdrop(), c.x, y)), str(c.normal)) << "x " << c.x << " y " << y;
            EXPECT_EQ(str(pixel(b.Backdrop()->Mask(false)->image(), c.x, y)), str(c.mask)) << "x " << c.x;
        }
    }
    // A press swaps the picture to the pressed slices while the mask stays the same.
    QTest::mousePress(widget(), Qt::LeftButton, {}, QPoint(50, 12));
    for (const Column& c : columns) {
        EXPECT_EQ(str(pixel(backdrop(), c.x, 12)), str(c.pressed)) << "x " << c.x;
        EXPECT_EQ(str(pixel(b.Backdrop()->Mask(false)->image(), c.x, 12)), str(c.mask)) << "x " << c.x;
    }
    QTest::mouseRelease(widget(), Qt::LeftButton, {}, QPoint(50, 12));
}

// The caption is inked black on the middle strip of the picture, while every mask pixel of the
// middle stays the plain middle mask grey.
TEST_F(PlasticButton, CaptionIsInkedOnThePictureOnly)
{
    PlasticButtonClass& b = open([](PlasticButtonClass& b) {
        b.Caption = "HH";
        b.Bold = true;
        b.TextSize = 16;
    });
    EXPECT_EQ(str(ink(backdrop(), kMiddle)), str(fw::RGB(0, 0, 0)));
    const QImage& mask = b.Backdrop()->Mask(false)->image();
    for (int x = 11; x < 100; ++x)
        for (int y = 0; y < 25; ++y)
            ASSERT_EQ(str(pixel(mask, x, y)), str(kMiddleMask)) << "x " << x << " y " << y;
}

// Each case opens a fresh button, sends its steps, checks the look after every step and the Action
// count at the end.
TEST_F(PlasticButton, RealMouseSequences)
{
    enum Kind { Press, Move, Release };
    struct Step {
        Kind kind;
        int x, y;
        bool pressedAfter;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        int actions;
    };
    // On release, x 111 and y 25 still count as inside while x 112 does not; a move outside clears
    // the pressed look and a move back restores it, and Action fires only for a release inside.
    const Case cases[] = {
        {"click inside", {{Press, 50, 12, true}, {Release, 50, 12, false}}, 1},
        {"release on the right edge", {{Press, 50, 12, true}, {Release, 111, 12, false}}, 1},
        {"release on the bottom edge", {{Press, 50, 12, true}, {Release, 0, 25, false}}, 1},
        {"drag out and release outside",
         {{Press, 50, 12, true}, {Move, 80, 12, true}, {Move, 150, 12, false}, {Release, 150, 12, false}},
         0},
        {"drag out above and release there",
         {{Press, 50, 12, true}, {Move, 50, -1, false}, {Release, 50, -1, false}},
         0},
        {"out and back in",
         {{Press, 50, 12, true}, {Move, 150, 40, false}, {Move, 60, 10, true}, {Release, 60, 10, false}},
         1},
        // no drag: the release outside leaves the look as the press made it
        {"release just outside", {{Press, 50, 12, true}, {Release, 112, 12, true}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open();
        for (const Step& s : c.steps) {
            const QPoint at(s.x, s.y);
            if (s.kind == Press)
                QTest::mousePress(widget(), Qt::LeftButton, {}, at);
            else if (s.kind == Move)
                QTest::mouseMove(widget(), at);
            else
                QTest::mouseRelease(widget(), Qt::LeftButton, {}, at);
            EXPECT_EQ(pressedLook(), s.pressedAfter) << "after the step at " << s.x << "," << s.y;
        }
        EXPECT_EQ(m_actions, c.actions);
        // Deleting the window here lets the next case open a new button with a clean counter.
        delete m_window;
        m_window = nullptr;
        m_actions = 0;
    }
}

// Disabling redraws over the normal slices with each caption channel raised by 127 and capped at
// 255, so 100,128,129 becomes 227,255,255; clicks then neither press nor fire Action, and Enable
// restores the caption colour.
TEST_F(PlasticButton, DisabledButtonIgnoresClicksAndGreysItsCaption)
{
    struct Case {
        fw::Color text, disabled;
    } const cases[] = {
        {fw::RGB(0, 0, 0), fw::RGB(127, 127, 127)},
        {fw::RGB(100, 128, 129), fw::RGB(227, 255, 255)}, // sums above 255 stay at 255
        {fw::RGB(200, 10, 60), fw::RGB(255, 137, 187)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(str(c.text));
        PlasticButtonClass& b = open([&](PlasticButtonClass& b) {
            b.Caption = "HH";
            b.Bold = true;
            b.TextSize = 16;
            b.TextColor = c.text;
        });
        EXPECT_EQ(str(ink(backdrop(), kMiddle)), str(c.text));
        b.Disable();
        EXPECT_FALSE(b.Enabled());
        EXPECT_EQ(str(pixel(backdrop(), 2, 2)), str(kLeft)) << "over the normal slices";
        EXPECT_EQ(str(ink(backdrop(), kMiddle)), str(c.disabled));

        QTest::mouseClick(widget(), Qt::LeftButton, {}, QPoint(50, 12));
        EXPECT_EQ(m_actions, 0);
        EXPECT_FALSE(pressedLook());

        b.Enable();
        EXPECT_EQ(str(ink(backdrop(), kMiddle)), str(c.text));
        QTest::mouseClick(widget(), Qt::LeftButton, {}, QPoint(50, 12));
        EXPECT_EQ(m_actions, 1);
        delete m_window;
        m_window = nullptr;
        m_actions = 0;
    }
}

// With a press held, setEnabled and setWidth leave the Backdrop picture as it was until the next
// paint; grab forces that paint, which builds a 130-wide picture in the normal look with the right
// cap from 130-11 = 119 on, and the caption colour follows the framework's Enabled.
TEST_F(PlasticButton, NewWidthResetsTheLookAtTheNextPaint)
{
    for (bool enabled : {true, false}) {
        SCOPED_TRACE(enabled ? "enabled" : "disabled");
        PlasticButtonClass& b = open([](PlasticButtonClass& b) {
            b.Caption = "HH";
            b.Bold = true;
            b.TextSize = 16;
        });
        QTest::mousePress(widget(), Qt::LeftButton, {}, QPoint(50, 12));
        ASSERT_TRUE(pressedLook());
        // the framework's Enabled alone changes neither the look nor the picture
        const fw::PicturePtr before = b.Backdrop();
        b.setEnabled(enabled);
        b.setWidth(130);
        EXPECT_EQ(b.Backdrop(), before);
        widget()->grab();
        EXPECT_EQ(backdrop().width(), 130);
        EXPECT_FALSE(pressedLook());
        EXPECT_EQ(str(pixel(backdrop(), 119, 2)), str(kRight)) << "right cap moved with the width";
        EXPECT_EQ(str(ink(backdrop(), kMiddle)), str(enabled ? fw::RGB(0, 0, 0) : fw::RGB(127, 127, 127)));
        // The release after the reset raises no Action, because the reset dropped the press.
        QTest::mouseRelease(widget(), Qt::LeftButton, {}, QPoint(200, 12));
        EXPECT_EQ(m_actions, 0);
        delete m_window;
        m_window = nullptr;
    }
}

// Open runs before any picture exists and the caption it sets is in the first picture; the height
// is forced to 25 although the design asked for 40, and the design-time disable greys the caption.
TEST_F(PlasticButton, OpenEventComesFirstAndTheHeightIsForced)
{
    std::vector<std::string> seen;
    PlasticButtonClass& b = open([&](PlasticButtonClass& d) {
        d.setHeight(40);
        d.setEnabled(false);
        d.Open = [&d, &seen] {
            seen.push_back(d.Backdrop() ? "picture" : "no picture");
            d.Caption = "HH";
            d.Bold = true;
            d.TextSize = 16;
        };
    });
    EXPECT_EQ(seen, std::vector<std::string>{"no picture"});
    EXPECT_EQ(b.Height(), 25);
    EXPECT_EQ(backdrop().height(), 25);
    EXPECT_EQ(str(ink(backdrop(), kMiddle)), str(fw::RGB(127, 127, 127))) << "disabled at design";
}

// A caption set while pressed keeps the pressed look and is drawn on the pressed middle; Press
// raises Action once and returns to the normal look, so the later release adds nothing.
TEST_F(PlasticButton, PressAndCaptionFromCode)
{
    PlasticButtonClass& b = open();
    QTest::mousePress(widget(), Qt::LeftButton, {}, QPoint(50, 12));
    b.setCaption("HH");
    EXPECT_TRUE(pressedLook()) << "a new caption keeps the look";
    EXPECT_NE(str(ink(backdrop(), kMiddlePress)), str(kMiddlePress));
    b.Press();
    EXPECT_EQ(m_actions, 1);
    EXPECT_FALSE(pressedLook());
    QTest::mouseRelease(widget(), Qt::LeftButton, {}, QPoint(200, 12));
    EXPECT_EQ(m_actions, 1);
}

// The main window's six buttons with the bundle's slices.
class MainwinButtons : public ProgramFixture { };

// Starts the whole program with French settings and checks the main window's six buttons: rows on
// page 0 carry French captions and those on page 1 English ones, all at top 542 and height 25,
// with the bundle's left and right slices at the picture's edges.
TEST_F(MainwinButtons, SixButtonsCarryTheirDesign)
{
    writeSettings({.launchCheck = "update", .language = "French"});
    startProgram();
    struct Row {
        PlasticButtonClass* button;
        int left, width, page;
        const char* caption;
    };
    class Mainwin* w = Mainwin();
    const Row rows[] = {
        {w->ShowWebsiteBTN1.get(), 212, 160, 0, "Site du developpeur"},
        {w->ShowCaptureBTN1.get(), 551, 115, 0, "Capture d'écran"},
        {w->DownloadBTN1.get(), 682, 111, 0, "Télécharger"},
        {w->ShowWebsiteBTN2.get(), 212, 160, 1, "Developer's website"},
        {w->ShowCaptureBTN2.get(), 551, 115, 1, "Screenshot"},
        {w->DownloadBTN2.get(), 682, 111, 1, "Download"},
    };
    const QImage left = PBButtonLeft()->image();
    const QImage right = PBButtonRight()->image();
    for (const Row& r : rows) {
        SCOPED_TRACE(r.caption);
        PlasticButtonClass& b = *r.button;
        EXPECT_EQ(b.Left(), r.left);
        EXPECT_EQ(b.Top(), 542);
        EXPECT_EQ(b.Width(), r.width);
        EXPECT_EQ(b.Height(), 25);
        EXPECT_EQ(b.Caption, r.caption);
        EXPECT_EQ(b.TextFont, "SmallSystem");
        EXPECT_EQ(b.TextSize, 11);
        EXPECT_FALSE(b.Bold || b.Italic || b.Underline);
        EXPECT_EQ(b.TextColor, fw::RGB(0, 0, 0));
        EXPECT_TRUE(b.Enabled());
        ASSERT_TRUE(b.Backdrop());
        const QImage& pic = b.Backdrop()->image();
        ASSERT_EQ(pic.width(), r.width);
        EXPECT_EQ(pic.pixel(3, 3), left.pixel(3, 3));
        // The right cap starts 11 pixels before the width, so column width-11+7 of the picture is
        // column 7 of the right slice.
        EXPECT_EQ(pic.pixel(r.width - 11 + 7, 20), right.pixel(7, 20));
    }
}
