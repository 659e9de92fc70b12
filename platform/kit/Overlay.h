#pragma once

#include "framework/Picture.h"

#include <memory>

class QImage;
class QWidget;

namespace fw {
class Window;
}

// Window snapshots and overlay windows of the plug-in kit, over the framework stand-in.
namespace kit {

// The window's content as it looks now; nil when the window is closed or not shown.
fw::PicturePtr ScreenshotWindowMBS(fw::Window& window);
// The window's content drawn afresh into an image of its size; null when it cannot be made.
QImage renderContent(fw::Window& window);

// An immutable image, the snapshot ready to draw.
class CGImageMBS {
public:
    explicit CGImageMBS(const QImage& image);
    ~CGImageMBS();
    int Width() const;
    int Height() const;

    // Stand-in internals.
    const QImage& image() const;

private:
    std::unique_ptr<QImage> m_image;
};
using CGImagePtr = std::shared_ptr<CGImageMBS>;

// The picture under the mask (black opaque, white transparent, as the framework's masks);
// no mask leaves it opaque. Nil when there is no picture.
CGImagePtr CGCreateImageMBS(const fw::PicturePtr& pic, const fw::PicturePtr& mask);

struct CGRectMBS {
    float left = 0;
    float top = 0;
    float width = 0;
    float height = 0;
};
CGRectMBS CGMakeRectMBS(float left, float top, float width, float height);

class OverlayWindowMBS;

// Draws into an overlay's surface; Flush brings it to the screen. Outlives its overlay harmlessly.
class CGContextMBS {
public:
    struct Surface;
    explicit CGContextMBS(std::weak_ptr<Surface> surface);
    // The rectangle is in the overlay's coordinates, origin at its top left.
    void DrawPicture(const CGImagePtr& image, const CGRectMBS& rect);
    void Flush();

private:
    std::weak_ptr<Surface> m_surface;
};
using CGContextPtr = std::shared_ptr<CGContextMBS>;

// A frameless window over the given global area, drawn through its context. It lies over the
// content of the framework window under that area (as a child, so it works where top-level windows
// cannot be placed, as on Wayland), or else is a top-level tool window of its own. It stays on the
// screen for as long as this object lives.
class OverlayWindowMBS {
public:
    OverlayWindowMBS();
    virtual ~OverlayWindowMBS();
    OverlayWindowMBS(const OverlayWindowMBS&) = delete;
    OverlayWindowMBS& operator=(const OverlayWindowMBS&) = delete;

    // 0 on success; any other value when no window can be made.
    int Create(int left, int top, int width, int height);
    bool IgnoreClicks() const { return m_ignoreClicks; }
    void setIgnoreClicks(bool ignore);
    void Show();
    // Nil before Create.
    CGContextPtr Context();
    // Opacity from 0 (invisible) to 1 (fully shown, the default).
    float Transparency() const { return m_transparency; }
    void setTransparency(float opacity);

    // Stand-in internals: the widget on the screen, null before Create or once its window is gone.
    QWidget* widget() const;
    bool isChild() const;

private:
    void applyFlags();
    void applyTransparency();

    std::shared_ptr<CGContextMBS::Surface> m_surface;
    bool m_ignoreClicks = false;
    float m_transparency = 1.0f;
};

} // namespace kit
