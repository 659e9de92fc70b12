#pragma once

#include <QByteArray>

#include <cstdint>

namespace fw {

// What bytes are as a picture, read from their first bytes and headers alone: nothing is
// decoded here, and no reader but the format's own header reader runs.
struct PictureHeader {
    // bytes of a picture: one of the formats drawn (PNG, JPEG, GIF, WebP, BMP, ICO), or another
    // picture format, which is never decoded
    bool picture = false;
    QByteArray format; // png, jpeg, gif, webp, bmp or ico; empty for a picture refused
    // -1: refused (a format not drawn, a header that does not say, a JPEG of too many scans)
    int64_t pixels = -1;
};

// A progressive JPEG's cost grows with its scans, not its bytes: an empty scan costs a pass over
// every block. Real pictures have about ten.
constexpr int kJpegScans = 100;

// serverType, the Content-Type the server gave: an image type makes the bytes a picture even
// where no signature says so. A JPEG of more than jpegScanBound scans is refused.
PictureHeader readPictureHeader(const QByteArray& bytes, const QByteArray& serverType = QByteArray(),
                                int jpegScanBound = kJpegScans);

// The scans of a JPEG, counted by walking its segments up to its end marker; counting stops
// past stopAfter. -1 for bytes that are not a JPEG.
int jpegScans(const QByteArray& jpeg, int stopAfter);

} // namespace fw
