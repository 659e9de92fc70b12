#pragma once

#include "framework/Text.h"

class QKeyEvent;
class QString;

namespace fw {

// A key as windows and canvases report it: arrows, Return, Escape, Backspace and Tab as
// their control characters, other keys as their text.
String keyText(QKeyEvent* e);

// A key combination in the menus' notation ("Cmd+Q") as Qt reads it.
QString shortcutKeys(const String& keys);

} // namespace fw
