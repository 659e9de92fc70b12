/*
 * Turns byte counts into progress texts and scales progress to a bar's range.
 */
#include "downloads/FormatSize.h"

#include <cmath>
#include <cstdlib>

namespace {

// "###.00": no leading zero before the point, exactly two decimals.
fw::String pattern(double value)
{
    // Rounding to hundredths first lets a carry reach the whole part: 1.999 gives 200 and "2.00".
    // Under 1 no whole digits appear, so 0.5 gives ".50".
    const long long hundredths = std::llround(value * 100.0);
    const long long magnitude = std::llabs(hundredths);
    fw::String out = hundredths < 0 ? "-" : "";
    if (magnitude >= 100)
        out += std::to_string(magnitude / 100);
    const long long fraction = magnitude % 100;
    out += '.';
    out += static_cast<char>('0' + fraction / 10);
    out += static_cast<char>('0' + fraction % 10);
    return out;
}

} // namespace

fw::String FormatSize(int32_t count)
{
    const double bytes = static_cast<double>(count);
    // 1536 bytes gives "1.50 Ko", while exactly 1048576 stays "1024.00 Ko".
    if (count > 1024 * 1024)
        return pattern(bytes / 1024 / 1024) + " Mo";
    if (count > 1024)
        return pattern(bytes / 1024) + " Ko";
    return pattern(bytes) + " Bit(s)";
}

int32_t DownloadPercentage(int32_t maximum, int32_t received, int32_t total)
{
    if (total == 0)
        return 0;
    // Doubles keep maximum × received from overflowing int32. For example, 100 × 50,000,000 /
    // 200,000,000 gives 25.
    return fw::toInt32(static_cast<double>(maximum) * static_cast<double>(received) / static_cast<double>(total));
}
