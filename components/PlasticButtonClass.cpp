#include "components/PlasticButtonClass.h"

#include <algorithm>

namespace {

constexpr int32_t kNormal = 0;
constexpr int32_t kPressed = 1;
constexpr int32_t kDisabled = 2;

constexpr int kCapWidth = 11;
constexpr int kMiddleSourceWidth = 5;
constexpr int kSliceHeight = 25;
constexpr int kButtonHeight = 25;

PlasticButtonClass::Slices& slices()
{
    static PlasticButtonClass::Slices table;
    return table;
}

fw::PicturePtr get(const std::function<fw::PicturePtr()>& accessor) { return accessor ? accessor() : nullptr; }

void drawCap(fw::Graphics& g, const fw::PicturePtr& pic, int x)
{
    if (pic)
        g.DrawPicture(pic, x, 0);
}

void drawMiddle(fw::Graphics& g, const fw::PicturePtr& pic, int width)
{
    // a button narrower than its two caps has no middle
    if (pic && width > 0)
        g.DrawPicture(pic, kCapWidth, 0, width, kSliceHeight, 0, 0, kMiddleSourceWidth, kSliceHeight);
}

// The disabled caption is the normal one lightened; channels stay within 0..255.
fw::Color lightened(const fw::Color& c)
{
    return fw::RGB(std::min(c.r + 127, 255), std::min(c.g + 127, 255), std::min(c.b + 127, 255));
}

} // namespace

PlasticButtonClass::PlasticButtonClass(fw::Window* owner)
    : fw::Canvas(owner)
{
    setAcceptFocus(true);
}

void PlasticButtonClass::setSlices(const Slices& table) { slices() = table; }

void PlasticButtonClass::Press()
{
    mode = kNormal;
    DrawButton();
    if (Action)
        Action();
}

void PlasticButtonClass::Enable()
{
    if (Enabled())
        return;
    setEnabled(true);
    mode = kNormal;
    DrawButton();
}

void PlasticButtonClass::Disable()
{
    if (!Enabled())
        return;
    setEnabled(false);
    mode = kDisabled;
    DrawButton();
}

void PlasticButtonClass::setCaption(const fw::String& s)
{
    Caption = s;
    DrawButton();
}

bool PlasticButtonClass::isInside(int32_t x, int32_t y) const
{
    // both far edges count as inside
    return x >= 0 && x <= Width() && y >= 0 && y <= Height();
}

int32_t PlasticButtonClass::modeFromEnabled() const { return Enabled() ? kNormal : kDisabled; }

void PlasticButtonClass::DrawButton()
{
    fw::PicturePtr pic = fw::NewPicture(Width(), Height());
    if (!pic)
        return; // the old backdrop stays

    fw::Graphics& g = pic->graphics();
    fw::Graphics& m = pic->Mask()->graphics();
    const Slices& s = slices();
    if (mode == kNormal || mode == kDisabled || mode == kPressed) {
        const bool pressed = mode == kPressed;
        const int middleWidth = Width() - 2 * kCapWidth;
        const int rightX = Width() - kCapWidth;
        drawCap(g, get(pressed ? s.LeftPress : s.Left), 0);
        drawCap(m, get(s.LeftMask), 0);
        drawMiddle(g, get(pressed ? s.MiddlePress : s.Middle), middleWidth);
        drawMiddle(m, get(s.MiddleMask), middleWidth);
        drawCap(g, get(pressed ? s.RightPress : s.Right), rightX);
        drawCap(m, get(s.RightMask), rightX);
        g.ForeColor = mode == kDisabled ? lightened(TextColor) : TextColor;
    }

    g.TextFont = TextFont;
    g.TextSize = TextSize;
    g.Bold = Bold;
    g.Italic = Italic;
    g.Underline = Underline;
    const double x = (Width() - g.StringWidth(Caption)) / 2.0;
    const double y = (Height() - g.TextHeight()) / 2.0 + g.TextAscent();
    // on the picture only: the mask stays as the slices made it
    g.DrawString(Caption, fw::toInt32(x), fw::toInt32(y));

    setAccessibleName(Caption);
    setBackdrop(pic);
}

void PlasticButtonClass::raiseOpen()
{
    // the user's Open first, so that it can still set the caption and style
    fw::Canvas::raiseOpen();
    setHeight(kButtonHeight);
    lastWidth = Width();
    mode = modeFromEnabled();
    DrawButton();
}

void PlasticButtonClass::Event_Paint(fw::Graphics&)
{
    // the canvas shows the backdrop; only a new width needs a new one
    if (Width() == lastWidth)
        return;
    mode = modeFromEnabled();
    DrawButton();
    lastWidth = Width();
}

bool PlasticButtonClass::Event_MouseDown(int, int)
{
    mode = kPressed;
    DrawButton();
    return true; // the drag and the release of this press come here
}

void PlasticButtonClass::Event_MouseDrag(int x, int y)
{
    mode = isInside(x, y) ? kPressed : kNormal;
    DrawButton();
}

void PlasticButtonClass::Event_MouseUp(int x, int y)
{
    if (isInside(x, y))
        Press();
}

bool PlasticButtonClass::Event_KeyDown(const fw::String& key)
{
    if (key != " " && key != "\r")
        return false;
    if (Enabled())
        Press();
    return true;
}

void PlasticButtonClass::Event_GotFocus() { }

void PlasticButtonClass::Event_LostFocus() { }
