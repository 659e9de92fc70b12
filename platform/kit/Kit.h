#pragma once

namespace fw {
class HTMLViewer;
}

// The plug-in kit's members the program calls, over the framework stand-in.
namespace kit {

// One page back or forward in the viewer's history; nothing when there is none.
void GoBackMBS(fw::HTMLViewer& viewer);
void GoForwardMBS(fw::HTMLViewer& viewer);

} // namespace kit
