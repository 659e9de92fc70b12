#pragma once

#include "framework/DragItem.h"
#include "framework/FolderItem.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace fw {
class Window;
}

// The plug-in kit's drag tracking and receiving on a window, over the framework's drag routing.
namespace kit {

// A file reference carried by a drag. File is nil when the reference names nothing on this machine.
class DragFolderItemMBS {
public:
    explicit DragFolderItemMBS(fw::FolderItem file);
    const fw::FolderItem* File() const { return m_file.Exists() ? &m_file : nullptr; }

private:
    fw::FolderItem m_file;
};
using DragFolderItemPtr = std::shared_ptr<DragFolderItemMBS>;

// The items of one drag: each address it carries, or one item for dragged text.
class DragItemMBS {
public:
    explicit DragItemMBS(const QMimeData* mime);
    int32_t ItemCount() const { return static_cast<int32_t>(m_items.size()); }
    // Reference of the index-th item, from 1; 0 outside.
    int32_t ItemID(int32_t index) const;
    // Whether the item is a file reference (a file:// address), existing or not.
    bool FlavorFileReferenceAvailable(int32_t itemID) const;
    // Nil when the item is no file reference.
    DragFolderItemPtr FlavorFileReference(int32_t itemID) const;

private:
    struct Item {
        bool fileReference = false;
        fw::FolderItem file;
    };
    const Item* item(int32_t itemID) const;
    std::vector<Item> m_items;
};

// Tracking messages of Dragging, by the OS's numbers.
constexpr int32_t kDragTrackingEnterHandler = 1;
constexpr int32_t kDragTrackingEnterWindow = 2;
constexpr int32_t kDragTrackingInWindow = 3;
constexpr int32_t kDragTrackingLeaveWindow = 4;
constexpr int32_t kDragTrackingLeaveHandler = 5;

// Watches the drags over one window at a time; every drag is shown as accepted.
class WindowDragObserver : public fw::DragObserver {
public:
    ~WindowDragObserver() override;
    // Watches w from now on, instead of the window watched so far.
    bool AttachWindow(fw::Window* w);
    void Close();

private:
    bool wantsDrag(const QMimeData*) override { return true; }
    fw::Window* m_window = nullptr;
};

// Raises Dragging for every drag over the attached window: 1 and 2 when it enters, 3 while it
// moves, 4 and 5 when it leaves (also just before a drop).
class DragTrackerMBS : public WindowDragObserver {
protected:
    virtual bool Event_Dragging(int32_t, DragItemMBS*) { return false; }

private:
    void dragEntered(const QMimeData* mime) override;
    void dragMoved(const QMimeData* mime) override;
    void dragLeft() override;
};

// Raises Received when a drag is dropped on the attached window.
class DragReceiverMBS : public WindowDragObserver {
protected:
    virtual bool Event_Received(DragItemMBS*) { return false; }

private:
    bool dropped(const QMimeData* mime) override;
};

} // namespace kit
