#include "framework/Picture.h"

#include <QFileInfo>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QImageReader>
#include <QLinearGradient>
#include <QPainter>

#include <future>
#include <system_error>

namespace fw {

QFont makeFont(const String& name, double size, bool bold, bool italic, bool underline);

// Opens a painter on a picture for one call, or borrows the external one.
class Graphics::Session {
public:
    explicit Session(Graphics& g)
        : m_g(g)
    {
        if (g.m_external) {
            m_p = g.m_external;
            m_p->save();
        } else {
            m_own = std::make_unique<QPainter>(&g.m_target->image());
            m_p = m_own.get();
            m_p->setRenderHint(QPainter::Antialiasing);
            m_p->setRenderHint(QPainter::TextAntialiasing);
        }
        m_p->setPen(QPen(QColor(g.ForeColor.r, g.ForeColor.g, g.ForeColor.b), g.PenWidth));
        m_p->setBrush(QColor(g.ForeColor.r, g.ForeColor.g, g.ForeColor.b));
        m_p->setFont(makeFont(g.TextFont, g.TextSize, g.Bold, g.Italic, g.Underline));
    }
    ~Session()
    {
        if (m_own)
            m_own->end();
        else
            m_p->restore();
        m_g.touched();
    }
    QPainter* operator->() { return m_p; }
    QPainter* get() { return m_p; }

private:
    Graphics& m_g;
    QPainter* m_p = nullptr;
    std::unique_ptr<QPainter> m_own;
};

Graphics::Graphics(Picture* target)
    : m_target(target)
    , m_width(target->Width())
    , m_height(target->Height())
{ }

Graphics::Graphics(QPainter* painter, int width, int height)
    : m_external(painter)
    , m_width(width)
    , m_height(height)
{ }

Graphics::~Graphics() = default;

QPainter* Graphics::painter() { return m_external; }

void Graphics::touched()
{
    if (m_target)
        m_target->touch();
}

void Graphics::DrawPicture(const PicturePtr& pic, int x, int y)
{
    if (!pic)
        return;
    DrawPicture(pic, x, y, pic->Width(), pic->Height(), 0, 0, pic->Width(), pic->Height());
}

void Graphics::DrawPicture(const PicturePtr& pic, int x, int y, int destW, int destH, int srcX, int srcY, int srcW,
                           int srcH)
{
    if (!pic)
        return;
    Session p(*this);
    p->setRenderHint(QPainter::SmoothPixmapTransform);
    p->drawImage(QRect(x, y, destW, destH), pic->composed(), QRect(srcX, srcY, srcW, srcH));
}

void Graphics::DrawString(const String& text, int x, int baselineY)
{
    Session p(*this);
    p->drawText(QPoint(x, baselineY), QString::fromStdString(text));
}

void Graphics::DrawLine(int x1, int y1, int x2, int y2)
{
    Session p(*this);
    p->drawLine(x1, y1, x2, y2);
}

void Graphics::DrawRect(int x, int y, int w, int h)
{
    Session p(*this);
    p->setBrush(Qt::NoBrush);
    p->drawRect(x, y, w - 1, h - 1);
}

void Graphics::FillRect(int x, int y, int w, int h)
{
    Session p(*this);
    p->fillRect(x, y, w, h, QColor(ForeColor.r, ForeColor.g, ForeColor.b));
}

void Graphics::FillOval(int x, int y, int w, int h)
{
    Session p(*this);
    p->setPen(Qt::NoPen);
    p->drawEllipse(x, y, w, h);
}

void Graphics::FillGradient(int x, int y, int w, int h, Color top, Color bottom)
{
    Session p(*this);
    QLinearGradient grad(0, y, 0, y + h);
    grad.setColorAt(0, QColor(top.r, top.g, top.b));
    grad.setColorAt(1, QColor(bottom.r, bottom.g, bottom.b));
    p->fillRect(x, y, w, h, grad);
}

int Graphics::StringWidth(const String& text)
{
    QFontMetrics fm(makeFont(TextFont, TextSize, Bold, Italic, Underline));
    return fm.horizontalAdvance(QString::fromStdString(text));
}

int Graphics::TextAscent() { return QFontMetrics(makeFont(TextFont, TextSize, Bold, Italic, Underline)).ascent(); }

int Graphics::TextHeight() { return QFontMetrics(makeFont(TextFont, TextSize, Bold, Italic, Underline)).height(); }

Picture::Picture(int width, int height)
    : m_image(std::make_unique<QImage>(width, height, QImage::Format_ARGB32_Premultiplied))
{
    m_image->fill(Qt::white);
}

Picture::Picture(const QImage& image)
    : m_image(std::make_unique<QImage>(image.convertToFormat(QImage::Format_ARGB32_Premultiplied)))
{ }

Picture::~Picture() = default;

namespace {

// Pixels in the format every picture keeps, so the conversion is part of the decode.
QImage decodePicture(const String& nativePath)
{
    // The name's suffix alone picks the decoder: the bundle names each picture by its format,
    // and Qt's own guessing loads every image plug-in on the first read, even for a PNG it
    // decodes itself.
    const QString path = QString::fromStdString(nativePath);
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix.isEmpty())
        return QImage();
    QImageReader reader(path, suffix.toLatin1());
    reader.setAutoDetectImageFormat(false);
    QImage img = reader.read();
    if (img.isNull())
        return img;
    return img.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

} // namespace

PicturePtr Picture::Open(const String& nativePath)
{
    const QImage img = decodePicture(nativePath);
    if (img.isNull())
        return nullptr;
    return std::make_shared<Picture>(img);
}

struct PictureDecode::Job {
    std::future<QImage> pixels;
};

PictureDecode::PictureDecode(const String& nativePath)
    : m_job(std::make_unique<Job>())
{
    try {
        m_job->pixels = std::async(std::launch::async, decodePicture, nativePath);
    } catch (const std::system_error&) {
        // no thread to be had: the picture decodes when it is taken
        m_job->pixels = std::async(std::launch::deferred, decodePicture, nativePath);
    }
}

// an abandoned decode is waited for here, so no thread outlives its owner
PictureDecode::~PictureDecode() = default;

PicturePtr PictureDecode::take()
{
    if (!m_job->pixels.valid())
        return nullptr;
    const QImage img = m_job->pixels.get();
    if (img.isNull())
        return nullptr;
    return std::make_shared<Picture>(img);
}

PicturePtr NewPicture(int width, int height)
{
    if (width <= 0 || height <= 0)
        return nullptr;
    auto pic = std::make_shared<Picture>(width, height);
    if (pic->image().isNull())
        return nullptr;
    return pic;
}

int Picture::Width() const { return m_image->width(); }
int Picture::Height() const { return m_image->height(); }

PicturePtr Picture::Mask(bool create)
{
    if (!m_mask && create) {
        m_mask = std::make_shared<Picture>(Width(), Height());
        m_mask->image().fill(Qt::black); // a new mask leaves the picture opaque
        ++m_generation;
    }
    return m_mask;
}

Graphics& Picture::graphics()
{
    if (!m_graphics)
        m_graphics = std::make_unique<Graphics>(this);
    return *m_graphics;
}

QImage& Picture::image() { return *m_image; }

uint64_t Picture::generation() const { return m_generation + (m_mask ? m_mask->generation() << 20 : 0); }

const QImage& Picture::composed()
{
    if (!m_mask)
        return *m_image;
    const uint64_t gen = generation();
    if (m_composed && m_composedAt == gen)
        return *m_composed;
    QImage out = m_image->convertToFormat(QImage::Format_ARGB32);
    const QImage mask = m_mask->image().convertToFormat(QImage::Format_Grayscale8).scaled(out.size());
    for (int y = 0; y < out.height(); ++y) {
        auto* px = reinterpret_cast<QRgb*>(out.scanLine(y));
        const uchar* m = mask.constScanLine(y);
        for (int x = 0; x < out.width(); ++x) {
            const int alpha = (255 - m[x]) * qAlpha(px[x]) / 255;
            px[x] = qRgba(qRed(px[x]), qGreen(px[x]), qBlue(px[x]), alpha);
        }
    }
    m_composed = std::make_unique<QImage>(std::move(out));
    m_composedAt = gen;
    return *m_composed;
}

} // namespace fw
