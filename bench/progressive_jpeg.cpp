// Writes a grey progressive JPEG to the standard output: a first scan of every block's DC, then
// SCANS more scans of nothing but end-of-band runs. A valid picture of a few bytes a scan, each
// scan costing its decoder a pass over every block (tests/support/ProgressiveJpeg.h).
// Usage: progressive_jpeg WIDTH HEIGHT SCANS > picture.jpg

#include "support/ProgressiveJpeg.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s WIDTH HEIGHT SCANS\n", argv[0]);
        return 2;
    }
    const QByteArray jpeg = progressiveJpeg(std::atoi(argv[1]), std::atoi(argv[2]), std::atoi(argv[3]));
    return std::fwrite(jpeg.constData(), 1, size_t(jpeg.size()), stdout) == size_t(jpeg.size()) ? 0 : 1;
}
