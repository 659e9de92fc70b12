#include "framework/PictureView.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPainter>

#include <algorithm>

namespace fw {

namespace {

// Assistive tools see a picture, not an empty pane.
QAccessibleInterface* pictureAccessible(const QString& className, QObject* object)
{
    auto* view = qobject_cast<PictureView*>(object);
    if (view && className == QLatin1String(PictureView::staticMetaObject.className()))
        return new QAccessibleWidget(view, QAccessible::Graphic);
    return nullptr;
}

} // namespace

PictureView::PictureView(QWidget* parent)
    : QWidget(parent)
{
    static const bool accessible = (QAccessible::installFactory(pictureAccessible), true);
    (void)accessible;
    setFocusPolicy(Qt::NoFocus);
}

PictureView::~PictureView() = default;

QSize PictureView::fitted(QSize size, QSize within) { return fittedPicture(size, within); }

QRect PictureView::pictureRect() const
{
    if (m_image.isNull())
        return {};
    // while a new size decodes, the picture decoded for the old one is drawn to fit
    const QSize drawn = fitted(m_image.size(), size());
    return {QPoint((width() - drawn.width()) / 2, (height() - drawn.height()) / 2), drawn};
}

void PictureView::showPicture(QByteArray bytes, int64_t maxPixels, std::function<void(bool)> done)
{
    clear();
    m_bytes = std::move(bytes);
    m_maxPixels = maxPixels;
    decode(std::move(done));
}

void PictureView::clear()
{
    // what a decode under way delivers is dropped
    ++m_generation;
    m_decode.reset();
    m_bytes.clear();
    m_fullSize = QSize();
    if (!m_image.isNull()) {
        m_image = QImage();
        update();
    }
}

void PictureView::decode(std::function<void(bool)> done)
{
    const int generation = ++m_generation;
    m_decode = std::make_unique<PictureDecode>(
        m_bytes, m_maxPixels, size(), this, [this, generation, done = std::move(done)](const DecodedPicture& result) {
            decoded(generation, done, result);
        });
}

void PictureView::decoded(int generation, const std::function<void(bool)>& done, const DecodedPicture& result)
{
    if (generation != m_generation || !m_decode)
        return;
    // what done does may replace the decode, and this call with it
    const std::function<void(bool)> then = done;
    m_decode.reset();
    if (result.image.isNull()) {
        // a picture that decoded once keeps what it showed if a new size does not decode
        if (then) {
            clear();
            then(false);
        }
        return;
    }
    m_fullSize = result.fullSize;
    m_image = result.image;
    update();
    if (then)
        then(true);
    // the view changed size while it decoded (unless what done did replaced the picture)
    if (generation == m_generation && !m_bytes.isEmpty() && fitted(m_fullSize, size()) != m_image.size())
        decode(nullptr);
}

void PictureView::paintEvent(QPaintEvent*)
{
    if (m_image.isNull())
        return;
    QPainter painter(this);
    const QRect at = pictureRect();
    if (at.size() != m_image.size())
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(at, m_image);
}

void PictureView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // a decode under way sees the new size when it ends
    if (m_bytes.isEmpty() || !m_fullSize.isValid() || m_decode)
        return;
    if (fitted(m_fullSize, size()) != m_image.size())
        decode(nullptr);
}

} // namespace fw
