#pragma once

#include "framework/FolderItem.h"
#include "framework/Text.h"

namespace fw {
class Window;
}

// Where downloads go: the folder the user chooses holds the folder "Downloads Lunavelt".
namespace downloadsfolder {

// The settings file keeps the chosen path in a length-prefixed string of at most 255 bytes.
constexpr std::size_t kMaxPathBytes = 255;

// Shows the folder chooser within the window. The chosen folder, or an invalid item when the
// user cancelled or chose a folder whose path the settings cannot hold (the user is told so,
// in English or French).
fw::FolderItem choose(fw::Window& within, bool english);

// Whether the settings can keep the path whole; when not, the user is told so, in English or
// French. Every path that reaches the stored downloads folder passes here, whatever set it.
bool keepable(const fw::String& path, bool english);

// Creates the downloads folder inside the chosen one; an existing folder is left as it is.
void create(const fw::String& chosenPath);

// Before a download or a burn: while no folder is stored, asks for one within the window,
// stores it and creates the downloads folder at once. Whether a folder is stored afterwards.
bool ensureChosen(fw::Window& within);

} // namespace downloadsfolder
