/*
 * Checks size formatting and progress percentages against tables of inputs and exact expected
 * texts or numbers. Each row runs under a scoped trace that names its input. FormatSize keeps
 * counts up to 1024 in Bit(s) and moves to the next unit only strictly above 1024 and 1048576,
 * always with two decimals. DownloadPercentage scales received over total to a maximum and rounds
 * the result; it returns 0 when the total is 0, and it does not overflow when the product passes
 * 32 bits.
 */
#include "downloads/FormatSize.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

TEST(FormatSize, UnitsPatternAndStrictBoundaries)
{
    struct Case {
        int32_t count;
        const char* text;
    };
    // Boundaries: 1024 stays in Bit(s), while 1025 gives 1025/1024 = 1.0009, shown as 1.00 Ko. The
    // int32 maximum gives 2147483647/1048576 = 2047.9999, which rounds up to 2048.00 Mo. Negative
    // counts never change unit.
    const Case cases[] = {
        {0, ".00 Bit(s)"},          {1, "1.00 Bit(s)"},
        {512, "512.00 Bit(s)"},     {1023, "1023.00 Bit(s)"},
        {1024, "1024.00 Bit(s)"},   {1025, "1.00 Ko"},
        {1536, "1.50 Ko"},          {1100, "1.07 Ko"}, // 1.0742 rounds down
        {1029, "1.00 Ko"},          {1048576, "1024.00 Ko"},
        {1048577, "1.00 Mo"},       {5242880, "5.00 Mo"},
        {1073741824, "1024.00 Mo"}, {std::numeric_limits<int32_t>::max(), "2048.00 Mo"},
        {-5, "-5.00 Bit(s)"},       {std::numeric_limits<int32_t>::min(), "-2147483648.00 Bit(s)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        EXPECT_EQ(FormatSize(c.count), c.text);
    }
}

TEST(DownloadPercentage, ComputedWithoutOverflowAndNeverDividingByZero)
{
    struct Case {
        int32_t maximum, received, total, expected;
    };
    const int32_t big = std::numeric_limits<int32_t>::max();
    // Worked rows: 100 × 50000000 / 100000000 needs 5000000000 in between, too large for int32.
    // 2/3 of 100 is 66.67, which rounds to 67. A received count above the total gives 150 and is
    // left for the bar to clamp.
    const Case cases[] = {
        {100, 0, 2000, 0},      {100, 1000, 2000, 50},
        {100, 2000, 2000, 100}, {100, 50000000, 100000000, 50}, // the product lies beyond 32 bits
        {100, big, big, 100},   {100, 1, 3, 33},
        {100, 2, 3, 67}, // rounded, not cut
        {100, 12345, 0, 0}, // no length announced
        {0, 500, 1000, 0},      {100, 3000, 2000, 150}, // more than announced: the bar clamps it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.maximum << " x " << c.received << " / " << c.total);
        EXPECT_EQ(DownloadPercentage(c.maximum, c.received, c.total), c.expected);
    }
}
