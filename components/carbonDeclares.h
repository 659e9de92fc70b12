#pragma once

#include <cstdint>

namespace fw {
class Window;
}

namespace carbonDeclares {

// Resizes the window with the OS's sliding transition, keeping one point of its frame in
// place: 0 top-left, 1 top-right, 2 bottom-left, 3 bottom-right corner, 4 middle of the
// top, 5 of the left, 6 of the bottom, 7 of the right edge; any other anchor keeps the
// frame as it is during the slide. Raises fw::NilObjectException for a nil window.
void SmoothResize(fw::Window* w, int32_t newWidth, int32_t newHeight, int32_t anchor);

} // namespace carbonDeclares
