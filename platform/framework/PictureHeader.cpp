#include "framework/PictureHeader.h"

#include <QBuffer>
#include <QImageReader>

#include <algorithm>
#include <cstring>

namespace fw {

namespace {

int byteAt(const QByteArray& b, qsizetype at) { return at >= 0 && at < b.size() ? int(uchar(b[at])) : -1; }
uint32_t le16(const QByteArray& b, qsizetype at)
{
    return uint32_t(std::max(0, byteAt(b, at))) | uint32_t(std::max(0, byteAt(b, at + 1))) << 8;
}
uint32_t le32(const QByteArray& b, qsizetype at) { return le16(b, at) | le16(b, at + 2) << 16; }
uint32_t be32(const QByteArray& b, qsizetype at)
{
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v = v << 8 | uint32_t(std::max(0, byteAt(b, at + i)));
    return v;
}
bool startsWith(const QByteArray& b, qsizetype at, const char* sig, qsizetype size)
{
    return at >= 0 && b.size() - at >= size && std::memcmp(b.constData() + at, sig, size_t(size)) == 0;
}
template <qsizetype N> bool startsWith(const QByteArray& b, const char (&sig)[N])
{
    return startsWith(b, 0, sig, N - 1);
}

// The formats drawn, by their signatures.
QByteArray drawnFormat(const QByteArray& b)
{
    if (startsWith(b, "\x89PNG\r\n\x1a\n"))
        return "png";
    if (startsWith(b, "\xff\xd8\xff"))
        return "jpeg";
    if (startsWith(b, "GIF87a") || startsWith(b, "GIF89a"))
        return "gif";
    if (startsWith(b, "RIFF") && startsWith(b, 8, "WEBP", 4))
        return "webp";
    // a bitmap file header, then an info header of a size the format knows
    if (startsWith(b, "BM") && b.size() >= 26) {
        const uint32_t info = le32(b, 14);
        if (info == 12 || info == 16 || info == 40 || info == 52 || info == 56 || info == 64 || info == 108 ||
            info == 124)
            return "bmp";
    }
    if (startsWith(b, 0, "\0\0\1\0", 4) && le16(b, 4) > 0)
        return "ico";
    return {};
}

// Other picture formats, never decoded: a page or a picture in one of them is a failed picture.
bool otherPicture(const QByteArray& b)
{
    static const QByteArray signatures[] = {
        QByteArray("II*\0", 4),
        QByteArray("MM\0*", 4), // TIFF
        QByteArray("II+\0", 4),
        QByteArray("MM\0+", 4), // BigTIFF
        QByteArray("\0\0\2\0", 4), // cursor
        QByteArray("icns"),
        QByteArray("\x8aMNG\r\n\x1a\n"),
        QByteArray("\x8bJNG\r\n\x1a\n"),
        QByteArray("8BPS"),
        QByteArray("\0\0\0\x0cjP  \r\n\x87\n", 12), // JPEG 2000
        QByteArray("\xff\x4f\xff\x51"),
        QByteArray("\xff\x0a"),
        QByteArray("\0\0\0\x0cJXL ", 8), // JPEG XL
        QByteArray("qoif"),
    };
    for (const QByteArray& s : signatures)
        if (b.startsWith(s))
            return true;
    // AVIF, HEIF
    if (startsWith(b, 4, "ftyp", 4))
        return true;
    // PBM, PGM, PPM, PAM
    if (b.size() >= 3 && b[0] == 'P' && b[1] >= '1' && b[1] <= '7' && QByteArray(" \t\r\n").contains(b[2]))
        return true;
    const QByteArray head = b.left(256);
    return head.contains("/* XPM */") || (head.startsWith("#define") && head.contains("_width"));
}

// A GIF's frames may reach past the screen its header names, and a decoder grows the picture
// to hold them: its pixels are those of the screen and every frame together, -1 if unreadable.
int64_t gifPixels(const QByteArray& gif)
{
    if (gif.size() < 13)
        return -1;
    const auto byte = [&](qsizetype at) { return std::max(0, byteAt(gif, at)); };
    const auto word = [&](qsizetype at) { return int64_t(le16(gif, at)); };
    const auto skipBlocks = [&](qsizetype at) {
        while (at < gif.size()) {
            const int size = byte(at++);
            if (size == 0)
                break;
            at += size;
        }
        return at;
    };
    int64_t width = word(6);
    int64_t height = word(8);
    qsizetype at = 13;
    if (byte(10) & 0x80)
        at += qsizetype(3) << ((byte(10) & 7) + 1);
    while (at < gif.size()) {
        const int kind = byte(at);
        if (kind == 0x21) {
            at = skipBlocks(at + 2);
        } else if (kind == 0x2C) {
            width = std::max<int64_t>(width, word(at + 1) + word(at + 5));
            height = std::max<int64_t>(height, word(at + 3) + word(at + 7));
            const int flags = byte(at + 9);
            at += 10;
            if (flags & 0x80)
                at += qsizetype(3) << ((flags & 7) + 1);
            at = skipBlocks(at + 1);
        } else {
            break;
        }
    }
    return width * height;
}

// An icon's directory names sizes of at most 256, but each entry holds a PNG or a bitmap of
// its own size, which is what decodes: the pixels of the largest entry, -1 if one is unreadable.
int64_t icoPixels(const QByteArray& ico)
{
    const uint32_t count = le16(ico, 4);
    if (count == 0 || ico.size() < 6 + 16 * qsizetype(count))
        return -1;
    int64_t most = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const qsizetype entry = 6 + 16 * qsizetype(i);
        const int64_t listedW = byteAt(ico, entry) ? byteAt(ico, entry) : 256;
        const int64_t listedH = byteAt(ico, entry + 1) ? byteAt(ico, entry + 1) : 256;
        const qsizetype at = qsizetype(le32(ico, entry + 12));
        int64_t w = 0, h = 0;
        if (startsWith(ico, at, "\x89PNG\r\n\x1a\n", 8)) {
            if (!startsWith(ico, at + 12, "IHDR", 4))
                return -1;
            w = be32(ico, at + 16);
            h = be32(ico, at + 20);
        } else {
            if (at + 12 > ico.size())
                return -1;
            // as read: a listed size of 0 takes the bitmap's own, whose height counts its mask too
            const int64_t bw = int32_t(le32(ico, at + 4));
            const int64_t bh = int32_t(le32(ico, at + 8));
            w = std::max({listedW, byteAt(ico, entry) ? 0 : bw, bw < 0 ? -bw : bw});
            h = std::max({listedH, byteAt(ico, entry + 1) ? 0 : bh / 2, (bh < 0 ? -bh : bh) / 2});
        }
        if (w <= 0 || h <= 0)
            return -1;
        most = std::max({most, w * h, listedW * listedH});
    }
    return most;
}

} // namespace

int jpegScans(const QByteArray& jpeg, int stopAfter)
{
    const qsizetype n = jpeg.size();
    const auto* p = reinterpret_cast<const uchar*>(jpeg.constData());
    if (n < 3 || p[0] != 0xFF || p[1] != 0xD8)
        return -1;
    int scans = 0;
    qsizetype i = 2;
    while (i < n) {
        // what is not a marker is skipped up to the next one, as a decoder does
        while (i < n && p[i] != 0xFF)
            ++i;
        while (i < n && p[i] == 0xFF)
            ++i;
        if (i >= n)
            break;
        const uchar marker = p[i++];
        if (marker == 0xD9) // the end
            break;
        if (marker == 0x00 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7))
            continue;
        if (i + 2 > n)
            break;
        const qsizetype length = qsizetype(p[i]) << 8 | p[i + 1];
        if (length < 2)
            break;
        i += length;
        if (marker != 0xDA)
            continue;
        if (++scans > stopAfter)
            return scans;
        // the scan's coded data runs to the next marker other than a stuffed byte or a restart
        while (i + 1 < n && !(p[i] == 0xFF && p[i + 1] != 0x00 && (p[i + 1] < 0xD0 || p[i + 1] > 0xD7)))
            ++i;
    }
    return scans;
}

PictureHeader readPictureHeader(const QByteArray& bytes, const QByteArray& serverType, int jpegScanBound)
{
    PictureHeader header;
    header.format = drawnFormat(bytes);
    if (header.format.isEmpty()) {
        header.picture = otherPicture(bytes) || serverType.trimmed().toLower().startsWith("image/");
        return header;
    }
    header.picture = true;
    if (header.format == "jpeg" && jpegScans(bytes, jpegScanBound) > jpegScanBound)
        return header;
    QByteArray data = bytes;
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, header.format);
    reader.setAutoDetectImageFormat(false);
    const QSize size = reader.size();
    if (!size.isValid())
        return header;
    header.pixels = int64_t(size.width()) * size.height();
    if (header.format == "gif")
        header.pixels = std::max(header.pixels, gifPixels(bytes));
    else if (header.format == "ico") {
        const int64_t entries = icoPixels(bytes);
        header.pixels = entries < 0 ? -1 : std::max(header.pixels, entries);
    }
    return header;
}

} // namespace fw
