#pragma once

#include "framework/FolderItem.h"
#include "framework/Text.h"

#include <vector>

class QMimeData;

namespace fw {

class Window;

// The files of one drop, as the window's DropObject event gets them: the current item
// and NextItem to go on.
class DragItem {
public:
    explicit DragItem(std::vector<fw::FolderItem> files);
    fw::FolderItem FolderItem() const;
    bool NextItem();
    int ItemCount() const { return static_cast<int>(m_files.size()); }

private:
    std::vector<fw::FolderItem> m_files;
    std::size_t m_index = 0;
};

// The local files and folders a drag carries (existing ones only), in order.
std::vector<FolderItem> localFilesOf(const QMimeData* mime);

// Stand-in internals: what the kit's drag tracking and receiving plug into. A window with
// observers takes the drags over any of its widgets; enter and leave are the window's,
// not its controls'.
class DragObserver {
public:
    virtual ~DragObserver() = default;
    // Whether this observer wants the drag shown as accepted.
    virtual bool wantsDrag(const QMimeData* mime) = 0;
    virtual void dragEntered(const QMimeData*) { }
    virtual void dragMoved(const QMimeData*) { }
    virtual void dragLeft() { }
    // true = the drop was taken here; later observers are then not asked.
    virtual bool dropped(const QMimeData*) { return false; }
    // Asked about a drop only after every other observer passed it on.
    virtual bool fallback() const { return false; }
};

void addDragObserver(Window* w, DragObserver* o);
void removeDragObserver(Window* w, DragObserver* o);
// Every observer of the window is let go (the window is being destroyed).
void forgetDragObservers(Window* w);

} // namespace fw
