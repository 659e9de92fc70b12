#pragma once

#include "kit/Overlay.h"
#include "kit/Transition.h"

#include <memory>
#include <vector>

namespace fw {
class Window;
}

// Window transparency, a window's Core Graphics context and the window-server
// transitions of the plug-in kit, over the framework stand-in.
namespace kit {

// Takes the window's frame and background away: only what is drawn through its
// context shows. False when the window is closed.
bool MakeTransparentMBS(fw::Window& window);

// The Core Graphics context of a window: a layer over the window's whole content, above
// its controls. Drawing goes to the layer's buffer and shows at Flush. Rectangles are in
// the content's coordinates, origin at its top left. Outlives its window harmlessly.
class CGWindowContextMBS {
public:
    struct Layer;
    explicit CGWindowContextMBS(std::weak_ptr<Layer> layer);

    // Components from 0 to 1; opaque black until set.
    void SetRGBFillColor(float red, float green, float blue, float alpha);
    // Makes the rectangle fully transparent.
    void ClearRect(const CGRectMBS& rect);
    void FillRect(const CGRectMBS& rect);
    void DrawPicture(const CGImagePtr& image, const CGRectMBS& rect);
    void Flush();

private:
    std::weak_ptr<Layer> m_layer;
    float m_fill[4] = {0, 0, 0, 1};
};
using CGWindowContextPtr = std::shared_ptr<CGWindowContextMBS>;

// The window's context; nil when the window is closed. Every call gives a context with its
// own fill colour over the same layer.
CGWindowContextPtr WindowCGContextMBS(fw::Window& window);

// The window-server transitions are in kit/Transition.h.

} // namespace kit
