#pragma once

#include "framework/Text.h"

#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

class QImage;
class QPainter;
class QPaintDevice;

namespace fw {

struct Color {
    int r = 0, g = 0, b = 0;
    bool operator==(const Color& o) const { return r == o.r && g == o.g && b == o.b; }
};
inline Color RGB(int r, int g, int b) { return Color{r, g, b}; }

class Picture;
using PicturePtr = std::shared_ptr<Picture>;

// A drawing surface: a picture's pixels, a control while it paints, or a page of a print job.
class Graphics {
public:
    // Draws into a picture; each call opens its own painter.
    explicit Graphics(Picture* target);
    // Draws through a painter someone else owns (paint events, printing).
    Graphics(QPainter* painter, int width, int height);
    ~Graphics();
    Graphics(const Graphics&) = delete;
    Graphics& operator=(const Graphics&) = delete;

    int Width() const { return m_width; }
    int Height() const { return m_height; }

    Color ForeColor;
    String TextFont = "System";
    double TextSize = 0; // pixels; 0 = the default size
    bool Bold = false;
    bool Italic = false;
    bool Underline = false;
    int PenWidth = 1;

    // Whole picture at (x, y), or the source rectangle scaled into the destination.
    void DrawPicture(const PicturePtr& pic, int x, int y);
    void DrawPicture(const PicturePtr& pic, int x, int y, int destW, int destH, int srcX, int srcY, int srcW, int srcH);
    void DrawString(const String& text, int x, int baselineY);
    void DrawLine(int x1, int y1, int x2, int y2);
    void DrawRect(int x, int y, int w, int h);
    void FillRect(int x, int y, int w, int h);
    void FillOval(int x, int y, int w, int h);
    // Vertical gradient, top to bottom.
    void FillGradient(int x, int y, int w, int h, Color top, Color bottom);
    int StringWidth(const String& text);
    int TextAscent();
    int TextHeight();

    QPainter* painter();

private:
    void touched();
    class Session;
    Picture* m_target = nullptr;
    QPainter* m_external = nullptr;
    int m_width = 0;
    int m_height = 0;
};

// A picture with an optional mask of the same size: black in the mask is opaque,
// white transparent. Shared by reference; drawing into it is seen by every holder.
class Picture {
public:
    Picture(int width, int height);
    explicit Picture(const QImage& image);
    ~Picture();

    static PicturePtr Open(const String& nativePath); // null when not a readable picture

    int Width() const;
    int Height() const;
    // Creates a black (fully opaque) mask when asked to and none exists.
    PicturePtr Mask(bool create = true);
    bool HasMask() const { return m_mask != nullptr; }
    Graphics& graphics();
    Graphics* Graphics_() { return &graphics(); }

    // Stand-in internals: pixels as drawn, and with the mask applied as alpha.
    QImage& image();
    const QImage& composed();
    uint64_t generation() const;
    void touch() { ++m_generation; }

private:
    std::unique_ptr<QImage> m_image;
    std::unique_ptr<QImage> m_composed;
    uint64_t m_composedAt = ~0ull;
    PicturePtr m_mask;
    std::unique_ptr<Graphics> m_graphics;
    uint64_t m_generation = 0;
};

// A new white picture with 32-bit pixels; null when none can be made (no area, no memory).
PicturePtr NewPicture(int width, int height);

// Picture files decoded on worker threads, for pictures that will be shown soon: the decodes
// run while the caller goes on building its windows. The workers take the files in the order
// given; take(i) waits for a worker already on file i, and decodes it on the caller's thread
// when no worker has reached it yet, so asking early never costs more than decoding. With no
// worker every file decodes when it is taken.
class PictureDecodeQueue {
public:
    explicit PictureDecodeQueue(std::vector<String> nativePaths, int workers = 1);
    // The workers finish the file they are on and stop.
    ~PictureDecodeQueue();
    PictureDecodeQueue(const PictureDecodeQueue&) = delete;
    PictureDecodeQueue& operator=(const PictureDecodeQueue&) = delete;
    std::size_t size() const;
    // File i's picture, once: null when it is not a readable picture or was taken before.
    PicturePtr take(std::size_t i);

private:
    struct State;
    std::unique_ptr<State> m_state;
    std::vector<std::thread> m_workers;
};

} // namespace fw
