#pragma once

namespace fw::System {

// The mouse's global position on the screen, in pixels.
int MouseX();
int MouseY();

} // namespace fw::System
