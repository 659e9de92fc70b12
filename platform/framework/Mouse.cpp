/*
 * Each function queries QCursor separately, so X and Y may be read at different moments.
 */
#include "framework/Mouse.h"

#include <QCursor>

namespace fw::System {

int MouseX() { return QCursor::pos().x(); }
int MouseY() { return QCursor::pos().y(); }

} // namespace fw::System
