#pragma once

#include "framework/Text.h"

#include <cstdint>

// The byte-count text of the progress lines: "###.00" then " Mo", " Ko" or " Bit(s)".
// Units are powers of 1024 and the boundaries strict (1024 bytes is still " Bit(s)").
fw::String FormatSize(int32_t count);

// The value of a progress bar running from 0 to maximum: maximum x received / total,
// computed in double precision. A total of 0 (no length announced) gives 0.
int32_t DownloadPercentage(int32_t maximum, int32_t received, int32_t total);
