#pragma once

#include "framework/PictureHeader.h"

#include <QByteArray>
#include <QImage>
#include <QPointer>
#include <QSize>

#include <cstdint>
#include <functional>
#include <memory>

namespace fw {

// The size a picture of size is drawn at within a view: never scaled up, its shape kept.
QSize fittedPicture(QSize size, QSize within);

struct DecodedPicture {
    QImage image; // null: refused, failed, or past its time
    QSize fullSize;
};

// The limits of a decode (tests shorten them).
struct PictureDecodeLimits {
    int jpegScans = kJpegScans;
    // past it the decode stops and the picture fails
    int milliseconds = 10000;
};

// Pictures decode on threads of the program's own, never on the window's: the one asked for
// last goes first, a decode dropped before it starts never starts, and one dropped while it
// runs stops at its next read of the picture's bytes. When the application ends, every decode
// is dropped and the threads leave at their next read, so its end never waits on a decode.
class PictureDecode {
public:
    // Decodes bytes fitted within `within` (never scaled up); done runs from context's event
    // loop with the picture, unless the decode was dropped first or context is gone.
    PictureDecode(QByteArray bytes, int64_t maxPixels, QSize within, QObject* context,
                  std::function<void(DecodedPicture)> done);
    // Drops the decode.
    ~PictureDecode();
    PictureDecode(const PictureDecode&) = delete;
    PictureDecode& operator=(const PictureDecode&) = delete;

    static void setLimits(const PictureDecodeLimits& limits);
    // Decodes started since the program started, and those queued or running (for tests and
    // measures).
    static int64_t started();
    static int pending();
    // Drops every decode and lets the threads go; the application's end does it.
    static void endAll();

    struct Job;

private:
    std::shared_ptr<Job> m_job;
    QPointer<QObject> m_watcher; // delivers done; goes with its context
};

} // namespace fw
