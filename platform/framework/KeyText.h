#pragma once

#include "framework/Text.h"

class QKeyEvent;
class QString;

namespace fw {

// The control characters that stand for keys without text.
constexpr char kBackspaceKey = '\x08';
constexpr char kTabKey = '\t';
constexpr char kReturnKey = '\r';
constexpr char kEscapeKey = '\x1B';
constexpr char kLeftArrowKey = '\x1C';
constexpr char kRightArrowKey = '\x1D';
constexpr char kUpArrowKey = '\x1E';
constexpr char kDownArrowKey = '\x1F';

// A key as windows and canvases report it: arrows, Return, Escape, Backspace and Tab as
// their control characters, other keys as their text.
String keyText(QKeyEvent* e);

// A key combination in the menus' notation ("Cmd+Q") as Qt reads it.
QString shortcutKeys(const String& keys);

} // namespace fw
