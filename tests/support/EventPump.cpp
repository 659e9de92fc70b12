#include "support/EventPump.h"

#include <dlfcn.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <string>

namespace harness {

namespace {

// A wait's limit only guards against a hang; the sanitizer build runs several times slower, and
// under a loaded machine a limit sized for the plain build ends waits that would have succeeded.
#if defined(__SANITIZE_ADDRESS__)
constexpr int kWaitScale = 3;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr int kWaitScale = 3;
#else
constexpr int kWaitScale = 1;
#endif
#else
constexpr int kWaitScale = 1;
#endif

void pumpOnce()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QThread::msleep(1);
}
} // namespace

int waitScale() { return kWaitScale; }

bool pumpUntil(const std::function<bool()>& cond, int maxMs)
{
    QElapsedTimer t;
    t.start();
    const qint64 limit = static_cast<qint64>(maxMs) * kWaitScale;
    while (!cond()) {
        if (t.elapsed() > limit)
            return cond();
        pumpOnce();
    }
    return true;
}

void pumpFor(int ms)
{
    QElapsedTimer t;
    t.start();
    do
        pumpOnce();
    while (t.elapsed() < ms);
}

void processEvents()
{
    // a delete or a zero timer may queue one more round
    for (int round = 0; round < 3; ++round) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

bool plugInLoaded(const char* fileName)
{
    const std::string path = std::string(LUNAVELT_BUILD_PLUGINS) + "/" + fileName;
    void* lib = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (lib)
        dlclose(lib); // only the reference just taken
    return lib != nullptr;
}

} // namespace harness
