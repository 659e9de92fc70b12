/*
 * Turns Qt drag data into the kit's drag items and passes window drag events to the tracker and
 * receiver handlers. DragItemMBS builds one item per URL and marks local files as file references.
 * Item IDs are 1-based indexes into that list. WindowDragObserver registers itself with one window
 * at a time.
 */
#include "kit/Drag.h"

#include <QMimeData>
#include <QUrl>

namespace kit {

DragFolderItemMBS::DragFolderItemMBS(fw::FolderItem file)
    : m_file(std::move(file))
{ }

DragItemMBS::DragItemMBS(const QMimeData* mime)
{
    // A null mime, as dragLeft passes, leaves the drag with no items.
    if (!mime)
        return;
    if (mime->hasUrls()) {
        for (const QUrl& url : mime->urls()) {
            Item it;
            it.fileReference = url.isLocalFile();
            if (it.fileReference)
                it.file = fw::FolderItem(url.toLocalFile().toStdString());
            m_items.push_back(it);
        }
    } else if (!mime->formats().isEmpty()) {
        m_items.push_back(Item());
    }
}

// IDs are 1-based: with two items, 1 and 2 map to themselves, while 0 or 3 give 0.
int32_t DragItemMBS::ItemID(int32_t index) const { return index >= 1 && index <= ItemCount() ? index : 0; }

const DragItemMBS::Item* DragItemMBS::item(int32_t itemID) const
{
    return itemID >= 1 && itemID <= ItemCount() ? &m_items[static_cast<std::size_t>(itemID - 1)] : nullptr;
}

bool DragItemMBS::FlavorFileReferenceAvailable(int32_t itemID) const
{
    const Item* it = item(itemID);
    return it && it->fileReference;
}

DragFolderItemPtr DragItemMBS::FlavorFileReference(int32_t itemID) const
{
    const Item* it = item(itemID);
    if (!it || !it->fileReference)
        return nullptr;
    return std::make_shared<DragFolderItemMBS>(it->file);
}

WindowDragObserver::~WindowDragObserver() { Close(); }

bool WindowDragObserver::AttachWindow(fw::Window* w)
{
    if (!w)
        return false;
    // Unregisters from any earlier window first, so the observer is attached to at most one
    // window.
    Close();
    m_window = w;
    fw::addDragObserver(w, this);
    return true;
}

void WindowDragObserver::Close()
{
    if (m_window)
        fw::removeDragObserver(m_window, this);
    m_window = nullptr;
}

void DragTrackerMBS::dragEntered(const QMimeData* mime)
{
    DragItemMBS drag(mime);
    // Enter goes to the handler before the window; dragLeft reverses the order, window then
    // handler.
    Event_Dragging(kDragTrackingEnterHandler, &drag);
    Event_Dragging(kDragTrackingEnterWindow, &drag);
}

void DragTrackerMBS::dragMoved(const QMimeData* mime)
{
    DragItemMBS drag(mime);
    Event_Dragging(kDragTrackingInWindow, &drag);
}

void DragTrackerMBS::dragLeft()
{
    DragItemMBS drag(nullptr);
    Event_Dragging(kDragTrackingLeaveWindow, &drag);
    Event_Dragging(kDragTrackingLeaveHandler, &drag);
}

bool DragReceiverMBS::dropped(const QMimeData* mime)
{
    DragItemMBS drag(mime);
    return Event_Received(&drag);
}

} // namespace kit
