#include "support/CaseName.h"
#include "support/EventPump.h"
#include "support/ProgressiveJpeg.h"

#include "framework/PictureHeader.h"
#include "framework/PictureView.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

QByteArray jpegBytes(bool progressive)
{
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(QColor(200, 30, 60));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setProgressiveScanWrite(progressive);
    writer.write(image);
    return bytes;
}

// Bytes of a scan whose coded data holds what looks like markers but is not: a stuffed 0xFF and
// the restart markers, then fill bytes before the next marker.
QByteArray withStuffedBytesAndRestarts()
{
    QByteArray jpeg = progressiveJpeg(16, 16, 1);
    const QByteArray scanHeader("\xff\xda\x00\x08\x01\x01\x00\x01\x3f\x00", 10);
    const qsizetype last = jpeg.lastIndexOf(scanHeader);
    jpeg.insert(last + scanHeader.size(), QByteArray("\x12\xff\x00\xda\xff\xd0\xda\xff\xd7\x34", 10));
    jpeg.insert(jpeg.size() - 2, QByteArray("\xff\xff\xff", 3));
    return jpeg;
}

struct Scans {
    const char* what;
    QByteArray (*jpeg)();
    int scans;
    bool drawn;
};

const Scans kScans[] = {
    {"a baseline picture", [] { return jpegBytes(false); }, 1, true},
    {"a progressive picture as a library writes it", [] { return jpegBytes(true); }, 10, true},
    {"scans up to the bound", [] { return progressiveJpeg(64, 64, fw::kJpegScans - 1); }, fw::kJpegScans, true},
    {"one scan past the bound", [] { return progressiveJpeg(64, 64, fw::kJpegScans); }, fw::kJpegScans + 1, false},
    {"stuffed bytes and restarts inside a scan", withStuffedBytesAndRestarts, 2, true},
    // what follows the end marker is never read
    {"scans after the end",
     [] {
         return progressiveJpeg(16, 16, 1) + QByteArray("\xff\xda\x00\x08\x01\x01\x00\x01\x3f\x00", 10).repeated(300);
     },
     2, true},
    {"not a jpeg", [] { return QByteArray("GIF89a\xff\xd8\xff\xda", 10); }, -1, false},
};

class JpegScans : public ::testing::TestWithParam<Scans> { };

} // namespace

// A JPEG's scans are counted from its segments alone, as its decoder will meet them; a JPEG of
// more scans than the bound is refused by its header, before anything decodes it.
TEST_P(JpegScans, AreCountedAndBounded)
{
    const QByteArray jpeg = GetParam().jpeg();
    EXPECT_EQ(fw::jpegScans(jpeg, 1'000'000), GetParam().scans);
    const fw::PictureHeader header = fw::readPictureHeader(jpeg);
    EXPECT_EQ(header.pixels > 0, GetParam().drawn);

    fw::PictureView view;
    view.resize(100, 100);
    int done = 0;
    view.showPicture(jpeg, 16 * 1024 * 1024, [&done](bool ok) { done = ok ? 1 : 2; });
    ASSERT_TRUE(harness::pumpUntil([&] { return done != 0; }));
    EXPECT_EQ(done == 1, GetParam().drawn);
}

INSTANTIATE_TEST_SUITE_P(Pictures, JpegScans, ::testing::ValuesIn(kScans), NameFromWhat());
