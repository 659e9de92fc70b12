#pragma once

#include <QByteArray>

#include <algorithm>
#include <cstdint>

// A grey progressive JPEG of width x height: a first scan codes every block's DC, then each of
// `scans` more scans codes the block's AC coefficients as zeros, in end-of-band runs. A valid
// picture of a few bytes a scan, each scan costing its decoder a pass over every block.
inline QByteArray progressiveJpeg(int width, int height, int scans)
{
    QByteArray out;
    const auto u8 = [&](int v) { out.append(char(v & 0xFF)); };
    const auto u16 = [&](int v) {
        u8(v >> 8);
        u8(v);
    };
    // entropy-coded bits, most significant first; a 0xFF byte is followed by a stuffed 0
    uint32_t acc = 0;
    int bits = 0;
    const auto put = [&](uint32_t value, int count) {
        for (int i = count - 1; i >= 0; --i) {
            acc = acc << 1 | ((value >> i) & 1);
            if (++bits == 8) {
                u8(int(acc));
                if ((acc & 0xFF) == 0xFF)
                    u8(0);
                acc = 0;
                bits = 0;
            }
        }
    };
    const auto flush = [&] {
        if (bits > 0)
            put((1u << (8 - bits)) - 1, 8 - bits); // padded with ones
    };
    const auto scan = [&](int ss, int se) {
        u16(0xFFDA);
        u16(8);
        u8(1); // one component
        u8(1); // component 1
        u8(0x00); // DC table 0, AC table 0
        u8(ss);
        u8(se);
        u8(0x00); // no successive approximation
    };

    u16(0xFFD8);
    u16(0xFFDB); // quantisation: all ones
    u16(67);
    u8(0);
    for (int i = 0; i < 64; ++i)
        u8(1);
    u16(0xFFC2); // progressive, one grey component
    u16(11);
    u8(8);
    u16(height);
    u16(width);
    u8(1);
    u8(1);
    u8(0x11);
    u8(0);
    u16(0xFFC4); // DC table 0: one code, "0", for a difference of nothing
    u16(2 + 1 + 16 + 1);
    u8(0x00);
    u8(1);
    for (int i = 1; i < 16; ++i)
        u8(0);
    u8(0x00);
    u16(0xFFC4); // AC table 0: the fifteen end-of-band runs, four bits each (code k for run k)
    u16(2 + 1 + 16 + 15);
    u8(0x10);
    for (int i = 1; i <= 16; ++i)
        u8(i == 4 ? 15 : 0);
    for (int r = 0; r < 15; ++r)
        u8(r << 4);

    const int64_t blocks = int64_t((width + 7) / 8) * ((height + 7) / 8);
    scan(0, 0);
    for (int64_t b = 0; b < blocks; ++b)
        put(0, 1);
    flush();
    for (int s = 0; s < scans; ++s) {
        scan(1, 63);
        for (int64_t left = blocks; left > 0;) {
            const int64_t run = std::min<int64_t>(left, 32767);
            int r = 0;
            while ((int64_t(2) << r) <= run)
                ++r;
            put(uint32_t(r), 4);
            put(uint32_t(run - (int64_t(1) << r)), r);
            left -= run;
        }
        flush();
    }
    u16(0xFFD9);
    return out;
}
