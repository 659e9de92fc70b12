/*
 * Renders window content into images and shows drawn pixels in overlay windows. CGCreateImageMBS
 * applies an optional mask to a picture, and a CGContextMBS paints images into an overlay's pixel
 * buffer; Flush then asks for a repaint. Create looks for the on-screen framework window whose
 * content area matches the requested global rectangle and puts a child OverlayWidget over its
 * content, or else makes a top-level tool window. The overlay owns the Surface that its contexts
 * hold weakly, so contexts left over after the overlay is destroyed or recreated draw nothing.
 */
#include "kit/Overlay.h"

#include "framework/Application.h"
#include "framework/Window.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QImage>
#include <QMainWindow>
#include <QPainter>
#include <QPointer>
#include <QWidget>

#include <algorithm>

namespace kit {

namespace {

// The parameter error the kit answers when it cannot make the window.
constexpr int kCannotCreate = -50;

// The overlay on the screen: shows its pixels and nothing else, follows the content it covers.
class OverlayWidget : public QWidget {
public:
    OverlayWidget(QWidget* parent, QWidget* content, QPoint offset, QSize size)
        : QWidget(parent)
        , m_content(content)
        , m_offset(offset)
        , m_pixels(size, QImage::Format_ARGB32_Premultiplied)
    {
        setObjectName(QStringLiteral("kitOverlayWindow"));
        setFocusPolicy(Qt::NoFocus);
        setAttribute(Qt::WA_ShowWithoutActivating);
        m_pixels.fill(Qt::transparent);
        resize(size);
        if (m_content)
            m_content->installEventFilter(this);
        // Places the widget at once: with the content at (0, 30) in the frame and an offset of
        // (10, 20), the widget goes to (10, 50).
        follow();
    }

    QImage& pixels() { return m_pixels; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.drawImage(0, 0, m_pixels);
    }
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (watched == m_content && (e->type() == QEvent::Move || e->type() == QEvent::Resize))
            follow();
        return false;
    }

private:
    // The content moves inside its window when a toolbar or menu bar comes or goes.
    void follow()
    {
        if (m_content && parentWidget())
            move(m_content->mapTo(parentWidget(), m_offset));
    }

    QPointer<QWidget> m_content;
    QPoint m_offset;
    QImage m_pixels;
};

// Front to back where the application keeps the order, newest first otherwise.
std::vector<fw::Window*> candidates()
{
    // The application's windows come first in its order, then the rest of allWindows from its end,
    // skipping duplicates; app [A, B] with allWindows [A, C, B, D] gives [A, B, D, C] before
    // off-screen windows are dropped.
    std::vector<fw::Window*> out;
    if (fw::Application* app = fw::Application::instance())
        out = app->windows();
    const auto& all = fw::Window::allWindows();
    for (auto it = all.rbegin(); it != all.rend(); ++it) {
        if (std::find(out.begin(), out.end(), *it) == out.end())
            out.push_back(*it);
    }
    out.erase(std::remove_if(out.begin(), out.end(), [](fw::Window* w) { return !w->isOnScreen(); }), out.end());
    return out;
}

// A window's content area in the framework's global coordinates, in which Left and Top are the
// content's origin. Where windows have no known position (Wayland) several may share an origin,
// so an area of the same size wins over one that merely holds the point.
fw::Window* windowUnder(int left, int top, int width, int height)
{
    const std::vector<fw::Window*> windows = candidates();
    for (fw::Window* w : windows) {
        // Exact match first: with windows of 400x300 and 800x600 both at (0, 0), a request of (0,
        // 0, 800, 600) takes the second even when the first comes earlier.
        if (w->Left() == left && w->Top() == top && w->Width() == width && w->Height() == height)
            return w;
    }
    for (fw::Window* w : windows) {
        if (QRect(w->Left(), w->Top(), w->Width(), w->Height()).contains(left, top))
            return w;
    }
    return nullptr;
}

} // namespace

struct CGContextMBS::Surface {
    QPointer<OverlayWidget> widget;
    // Chooses how flags and opacity are applied: a child takes attributes and a graphics effect, a
    // top-level widget takes window flags and window opacity.
    bool child = false;
};

fw::PicturePtr ScreenshotWindowMBS(fw::Window& window)
{
    if (!window.isOnScreen())
        return nullptr;
    const QImage image = renderContent(window);
    if (image.isNull())
        return nullptr;
    return std::make_shared<fw::Picture>(image);
}

QImage renderContent(fw::Window& window)
{
    QWidget* content = window.contentWidget();
    QImage image(content->size(), QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return image;
    // Filled with the palette colour first, so parts that no widget paints come out opaque instead
    // of transparent.
    image.fill(content->palette().window().color());
    content->render(&image, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
    return image;
}

CGImageMBS::CGImageMBS(const QImage& image)
    : m_image(std::make_unique<QImage>(image))
{ }

CGImageMBS::~CGImageMBS() = default;
int CGImageMBS::Width() const { return m_image->width(); }
int CGImageMBS::Height() const { return m_image->height(); }
const QImage& CGImageMBS::image() const { return *m_image; }

CGImagePtr CGCreateImageMBS(const fw::PicturePtr& pic, const fw::PicturePtr& mask)
{
    if (!pic)
        return nullptr;
    QImage out = pic->image().convertToFormat(QImage::Format_ARGB32);
    if (mask) {
        const QImage m = mask->image().convertToFormat(QImage::Format_Grayscale8).scaled(out.size());
        for (int y = 0; y < out.height(); ++y) {
            auto* px = reinterpret_cast<QRgb*>(out.scanLine(y));
            const uchar* g = m.constScanLine(y);
            // Alpha becomes (255 - gray) * alpha / 255 on the straight ARGB32 pixels: mask black
            // keeps alpha 255, white gives 0, and gray 128 over an opaque pixel gives 127.
            for (int x = 0; x < out.width(); ++x)
                px[x] = qRgba(qRed(px[x]), qGreen(px[x]), qBlue(px[x]), (255 - g[x]) * qAlpha(px[x]) / 255);
        }
    }
    return std::make_shared<CGImageMBS>(out.convertToFormat(QImage::Format_ARGB32_Premultiplied));
}

CGRectMBS CGMakeRectMBS(float left, float top, float width, float height)
{
    return CGRectMBS{left, top, width, height};
}

CGContextMBS::CGContextMBS(std::weak_ptr<Surface> surface)
    : m_surface(std::move(surface))
{ }

void CGContextMBS::DrawPicture(const CGImagePtr& image, const CGRectMBS& rect)
{
    const std::shared_ptr<Surface> s = m_surface.lock();
    // The lock fails once the overlay is destroyed or recreated, since Create replaces the shared
    // Surface; a deleted widget also turns the QPointer null.
    if (!s || !s->widget || !image)
        return;
    QPainter p(&s->widget->pixels());
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QRectF(rect.left, rect.top, rect.width, rect.height), image->image());
}

void CGContextMBS::Flush()
{
    if (const std::shared_ptr<Surface> s = m_surface.lock(); s && s->widget)
        s->widget->update();
}

OverlayWindowMBS::OverlayWindowMBS() = default;

OverlayWindowMBS::~OverlayWindowMBS()
{
    // A top-level widget has no parent to delete it; when the framework window has already deleted
    // a child widget, the pointer is null and delete does nothing.
    if (m_surface)
        delete m_surface->widget.data();
}

int OverlayWindowMBS::Create(int left, int top, int width, int height)
{
    // Rejected before the current widget is touched, so a failed Create keeps the overlay as it
    // was.
    if (width <= 0 || height <= 0)
        return kCannotCreate;
    if (m_surface)
        delete m_surface->widget.data();
    auto surface = std::make_shared<CGContextMBS::Surface>();
    const QSize size(width, height);
    if (fw::Window* w = windowUnder(left, top, width, height)) {
        surface->child = true;
        // The offset is measured from the window's content origin: a request at (110, 220) over a
        // window at (100, 200) gives (10, 20), which is kept as the content moves.
        surface->widget =
            new OverlayWidget(w->frameWidget(), w->contentWidget(), QPoint(left - w->Left(), top - w->Top()), size);
    } else {
        surface->widget = new OverlayWidget(nullptr, nullptr, QPoint(), size);
        surface->widget->setAttribute(Qt::WA_TranslucentBackground);
        surface->widget->move(left, top);
    }
    surface->widget->hide();
    m_surface = std::move(surface);
    // Only after m_surface is set, because both read the widget and its kind from it.
    applyFlags();
    applyTransparency();
    return 0;
}

void OverlayWindowMBS::setIgnoreClicks(bool ignore)
{
    m_ignoreClicks = ignore;
    applyFlags();
}

void OverlayWindowMBS::applyFlags()
{
    QWidget* w = widget();
    if (!w)
        return;
    if (m_surface->child) {
        // Window flags on a child would make it a window of its own, so a child only toggles mouse
        // transparency.
        w->setAttribute(Qt::WA_TransparentForMouseEvents, m_ignoreClicks);
        return;
    }
    Qt::WindowFlags flags = Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
        Qt::WindowDoesNotAcceptFocus | Qt::NoDropShadowWindowHint;
    if (m_ignoreClicks)
        flags |= Qt::WindowTransparentForInput;
    const bool visible = w->isVisible();
    w->setWindowFlags(flags); // hides a shown window
    if (visible)
        w->show();
}

void OverlayWindowMBS::Show()
{
    if (QWidget* w = widget()) {
        w->show();
        w->raise();
    }
}

CGContextPtr OverlayWindowMBS::Context()
{
    if (!m_surface)
        return nullptr;
    return std::make_shared<CGContextMBS>(m_surface);
}

void OverlayWindowMBS::setTransparency(float opacity)
{
    // Stored even before Create, which applies it: 1.5 becomes 1, and -0.2 becomes 0.
    m_transparency = std::clamp(opacity, 0.0f, 1.0f);
    applyTransparency();
}

void OverlayWindowMBS::applyTransparency()
{
    QWidget* w = widget();
    if (!w)
        return;
    if (!m_surface->child) {
        w->setWindowOpacity(m_transparency);
        return;
    }
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(w->graphicsEffect());
    // A child cannot take window opacity; one effect is made, owned by the widget, and reused on
    // later calls.
    if (!effect) {
        effect = new QGraphicsOpacityEffect(w);
        w->setGraphicsEffect(effect);
    }
    effect->setOpacity(m_transparency);
}

QWidget* OverlayWindowMBS::widget() const { return m_surface ? m_surface->widget.data() : nullptr; }
bool OverlayWindowMBS::isChild() const { return m_surface && m_surface->child; }

} // namespace kit
