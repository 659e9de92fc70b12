#include "kit/Transparency.h"

#include "framework/Window.h"

#include <QEvent>
#include <QImage>
#include <QMainWindow>
#include <QPainter>
#include <QPointer>
#include <QWidget>

#include <algorithm>

namespace kit {

namespace {

QRectF toQt(const CGRectMBS& r) { return QRectF(r.left, r.top, r.width, r.height); }

} // namespace

class LayerWidget;

struct CGWindowContextMBS::Layer {
    LayerWidget* widget = nullptr;
};

// The layer that shows a window's context over its content. It owns the layer's state; the
// contexts only hold it weakly, so one that outlives the window draws nowhere.
class LayerWidget : public QWidget {
public:
    explicit LayerWidget(QWidget* content)
        : QWidget(content)
        , m_content(content)
    {
        setObjectName(QStringLiteral("kitWindowContext"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        setGeometry(content->rect());
        content->installEventFilter(this);
        layer = std::make_shared<CGWindowContextMBS::Layer>();
        layer->widget = this;
        show();
    }
    ~LayerWidget() override { layer->widget = nullptr; }

    // The buffer at the content's size; a new size starts from a clear one.
    QImage& buffer();
    void publish();

    std::shared_ptr<CGWindowContextMBS::Layer> layer;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.drawImage(0, 0, m_shown);
    }
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (watched == m_content && e->type() == QEvent::Resize)
            setGeometry(m_content->rect());
        return false;
    }

private:
    QPointer<QWidget> m_content;
    QImage m_buffer;
    QImage m_shown;
};

QImage& LayerWidget::buffer()
{
    const QSize size = m_content ? m_content->size() : this->size();
    if (m_buffer.size() != size) {
        m_buffer = QImage(size, QImage::Format_ARGB32_Premultiplied);
        m_buffer.fill(Qt::transparent);
    }
    return m_buffer;
}

void LayerWidget::publish()
{
    raise();
    // A flush from inside the window's own paint asks for another paint; that one
    // brings the same pixels and so ends the round.
    if (m_shown == m_buffer)
        return;
    m_shown = m_buffer;
    update();
}

bool MakeTransparentMBS(fw::Window& window)
{
    if (window.isClosed())
        return false;
    QMainWindow* frame = window.frameWidget();
    const bool wasVisible = frame->isVisible();
    frame->setAttribute(Qt::WA_TranslucentBackground);
    frame->setAttribute(Qt::WA_NoSystemBackground);
    // a transparent window takes no focus from the one the user works in
    frame->setAttribute(Qt::WA_ShowWithoutActivating);
    frame->setWindowFlags(frame->windowFlags() | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint);
    window.contentWidget()->setAutoFillBackground(false);
    if (wasVisible)
        frame->show(); // new flags hide a shown window
    return true;
}

CGWindowContextMBS::CGWindowContextMBS(std::weak_ptr<Layer> layer)
    : m_layer(std::move(layer))
{ }

void CGWindowContextMBS::SetRGBFillColor(float red, float green, float blue, float alpha)
{
    m_fill[0] = std::clamp(red, 0.0f, 1.0f);
    m_fill[1] = std::clamp(green, 0.0f, 1.0f);
    m_fill[2] = std::clamp(blue, 0.0f, 1.0f);
    m_fill[3] = std::clamp(alpha, 0.0f, 1.0f);
}

void CGWindowContextMBS::ClearRect(const CGRectMBS& rect)
{
    const std::shared_ptr<Layer> l = m_layer.lock();
    if (!l || !l->widget)
        return;
    QPainter p(&l->widget->buffer());
    p.setCompositionMode(QPainter::CompositionMode_Clear);
    p.fillRect(toQt(rect), Qt::transparent);
}

void CGWindowContextMBS::FillRect(const CGRectMBS& rect)
{
    const std::shared_ptr<Layer> l = m_layer.lock();
    if (!l || !l->widget)
        return;
    QPainter p(&l->widget->buffer());
    p.fillRect(toQt(rect), QColor::fromRgbF(m_fill[0], m_fill[1], m_fill[2], m_fill[3]));
}

void CGWindowContextMBS::DrawPicture(const CGImagePtr& image, const CGRectMBS& rect)
{
    const std::shared_ptr<Layer> l = m_layer.lock();
    if (!l || !l->widget || !image)
        return;
    QPainter p(&l->widget->buffer());
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(toQt(rect), image->image());
}

void CGWindowContextMBS::Flush()
{
    if (const std::shared_ptr<Layer> l = m_layer.lock(); l && l->widget)
        l->widget->publish();
}

CGWindowContextPtr WindowCGContextMBS(fw::Window& window)
{
    if (window.isClosed())
        return nullptr;
    QWidget* content = window.contentWidget();
    auto* layer = content->findChild<LayerWidget*>(QStringLiteral("kitWindowContext"), Qt::FindDirectChildrenOnly);
    if (!layer)
        layer = new LayerWidget(content);
    return std::make_shared<CGWindowContextMBS>(layer->layer);
}

} // namespace kit
