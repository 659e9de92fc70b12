/*
 * Draws on pictures and loads them from files. Each drawing call of Graphics opens a Session. The
 * Session sets pen, brush and font from the Graphics fields on either the picture's own image or a
 * borrowed painter. When it ends, it closes or restores that painter and bumps the picture's
 * generation. A Picture keeps premultiplied ARGB32 pixels, an optional mask picture, and a cached
 * copy with the mask applied as alpha, rebuilt when the generation changes. decodePicture reads a
 * file by its suffix and serves both Picture::Open and PictureDecodeQueue. In the queue, worker
 * threads and take share one mutex-guarded list of files.
 */
#include "framework/Picture.h"

#include "framework/RegularFile.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QImageReader>
#include <QLinearGradient>
#include <QPainter>

#include <algorithm>
#include <condition_variable>
#include <mutex>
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
            // The borrowed painter's state is saved here and restored in the destructor, so the
            // pen, brush and font set below do not leak to its owner.
            m_p->save();
        } else {
            // Only reached for a Graphics built on a picture, whose m_target is set.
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
        // Bumps the target picture's generation, so its composed image is rebuilt on next use; a
        // borrowed painter has no target.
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
    // QPainter outlines a rectangle one pixel wider and taller than its size, so the size is
    // shrunk by one to cover w by h.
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
    // Without a pen the oval is only filled with the ForeColor brush, with no outline widening it.
    p->setPen(Qt::NoPen);
    p->drawEllipse(x, y, w, h);
}

void Graphics::FillGradient(int x, int y, int w, int h, Color top, Color bottom)
{
    Session p(*this);
    // The gradient runs along y only, from the rectangle's top to its bottom, so every column gets
    // the same colors.
    QLinearGradient grad(0, y, 0, y + h);
    grad.setColorAt(0, QColor(top.r, top.g, top.b));
    grad.setColorAt(1, QColor(bottom.r, bottom.g, bottom.b));
    p->fillRect(x, y, w, h, grad);
}

int Graphics::StringWidth(const String& text)
{
    // The font is built from the same fields a Session uses, so the width matches what DrawString
    // draws.
    QFontMetrics fm(makeFont(TextFont, TextSize, Bold, Italic, Underline));
    return fm.horizontalAdvance(QString::fromStdString(text));
}

int Graphics::TextAscent() { return QFontMetrics(makeFont(TextFont, TextSize, Bold, Italic, Underline)).ascent(); }

int Graphics::TextHeight() { return QFontMetrics(makeFont(TextFont, TextSize, Bold, Italic, Underline)).height(); }

Picture::Picture(int width, int height)
    : m_image(std::make_unique<QImage>(width, height, QImage::Format_ARGB32_Premultiplied))
{
    // A new picture starts white.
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
    // many times the largest picture of the bundle
    constexpr int64_t kPictureBytes = 16 * 1024 * 1024;
    const QString path = QString::fromStdString(nativePath);
    const QString suffix = QFileInfo(path).suffix().toLower();
    // Without a suffix no decoder can be named, and the result is a null image.
    if (suffix.isEmpty())
        return QImage();
    RegularFile file = RegularFile::open(nativePath, kPictureBytes);
    QFile device;
    if (!file || !device.open(file.fd(), QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        return QImage();
    (void)file.release(); // the QFile closes it now
    QImageReader reader(&device, suffix.toLatin1());
    // With detection off, only the suffix's decoder is tried; a file in another format decodes to
    // a null image.
    reader.setAutoDetectImageFormat(false);
    QImage img = reader.read();
    if (img.isNull())
        return img;
    // A null image is returned as it is; a decoded one is converted to the format every picture
    // keeps.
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

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
// Set under AddressSanitizer, detected through clang's __has_feature or through GCC's
// __SANITIZE_ADDRESS__.
#define LUNAVELT_LEAK_CHECKED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define LUNAVELT_LEAK_CHECKED 1
#endif

#if LUNAVELT_LEAK_CHECKED
namespace {

// Under the leak checker only: the image plug-ins the files need are loaded on this thread, so
// no worker opens a library. clang 14's leak checker crashes at exit when a library was opened
// on a thread that ended before another library was opened.
void loadDecodersHere(const std::vector<String>& nativePaths)
{
    // Opens one reader per distinct suffix on an empty buffer; canRead makes Qt load that format's
    // plug-in on this thread.
    std::vector<QByteArray> formats;
    for (const String& path : nativePaths) {
        const QByteArray suffix = QFileInfo(QString::fromStdString(path)).suffix().toLower().toLatin1();
        if (suffix.isEmpty() || std::find(formats.begin(), formats.end(), suffix) != formats.end())
            continue;
        formats.push_back(suffix);
        QBuffer empty;
        QImageReader reader(&empty, suffix);
        reader.setAutoDetectImageFormat(false);
        (void)reader.canRead();
    }
}

} // namespace
#endif

struct PictureDecodeQueue::State {
    // A file goes Waiting, then Decoding, then Done when a worker takes it, or straight from
    // Waiting to Taken when take reaches it first; Done becomes Taken when its pixels are handed
    // out.
    enum class Step { Waiting, Decoding, Done, Taken };
    struct File {
        String path;
        Step step = Step::Waiting;
        QImage pixels;
    };
    std::mutex mutex;
    std::condition_variable done;
    std::vector<File> files;
    // Only grows; every file before it has left Waiting.
    std::size_t next = 0;
    bool stopping = false;

    // The next file nobody has begun, marked as begun; npos when none is left.
    std::size_t claimNext()
    {
        while (next < files.size() && files[next].step != Step::Waiting)
            ++next;
        if (stopping || next == files.size())
            return std::string::npos;
        files[next].step = Step::Decoding;
        return next++;
    }

    void work()
    {
        std::unique_lock<std::mutex> lock(mutex);
        for (std::size_t i = claimNext(); i != std::string::npos; i = claimNext()) {
            // The path is copied and the lock is dropped during the decode, so take and the other
            // workers can go on meanwhile.
            const String path = files[i].path;
            lock.unlock();
            QImage pixels = decodePicture(path);
            lock.lock();
            files[i].pixels = std::move(pixels);
            files[i].step = Step::Done;
            // Wakes every waiter, since the take calls waiting may be waiting on different files
            // and each checks its own.
            done.notify_all();
        }
    }
};

PictureDecodeQueue::PictureDecodeQueue(std::vector<String> nativePaths, int workers)
    : m_state(std::make_unique<State>())
{
    m_state->files.reserve(nativePaths.size());
#if LUNAVELT_LEAK_CHECKED
    // Runs before any worker thread is started, so no worker is the first to load a decoder.
    loadDecodersHere(nativePaths);
#endif
    for (String& path : nativePaths)
        m_state->files.push_back({std::move(path), State::Step::Waiting, QImage()});
    // Clamps the thread count to between zero and the number of files: 4 workers for 2 files start
    // 2 threads, and -1 starts none.
    const int wanted = std::min<int>(std::max(workers, 0), static_cast<int>(m_state->files.size()));
    for (int i = 0; i < wanted; ++i) {
        try {
            // the workers end before the state: the destructor joins them
            m_workers.emplace_back([state = m_state.get()] { state->work(); });
        } catch (const std::system_error&) {
            break; // no thread to be had: what no worker takes decodes when it is taken
        }
    }
}

PictureDecodeQueue::~PictureDecodeQueue()
{
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        // Set under the lock, so the next claimNext of each worker sees it and returns npos once
        // that worker's current file is done.
        m_state->stopping = true;
    }
    // no thread outlives its owner
    for (std::thread& worker : m_workers)
        worker.join();
}

std::size_t PictureDecodeQueue::size() const { return m_state->files.size(); }

PicturePtr PictureDecodeQueue::take(std::size_t i)
{
    std::unique_lock<std::mutex> lock(m_state->mutex);
    if (i >= m_state->files.size())
        return nullptr;
    State::File& file = m_state->files[i];
    QImage pixels;
    switch (file.step) {
    case State::Step::Taken:
        return nullptr;
    case State::Step::Waiting: {
        // Marked Taken under the lock, so no worker can claim the file while the caller decodes it
        // unlocked.
        file.step = State::Step::Taken;
        const String path = file.path;
        lock.unlock();
        pixels = decodePicture(path);
        break;
    }
    case State::Step::Decoding:
    case State::Step::Done:
        m_state->done.wait(lock, [&file] { return file.step == State::Step::Done; });
        pixels = std::move(file.pixels);
        // Leaves the queue holding no pixels for a taken file.
        file.pixels = QImage();
        file.step = State::Step::Taken;
        break;
    }
    if (pixels.isNull())
        return nullptr;
    return std::make_shared<Picture>(pixels);
}

PicturePtr NewPicture(int width, int height)
{
    if (width <= 0 || height <= 0)
        return nullptr;
    auto pic = std::make_shared<Picture>(width, height);
    // A QImage whose pixels could not be allocated is null, and then no picture is returned.
    if (pic->image().isNull())
        return nullptr;
    return pic;
}

int Picture::Width() const { return m_image->width(); }
int Picture::Height() const { return m_image->height(); }

PicturePtr Picture::Mask(bool create)
{
    if (!m_mask && create) {
        // The mask is the picture's size; bumping the generation makes composed() rebuild with the
        // new mask.
        m_mask = std::make_shared<Picture>(Width(), Height());
        m_mask->image().fill(Qt::black); // a new mask leaves the picture opaque
        ++m_generation;
    }
    return m_mask;
}

Graphics& Picture::graphics()
{
    // Made once and owned by the picture, so font and color settings last from one call to the
    // next.
    if (!m_graphics)
        m_graphics = std::make_unique<Graphics>(this);
    return *m_graphics;
}

QImage& Picture::image() { return *m_image; }

// The mask's changes are shifted 20 bits up, so drawing on either picture changes the value: own 3
// and mask 2 give 3 + 2097152 = 2097155.
uint64_t Picture::generation() const { return m_generation + (m_mask ? m_mask->generation() << 20 : 0); }

const QImage& Picture::composed()
{
    if (!m_mask)
        return *m_image;
    const uint64_t gen = generation();
    if (m_composed && m_composedAt == gen)
        return *m_composed;
    // Converted to straight ARGB32, so the alpha can be rewritten per pixel while the color
    // channels stay as they are.
    QImage out = m_image->convertToFormat(QImage::Format_ARGB32);
    const QImage mask = m_mask->image().convertToFormat(QImage::Format_Grayscale8).scaled(out.size());
    for (int y = 0; y < out.height(); ++y) {
        auto* px = reinterpret_cast<QRgb*>(out.scanLine(y));
        const uchar* m = mask.constScanLine(y);
        for (int x = 0; x < out.width(); ++x) {
            // Black in the mask (0) keeps the pixel's alpha and white (255) clears it; mask 128
            // over alpha 255 gives 127.
            const int alpha = (255 - m[x]) * qAlpha(px[x]) / 255;
            px[x] = qRgba(qRed(px[x]), qGreen(px[x]), qBlue(px[x]), alpha);
        }
    }
    m_composed = std::make_unique<QImage>(std::move(out));
    m_composedAt = gen;
    return *m_composed;
}

} // namespace fw
