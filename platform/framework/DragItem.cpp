/*
 * Routes Qt drag-and-drop events to observers kept per window. A single application-wide event
 * filter, installed when the first observer is added, maps the widget under each drag event to its
 * registered top-level Window. It keeps that window's state: whether the drag is inside, whether a
 * leave is waiting, and a generation token that expires when the window's entry is erased. Leaves
 * are deferred one turn, so a move between child widgets still counts as inside. Drops go to
 * ordinary observers first, then to fallbacks such as the file drop that raises DropObject.
 */
#include "framework/DragItem.h"

#include "framework/Lifetimes.h"
#include "framework/Window.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMainWindow>
#include <QMimeData>
#include <QUrl>

#include <algorithm>
#include <map>
#include <memory>

namespace fw {

DragItem::DragItem(std::vector<fw::FolderItem> files)
    : m_files(std::move(files))
{ }

// Past the end, an empty list included, yields a default FolderItem rather than failing.
fw::FolderItem DragItem::FolderItem() const { return m_index < m_files.size() ? m_files[m_index] : fw::FolderItem(); }

bool DragItem::NextItem()
{
    // With two files, the first call moves the index from 0 to 1 and returns true; the next finds
    // 2 ≥ 2 and returns false, leaving the index on the last file.
    if (m_index + 1 >= m_files.size())
        return false;
    ++m_index;
    return true;
}

std::vector<FolderItem> localFilesOf(const QMimeData* mime)
{
    std::vector<FolderItem> out;
    if (!mime || !mime->hasUrls())
        return out;
    // Non-file URLs and paths that no longer exist are skipped, so the result may be shorter than
    // the URL list, or empty.
    for (const QUrl& url : mime->urls()) {
        if (!url.isLocalFile())
            continue;
        const FolderItem item(url.toLocalFile().toStdString());
        if (item.Exists())
            out.push_back(item);
    }
    return out;
}

namespace {

struct WindowDrags {
    std::vector<DragObserver*> observers;
    bool inside = false;
    bool leavePending = false;
    // Only the registry entry owns this flag, so erasing the entry expires every weak_ptr taken
    // from it; that is how a deferred leave or a running drop notices the window's entry is gone.
    std::shared_ptr<bool> generation = std::make_shared<bool>(true);
};

std::map<Window*, WindowDrags>& registry()
{
    static std::map<Window*, WindowDrags> r;
    return r;
}

Window* windowOf(QObject* o)
{
    auto* widget = qobject_cast<QWidget*>(o);
    if (!widget)
        return nullptr;
    // Matching the top-level widget makes a drag over any nested control resolve to its window; a
    // window with no observers is not in the registry and gives null.
    QWidget* top = widget->window();
    for (auto& [w, _] : registry())
        if (w->frameWidget() == top)
            return w;
    return nullptr;
}

void enter(WindowDrags& d, const QMimeData* mime)
{
    d.inside = true;
    d.leavePending = false;
    // The loop runs over a copy, so an observer that adds or removes observers inside its callback
    // cannot invalidate it.
    const auto observers = d.observers;
    for (DragObserver* o : observers)
        o->dragEntered(mime);
}

void leave(Window* w)
{
    auto it = registry().find(w);
    if (it == registry().end() || !it->second.inside)
        return;
    it->second.inside = false;
    it->second.leavePending = false;
    const auto observers = it->second.observers;
    for (DragObserver* o : observers) {
        // an observer may have gone with its window inside an earlier one's handler
        auto again = registry().find(w);
        if (again == registry().end())
            return;
        if (std::find(again->second.observers.begin(), again->second.observers.end(), o) !=
            again->second.observers.end())
            o->dragLeft();
    }
}

// One filter on the application sees drag events of every widget and hands them to the
// window under the pointer.
class DragRouter : public QObject {
public:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        switch (e->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::DragLeave:
        case QEvent::Drop:
            break;
        default:
            return false;
        }
        Window* w = windowOf(o);
        if (!w)
            return false;
        WindowDrags& d = registry()[w];
        switch (e->type()) {
        case QEvent::DragEnter: {
            auto* ev = static_cast<QDragEnterEvent*>(e);
            bool wanted = false;
            // Every observer is asked, even after one has already wanted the drag, because
            // wantsDrag stands first in the ||.
            for (DragObserver* obs : d.observers)
                wanted = obs->wantsDrag(ev->mimeData()) || wanted;
            // Returning false lets Qt handle the event as usual, so the drag shows as refused.
            if (!wanted)
                return false;
            ev->acceptProposedAction();
            // Inside with a pending leave means the previous widget's DragLeave is still deferred;
            // this enter cancels it and is reported as a move.
            if (d.inside && d.leavePending) {
                // from one control to another: still inside the window
                d.leavePending = false;
                const auto observers = d.observers;
                for (DragObserver* obs : observers)
                    obs->dragMoved(ev->mimeData());
            } else if (!d.inside) {
                enter(d, ev->mimeData());
            }
            return true;
        }
        case QEvent::DragMove: {
            // Moves only count after an accepted enter.
            if (!d.inside)
                return false;
            auto* ev = static_cast<QDragMoveEvent*>(e);
            ev->acceptProposedAction();
            const auto observers = d.observers;
            for (DragObserver* obs : observers)
                obs->dragMoved(ev->mimeData());
            return true;
        }
        case QEvent::DragLeave: {
            if (!d.inside)
                return false;
            // a move to another control of the window leaves one widget and enters the next
            d.leavePending = true;
            // If no DragEnter clears leavePending before the queued call runs, the pointer really
            // left the window and the observers get dragLeft.
            std::weak_ptr<bool> gen = d.generation;
            later(w->frameWidget(), [w, gen] {
                // An expired token means the entry was erased; an entry created again later under
                // the same Window pointer must not receive this stale leave.
                if (gen.expired())
                    return;
                auto it = registry().find(w);
                if (it != registry().end() && it->second.leavePending)
                    leave(w);
            });
            return true;
        }
        case QEvent::Drop: {
            if (!d.inside)
                return false;
            auto* ev = static_cast<QDropEvent*>(e);
            ev->acceptProposedAction();
            // keep what the drop carries: a handler may run the event loop
            QMimeData copy;
            for (const QString& f : ev->mimeData()->formats())
                copy.setData(f, ev->mimeData()->data(f));
            if (ev->mimeData()->hasUrls())
                copy.setUrls(ev->mimeData()->urls());
            // Taken before leave, whose observer callbacks may erase the window's entry.
            std::weak_ptr<bool> gen = d.generation;
            const auto observers = d.observers;
            // Observers get dragLeft before any dropped call, so the drop ends the tracked drag.
            leave(w);
            // Two passes: observers that are not fallbacks first, then fallbacks, each pass in
            // order of registration. The first that returns true ends the search, and the drop
            // counts as accepted even when none takes it.
            for (bool fallbacks : {false, true}) {
                for (DragObserver* obs : observers) {
                    if (gen.expired())
                        return true;
                    auto it = registry().find(w);
                    if (it == registry().end())
                        return true;
                    // Skips observers of the other pass and any observer removed by an earlier
                    // handler.
                    if (obs->fallback() != fallbacks ||
                        std::find(it->second.observers.begin(), it->second.observers.end(), obs) ==
                            it->second.observers.end())
                        continue;
                    if (obs->dropped(&copy))
                        return true;
                }
            }
            return true;
        }
        default:
            return false;
        }
    }
};

void ensureRouter()
{
    static DragRouter* router = nullptr;
    // Before a QApplication exists nothing is installed, and a later call tries again.
    if (router || !qApp)
        return;
    router = new DragRouter();
    qApp->installEventFilter(router);
}

} // namespace

void addDragObserver(Window* w, DragObserver* o)
{
    if (!w || !o)
        return;
    ensureRouter();
    auto& obs = registry()[w].observers;
    // Adding the same observer twice keeps a single entry.
    if (std::find(obs.begin(), obs.end(), o) == obs.end())
        obs.push_back(o);
    // Qt hands a drag only to widgets that accept drops; the content's controls pass theirs up
    w->frameWidget()->setAcceptDrops(true);
    w->contentWidget()->setAcceptDrops(true);
}

void removeDragObserver(Window* w, DragObserver* o)
{
    auto it = registry().find(w);
    if (it == registry().end())
        return;
    auto& obs = it->second.observers;
    obs.erase(std::remove(obs.begin(), obs.end(), o), obs.end());
    // Removing the last observer erases the window's entry, which expires its generation: a drag
    // in progress then ends without dragLeft.
    if (obs.empty())
        registry().erase(it);
}

// Erases the entry without calling dragLeft on any observer.
void forgetDragObservers(Window* w) { registry().erase(w); }

// The framework's own file drop: files and folders of this machine, handed to DropObject.
class FileDropObserver : public DragObserver {
public:
    explicit FileDropObserver(Window* w)
        : m_window(w)
    { }
    bool wantsDrag(const QMimeData* mime) override { return !localFilesOf(mime).empty(); }
    // As a fallback, the file drop reaches DropObject only when no other observer took it.
    bool fallback() const override { return true; }
    bool dropped(const QMimeData* mime) override
    {
        std::vector<FolderItem> files = localFilesOf(mime);
        if (files.empty())
            return false;
        DragItem item(std::move(files));
        m_window->Event_DropObject(item, 0);
        return true;
    }

private:
    Window* m_window;
};

void Window::AcceptFileDrop(const String&)
{
    // A second call changes nothing, so the window keeps one file-drop observer.
    if (m_fileDrop)
        return;
    m_fileDrop = std::make_unique<FileDropObserver>(this);
    addDragObserver(this, m_fileDrop.get());
}

} // namespace fw
