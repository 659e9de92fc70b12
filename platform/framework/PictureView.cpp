#include "framework/PictureView.h"

#include "framework/PictureHeader.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QBuffer>
#include <QFutureWatcher>
#include <QImageReader>
#include <QPainter>
#include <QPromise>
#include <QThreadPool>

#include <algorithm>

namespace fw {

namespace {

struct Decoded {
    QImage image;
    QSize fullSize;
};

// Runs on a worker: the header is read first, so that only a format drawn, within its bounds,
// is decoded, and a large one straight to the size it is drawn at where its format allows it.
Decoded decodePicture(QByteArray bytes, int64_t maxPixels, QSize within)
{
    const PictureHeader header = readPictureHeader(bytes);
    if (header.format.isEmpty() || header.pixels < 0 || header.pixels > maxPixels)
        return {};
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, header.format);
    reader.setAutoDetectImageFormat(false);
    const QSize size = reader.size();
    if (!size.isValid())
        return {};
    const QSize target = PictureView::fitted(size, within);
    if (target != size)
        reader.setScaledSize(target);
    QImage image = reader.read();
    if (image.isNull())
        return {};
    return {std::move(image), size};
}

// Assistive tools see a picture, not an empty pane.
QAccessibleInterface* pictureAccessible(const QString& className, QObject* object)
{
    auto* view = qobject_cast<PictureView*>(object);
    if (view && className == QLatin1String(PictureView::staticMetaObject.className()))
        return new QAccessibleWidget(view, QAccessible::Graphic);
    return nullptr;
}

} // namespace

struct PictureView::Decode {
    QFutureWatcher<Decoded> watcher;
};

PictureView::PictureView(QWidget* parent)
    : QWidget(parent)
{
    static const bool accessible = (QAccessible::installFactory(pictureAccessible), true);
    (void)accessible;
    setFocusPolicy(Qt::NoFocus);
}

PictureView::~PictureView() = default;

QSize PictureView::fitted(QSize size, QSize within)
{
    if (size.width() <= within.width() && size.height() <= within.height())
        return size;
    const QSize scaled = size.scaled(within, Qt::KeepAspectRatio);
    return {std::max(1, scaled.width()), std::max(1, scaled.height())};
}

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
    m_decode = std::make_unique<Decode>();
    auto promise = std::make_shared<QPromise<Decoded>>();
    // queued, so that what it does (a new decode, a clear) never ends the watcher inside its
    // own signal
    connect(
        &m_decode->watcher, &QFutureWatcherBase::finished, this,
        [this, generation, done] { decoded(generation, done); }, Qt::QueuedConnection);
    m_decode->watcher.setFuture(promise->future());
    promise->start();
    QThreadPool::globalInstance()->start([promise, bytes = m_bytes, maxPixels = m_maxPixels, within = size()] {
        promise->addResult(decodePicture(bytes, maxPixels, within));
        promise->finish();
    });
}

void PictureView::decoded(int generation, std::function<void(bool)> done)
{
    if (generation != m_generation || !m_decode)
        return;
    const QFuture<Decoded> future = m_decode->watcher.future();
    const Decoded result = future.resultCount() > 0 ? future.result() : Decoded();
    m_decode.reset();
    if (result.image.isNull()) {
        // a picture that decoded once keeps what it showed if a new size does not decode
        if (done) {
            clear();
            done(false);
        }
        return;
    }
    m_fullSize = result.fullSize;
    m_image = result.image;
    update();
    if (done)
        done(true);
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
