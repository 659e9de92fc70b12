/*
 * Gives a window OS content borders at its top and bottom through Carbon calls looked up at run
 * time. A click on either band drags the window. Activate and minimize state is stored in flags
 * before the matching subclass event is raised. SetBorder and SetBorderResult apply the border
 * through SetWindowBorder and record the thicknesses only when it succeeds, so the stored pair is
 * the last one applied.
 */
#include "components/BorderWindow.h"

#include "carbon/Carbon.h"

#include "framework/Declares.h"
#include "framework/Mouse.h"

#include <algorithm>
#include <cstring>

namespace {

const char* const kCarbon = "carbon";
constexpr carbon::UInt32 kRoundBottomBarCorners = 1u << 12;

// Adds through unsigned arithmetic, so INT32_MAX wraps to INT32_MIN instead of overflowing a
// signed int.
int32_t plusOne(int32_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v) + 1u); }

} // namespace

namespace BorderWindowSupport {

std::string HIContentBorderMetrics::StringValue(bool littleEndian) const
{
    const float fields[4] = {top, left, bottom, right};
    static_assert(sizeof(fields) == 16);
    std::string bytes(sizeof(fields), '\0');
    std::memcpy(bytes.data(), fields, sizeof(fields));
    // The bytes are first copied in host order. Passing false reverses each field's four bytes,
    // which turns a little-endian host's layout into big-endian.
    if (!littleEndian) {
        for (std::size_t at = 0; at < bytes.size(); at += 4)
            std::reverse(bytes.begin() + at, bytes.begin() + at + 4);
    }
    return bytes;
}

} // namespace BorderWindowSupport

void BorderWindow::Event_Deactivate()
{
    bIsFront = false;
    DeactivateEvent();
}

void BorderWindow::Event_Activate()
{
    bIsFront = true;
    ActivateEvent();
}

void BorderWindow::Event_Restore()
{
    bWindowCollapsed = false;
    RestoreEvent();
}

void BorderWindow::Event_Minimize()
{
    bWindowCollapsed = true;
    MinimizeEvent();
}

bool BorderWindow::Event_MouseDown(int x, int y)
{
    // the bands move the window, as its title bar does
    if (y < iTopBorder || static_cast<int64_t>(y) > static_cast<int64_t>(Height()) - iBottomBorder) {
        // Example: with a Height of 400 and a bottom of 30, any y greater than 370 drags, as does
        // any y above the top band. The 64-bit compare keeps Height - bottom from overflowing. The
        // click is then reported as unhandled.
        StartDrag(this);
        return false;
    }
    return MouseDownEvent(x, y);
}

void BorderWindow::SetBorder(int32_t top, int32_t bottom)
{
    // The fields are stored only after SetWindowBorder, which compares the new top with the stored
    // one. Storing first would skip its extra pass.
    if (SetWindowBorder(top, bottom)) {
        iTopBorder = top;
        iBottomBorder = bottom;
    }
}

bool BorderWindow::SetBorderResult(int32_t top, int32_t bottom)
{
    const bool applied = SetWindowBorder(top, bottom);
    if (applied) {
        iTopBorder = top;
        iBottomBorder = bottom;
    }
    return applied;
}

BorderWindowSupport::HIContentBorderMetrics BorderWindow::GetWindowBorder()
{
    BorderWindowSupport::HIContentBorderMetrics result;
    // Zero metrics are returned when the OS lacks the call.
    if (fw::System::IsFunctionAvailable("HIWindowGetContentBorderThickness", kCarbon)) {
        const carbon::HIContentBorderMetrics m =
            CARBON_SOFT(kCarbon, HIWindowGetContentBorderThickness)(carbon::windowRefOf(this));
        result.top = m.top;
        result.left = m.left;
        result.bottom = m.bottom;
        result.right = m.right;
    }
    return result;
}

bool BorderWindow::SetWindowBorder(int32_t top, int32_t bottom)
{
    // before content borders existed nothing is changed at all
    if (!fw::System::IsFunctionAvailable("HIWindowSetContentBorderThickness", kCarbon))
        return false;
    carbon::HIContentBorderMetrics metrics{0, 0, 0, 0};
    // Sets the round-bottom-bar-corners attribute before any thickness is applied. The second
    // argument is the set mask and the third the clear mask.
    CARBON_SOFT(kCarbon, ChangeWindowAttributes)(carbon::windowRefOf(this), kRoundBottomBarCorners, 0);
    if (top != iTopBorder) {
        // a changed top passes through a bottom one pixel thicker, so the whole border is redone
        metrics = {static_cast<float>(top), 0, static_cast<float>(plusOne(bottom)), 0};
        CARBON_SOFT(kCarbon, HIWindowSetContentBorderThickness)(carbon::windowRefOf(this), &metrics);
    }
    // The final pass applies the requested thicknesses; left and right stay 0.
    metrics = {static_cast<float>(top), 0, static_cast<float>(bottom), 0};
    CARBON_SOFT(kCarbon, HIWindowSetContentBorderThickness)(carbon::windowRefOf(this), &metrics);
    return true;
}

void BorderWindow::StartDrag(fw::Window* w)
{
    // where the mouse is now, as the OS's point: vertical first, 16 bits each
    const carbon::Point start{static_cast<carbon::SInt16>(fw::System::MouseY()),
                              static_cast<carbon::SInt16>(fw::System::MouseX())};
    // A Carbon Point lists vertical before horizontal, hence y before x. Coordinates outside the
    // 16-bit range do not survive the cast.
    carbon::DragWindow(carbon::windowRefOf(w), start, nullptr);
}
