#include "components/carbonDeclares.h"

#include "carbon/Carbon.h"

#include "framework/Declares.h"
#include "framework/Text.h"
#include "framework/Window.h"

namespace carbonDeclares {

namespace {

// Int32 arithmetic as the framework does it: wrapping, never undefined.
int32_t plus(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b)); }
int32_t minus(int32_t a, int32_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

// v + d / 2 in double precision, back to Int32.
int32_t plusHalf(int32_t v, int32_t d) { return fw::toInt32(static_cast<double>(v) + static_cast<double>(d) / 2.0); }
int32_t minusHalf(int32_t v, int32_t d) { return fw::toInt32(static_cast<double>(v) - static_cast<double>(d) / 2.0); }

// The rectangle keeps the low 16 bits of what is written into it.
carbon::SInt16 low16(int32_t v) { return static_cast<carbon::SInt16>(v); }

} // namespace

void SmoothResize(fw::Window* w, int32_t newWidth, int32_t newHeight, int32_t anchor)
{
    if (!w)
        throw fw::NilObjectException();

    carbon::Rect r{0, 0, 0, 0};
    carbon::GetWindowBounds(carbon::windowRefOf(w), carbon::kWindowStructureRgn, &r);
    int32_t T = w->Top();
    int32_t L = w->Left();
    const int32_t dW = minus(newWidth, w->Width());
    const int32_t dH = minus(newHeight, w->Height());

    switch (anchor) {
    case 0: // top-left corner
        r.bottom = low16(plus(r.bottom, dH));
        r.right = low16(plus(r.right, dW));
        break;
    case 1: // top-right corner
        r.left = low16(minus(r.left, dW));
        r.bottom = low16(plus(r.bottom, dH));
        L = minus(L, dW);
        break;
    case 2: // bottom-left corner
        r.top = low16(minus(r.top, dH));
        r.right = low16(plus(r.right, dW));
        T = minus(T, dH);
        break;
    case 3: // bottom-right corner
        r.top = low16(minus(r.top, dH));
        r.left = low16(minus(r.left, dW));
        T = minus(T, dH);
        L = minus(L, dW);
        break;
    case 4: // middle of the top edge
        r.left = low16(minusHalf(r.left, dW));
        r.bottom = low16(plus(r.bottom, dH));
        r.right = low16(plusHalf(r.right, dW));
        L = minusHalf(L, dW);
        break;
    case 5: // middle of the left edge
        r.top = low16(minusHalf(r.top, dH));
        r.bottom = low16(plusHalf(r.bottom, dH));
        r.right = low16(plus(r.right, dW));
        T = minusHalf(T, dH);
        break;
    case 6: // middle of the bottom edge
        r.top = low16(minus(r.top, dH));
        r.left = low16(minusHalf(r.left, dW));
        r.right = low16(plusHalf(r.right, dW));
        T = minus(T, dH);
        L = minusHalf(L, dW);
        break;
    case 7: // middle of the right edge
        r.top = low16(minusHalf(r.top, dH));
        r.left = low16(minus(r.left, dW));
        r.bottom = low16(plusHalf(r.bottom, dH));
        T = minusHalf(T, dH);
        L = minus(L, dW);
        break;
    default:
        break;
    }

    carbon::TransitionWindow(carbon::windowRefOf(w), carbon::kWindowSlideTransitionEffect,
                             carbon::kWindowResizeTransitionAction, &r);

    w->setTop(T);
    w->setLeft(L);
    w->setWidth(newWidth);
    w->setHeight(newHeight);
    w->Refresh();
}

} // namespace carbonDeclares
