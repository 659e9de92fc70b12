#include "kit/Kit.h"

#include "framework/HTMLViewer.h"

namespace kit {

void GoBackMBS(fw::HTMLViewer& viewer) { viewer.GoBack(); }
void GoForwardMBS(fw::HTMLViewer& viewer) { viewer.GoForward(); }

} // namespace kit
