#pragma once

#include "framework/Text.h"

class QKeyEvent;

namespace fw {

// A key as windows and canvases report it: arrows, Return, Escape, Backspace and Tab as
// their control characters, other keys as their text.
String keyText(QKeyEvent* e);

} // namespace fw
