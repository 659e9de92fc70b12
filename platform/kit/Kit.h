#pragma once

#include "framework/Text.h"

namespace fw {
class FolderItem;
class HTMLViewer;
} // namespace fw

// The plug-in kit's members the program calls, over the framework stand-in.
namespace kit {

// One page back or forward in the viewer's history; nothing when there is none.
void GoBackMBS(fw::HTMLViewer& viewer);
void GoForwardMBS(fw::HTMLViewer& viewer);

// The item's absolute POSIX path, without a closing slash (but for the root).
fw::String UnixpathMBS(const fw::FolderItem& f);

} // namespace kit
