#include "support/EventPump.h"

#include <dlfcn.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <string>

namespace harness {

namespace {
void pumpOnce()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QThread::msleep(1);
}
} // namespace

bool pumpUntil(const std::function<bool()>& cond, int maxMs)
{
    QElapsedTimer t;
    t.start();
    while (!cond()) {
        if (t.elapsed() > maxMs)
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
