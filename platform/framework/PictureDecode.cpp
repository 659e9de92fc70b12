#include "framework/PictureDecode.h"

#include "framework/Application.h"
#include "framework/PictureHeader.h"

#include <QDeadlineTimer>
#include <QFutureWatcher>
#include <QImageReader>
#include <QPromise>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace fw {

namespace {

std::atomic<int> g_jpegScans = kJpegScans;
std::atomic<int> g_milliseconds = PictureDecodeLimits().milliseconds;
std::atomic<int64_t> g_started = 0;

// The picture's bytes as its decoder reads them, a piece at a time (a JPEG's decoder takes 4 KB,
// a PNG's a chunk's 8 KB at most): once the decode is dropped or past its time, every read
// fails, and the decoder gives up. Not a QBuffer, which Qt's JPEG reader would read whole at once.
class PictureSource : public QIODevice {
public:
    PictureSource(const QByteArray& bytes, const QPromise<DecodedPicture>& promise, int milliseconds)
        : m_bytes(bytes)
        , m_promise(promise)
        , m_deadline(milliseconds)
    { }
    bool isSequential() const override { return false; }
    qint64 size() const override { return m_bytes.size(); }
    bool seek(qint64 at) override
    {
        if (!QIODevice::seek(at))
            return false;
        m_at = at;
        return true;
    }
    bool stopped() const { return m_stopped; }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        if (m_stopped || m_promise.isCanceled() || m_deadline.hasExpired()) {
            m_stopped = true;
            return -1;
        }
        // each read whole: a decoder may not take a short one (Qt's PNG reader writes a second
        // piece over the first)
        const qint64 n = std::min(maxSize, m_bytes.size() - m_at);
        if (n <= 0)
            return 0;
        std::memcpy(data, m_bytes.constData() + m_at, size_t(n));
        m_at += n;
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    const QByteArray& m_bytes;
    const QPromise<DecodedPicture>& m_promise;
    QDeadlineTimer m_deadline;
    qint64 m_at = 0;
    bool m_stopped = false;
};

} // namespace

QSize fittedPicture(QSize size, QSize within)
{
    if (size.width() <= within.width() && size.height() <= within.height())
        return size;
    const QSize scaled = size.scaled(within, Qt::KeepAspectRatio);
    return {std::max(1, scaled.width()), std::max(1, scaled.height())};
}

struct PictureDecode::Job {
    QByteArray bytes;
    int64_t maxPixels = 0;
    QSize within;
    QPromise<DecodedPicture> promise;
};

namespace {

// Runs on a worker: the header is read again, so that only a format drawn, within its bounds,
// is decoded, straight to the size it is drawn at where its format allows it.
DecodedPicture decodeJob(PictureDecode::Job& job)
{
    const PictureHeader header = readPictureHeader(job.bytes, QByteArray(), g_jpegScans);
    if (header.format.isEmpty() || header.pixels < 0 || header.pixels > job.maxPixels)
        return {};
    PictureSource source(job.bytes, job.promise, g_milliseconds);
    source.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    QImageReader reader(&source, header.format);
    reader.setAutoDetectImageFormat(false);
    const QSize size = reader.size();
    if (!size.isValid())
        return {};
    const QSize target = fittedPicture(size, job.within);
    if (target != size)
        reader.setScaledSize(target);
    QImage image = reader.read();
    if (image.isNull() || source.stopped())
        return {};
    return {std::move(image), size};
}

constexpr std::size_t kThreads = 2;

// Never destroyed: a thread still on its way out when the process ends finds it there.
struct Pool {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::shared_ptr<PictureDecode::Job>> queue; // the newest at the back
    std::vector<std::shared_ptr<PictureDecode::Job>> running;
    std::vector<std::thread> threads;
    std::size_t idle = 0;
    bool ending = false;
};

Pool& pool()
{
    static Pool* p = new Pool;
    return *p;
}

void work(Pool& p)
{
    std::unique_lock lock(p.mutex);
    for (;;) {
        while (!p.ending && p.queue.empty()) {
            ++p.idle;
            p.wake.wait(lock);
            --p.idle;
        }
        if (p.ending)
            return;
        std::shared_ptr<PictureDecode::Job> job = std::move(p.queue.back());
        p.queue.pop_back();
        if (job->promise.isCanceled()) {
            job->promise.finish();
            continue;
        }
        p.running.push_back(job);
        ++g_started;
        lock.unlock();
        job->promise.addResult(decodeJob(*job));
        job->promise.finish();
        lock.lock();
        p.running.erase(std::find(p.running.begin(), p.running.end(), job));
    }
}

} // namespace

PictureDecode::PictureDecode(QByteArray bytes, int64_t maxPixels, QSize within, QObject* context,
                             std::function<void(DecodedPicture)> done)
    : m_job(std::make_shared<Job>())
{
    static const bool endsWithTheApplication = (Application::addEndHook(&PictureDecode::endAll), true);
    (void)endsWithTheApplication;
    m_job->bytes = std::move(bytes);
    m_job->maxPixels = maxPixels;
    m_job->within = within;
    m_job->promise.start();
    auto* watcher = new QFutureWatcher<DecodedPicture>(context);
    m_watcher = watcher;
    // queued, so that what done does (a new decode, a clear) never ends the watcher inside its
    // own signal
    QObject::connect(
        watcher, &QFutureWatcherBase::finished, watcher,
        [watcher, done = std::move(done)] {
            const QFuture<DecodedPicture> future = watcher->future();
            if (future.isCanceled())
                return;
            done(future.resultCount() > 0 ? future.result() : DecodedPicture());
        },
        Qt::QueuedConnection);
    watcher->setFuture(m_job->promise.future());
    Pool& p = pool();
    const std::lock_guard lock(p.mutex);
    p.queue.push_back(m_job);
    if (p.idle > 0)
        p.wake.notify_one();
    else if (p.threads.size() < kThreads)
        p.threads.emplace_back([&p] { work(p); });
}

PictureDecode::~PictureDecode()
{
    QFuture<DecodedPicture> future = m_job->promise.future();
    future.cancel();
    delete m_watcher.data();
    Pool& p = pool();
    const std::lock_guard lock(p.mutex);
    const auto queued = std::find(p.queue.begin(), p.queue.end(), m_job);
    if (queued != p.queue.end()) {
        m_job->promise.finish();
        p.queue.erase(queued);
    }
}

void PictureDecode::setLimits(const PictureDecodeLimits& limits)
{
    g_jpegScans = limits.jpegScans;
    g_milliseconds = limits.milliseconds;
}

int64_t PictureDecode::started() { return g_started; }

int PictureDecode::pending()
{
    Pool& p = pool();
    const std::lock_guard lock(p.mutex);
    return int(p.queue.size() + p.running.size());
}

void PictureDecode::endAll()
{
    Pool& p = pool();
    std::vector<std::thread> threads;
    {
        const std::lock_guard lock(p.mutex);
        p.ending = true;
        for (const auto& job : p.queue) {
            job->promise.future().cancel();
            job->promise.finish();
        }
        p.queue.clear();
        for (const auto& job : p.running)
            job->promise.future().cancel();
        threads.swap(p.threads);
    }
    p.wake.notify_all();
    // a running decode fails its next read and ends
    for (std::thread& t : threads)
        t.join();
    const std::lock_guard lock(p.mutex);
    p.ending = false;
}

} // namespace fw
