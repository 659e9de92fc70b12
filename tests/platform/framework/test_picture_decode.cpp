#include "support/EventPump.h"
#include "support/ProgressiveJpeg.h"

#include "framework/PictureDecode.h"
#include "framework/PictureView.h"

#include <QBuffer>
#include <QImage>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Decodes that hold the threads until they are dropped: a picture at the pixel cap whose scans
// would take minutes, its bounds lifted.
class Decodes : public ::testing::Test {
protected:
    void SetUp() override { fw::PictureDecode::setLimits({.jpegScans = 1'000'000, .milliseconds = 3'600'000}); }
    void TearDown() override
    {
        fw::PictureDecode::endAll();
        fw::PictureDecode::setLimits({});
    }
    static QByteArray slow() { return progressiveJpeg(4096, 4096, 40'000); }
};

QByteArray png(QColor colour)
{
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

// A decode dropped before a thread took it never starts, and the picture asked for last is
// decoded first: the threads never work through pictures nobody will see.
TEST_F(Decodes, TheNewestGoesFirstAndOnesDroppedNeverStart)
{
    const int64_t before = fw::PictureDecode::started();
    fw::PictureView holdA, holdB;
    bool heldDone = false;
    holdA.showPicture(slow(), 16 * 1024 * 1024, [&](bool) { heldDone = true; });
    holdB.showPicture(slow(), 16 * 1024 * 1024, [&](bool) { heldDone = true; });
    ASSERT_TRUE(harness::pumpUntil([&] { return fw::PictureDecode::started() == before + 2; }));

    std::vector<std::string> drawn;
    fw::PictureView record, older, newer;
    // a record left for the next, again and again: only the last is ever decoded
    for (int i = 0; i < 10; ++i)
        record.showPicture(png(QColor(i, 0, 0)), 64,
                           [&drawn, i](bool) { drawn.push_back("record " + std::to_string(i)); });
    older.showPicture(png(Qt::green), 64, [&drawn](bool) { drawn.push_back("older"); });
    newer.showPicture(png(Qt::blue), 64, [&drawn](bool) { drawn.push_back("newer"); });
    EXPECT_EQ(fw::PictureDecode::started(), before + 2);

    // one thread let go: it takes the pictures one at a time, the newest first
    holdA.clear();
    ASSERT_TRUE(harness::pumpUntil([&] { return drawn.size() == 3; }));
    EXPECT_EQ(drawn, (std::vector<std::string>{"newer", "older", "record 9"}));
    EXPECT_EQ(fw::PictureDecode::started(), before + 5);
    EXPECT_TRUE(record.hasPicture());
    harness::processEvents();
    EXPECT_FALSE(heldDone) << "a decode dropped was delivered";
    EXPECT_EQ(fw::PictureDecode::pending(), 1);
}

// A decode past its time stops, and its picture fails.
TEST_F(Decodes, PastItsTimeFails)
{
    fw::PictureDecode::setLimits({.jpegScans = 1'000'000, .milliseconds = 200});
    fw::PictureView view;
    int done = 0;
    view.showPicture(slow(), 16 * 1024 * 1024, [&done](bool ok) { done = ok ? 1 : 2; });
    ASSERT_TRUE(harness::pumpUntil([&] { return done != 0; }));
    EXPECT_EQ(done, 2);
}
