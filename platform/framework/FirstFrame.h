#pragma once

class QWidget;

namespace fw {

// Before a window is first shown: where the display shows an unpainted window as black (X
// without a compositor), gives the window its own content as its background, so the first
// frame on the screen is the window and not black while the first paint is on its way. The
// background is let go once the window has been exposed and painted.
void paintBeforeFirstMap(QWidget* frame);

} // namespace fw
