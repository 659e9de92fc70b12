#pragma once

#include "framework/FolderItem.h"
#include "framework/Text.h"

#include <functional>

namespace fw {

class Window;

// The framework's folder chooser: a modal dialog that answers with the chosen folder.
class SelectFolderDialog {
public:
    String Title;
    String PromptText;
    FolderItem InitialDirectory;

    // Modal within the window (application-modal without one); an invalid item when the
    // user cancelled. A nested event loop runs meanwhile: the caller checks afterwards
    // that its window still exists.
    FolderItem ShowModalWithin(Window* parent);
    FolderItem ShowModal() { return ShowModalWithin(nullptr); }
};

// Tests answer the chooser at once: the hook returns the folder (an invalid item = cancel).
void setSelectFolderHook(std::function<FolderItem(SelectFolderDialog&, Window* parent)> hook);

} // namespace fw
