#include "framework/Window.h"
#include "framework/KeyText.h"

#include "framework/Application.h"
#include "framework/Controls.h"
#include "framework/DragItem.h"
#include "framework/FirstFrame.h"
#include "framework/Lifetimes.h"
#include "framework/Toolbar.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLayout>
#include <QMainWindow>
#include <QPainter>
#include <QPicture>
#include <QResizeEvent>
#include <QScreen>
#include <QShortcut>
#include <QThread>
#include <QToolBar>
#include <QWindow>

#include <algorithm>
#include <map>

namespace fw {

namespace {
std::map<std::type_index, Window*>& liveWindows()
{
    static std::map<std::type_index, Window*> live;
    return live;
}

std::vector<Window*>& windowRegistry()
{
    static std::vector<Window*> all;
    return all;
}

// Constant-initialised: observers may be added at any time and told up to the process's end.
constinit std::vector<std::function<void(Window*)>> g_closeObservers;

// A window of fixed size keeps its width: toolbar items that do not fit go to the bar's
// overflow menu instead of widening the frame.
void capToolbar(Toolbar* t, bool resizable, int width)
{
    if (t && t->nativeBar())
        t->nativeBar()->setMaximumWidth(resizable ? QWIDGETSIZE_MAX : width);
}

} // namespace

// The top-level widget of a window.
class WindowFrame : public QMainWindow {
public:
    explicit WindowFrame(Window* owner)
        : m_owner(owner)
    { }
    void detach() { m_owner = nullptr; }

protected:
    void closeEvent(QCloseEvent* e) override
    {
        if (m_owner && !m_owner->isClosed()) {
            if (m_owner->Event_CancelClose(false)) {
                e->ignore();
                return;
            }
            m_owner->closedByUser();
        }
        e->accept();
    }
    void changeEvent(QEvent* e) override
    {
        QMainWindow::changeEvent(e);
        if (!m_owner)
            return;
        if (e->type() == QEvent::ActivationChange) {
            if (isActiveWindow()) {
                if (Application* app = Application::instance())
                    app->bringToFront(m_owner);
                m_owner->Event_Activate();
            } else {
                m_owner->Event_Deactivate();
            }
        } else if (e->type() == QEvent::WindowStateChange) {
            if (isMinimized())
                m_owner->Event_Minimize();
            else if (static_cast<QWindowStateChangeEvent*>(e)->oldState() & Qt::WindowMinimized)
                m_owner->Event_Restore();
        }
    }
    void keyPressEvent(QKeyEvent* e) override
    {
        if (m_owner && m_owner->Event_KeyDown(keyText(e)))
            return;
        // Return presses the default button, as in a dialog
        if (m_owner && (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && m_owner->pushDefaultButton())
            return;
        QMainWindow::keyPressEvent(e);
    }

private:
    Window* m_owner;
};

// The content area: backdrop, Paint, and clicks on the background.
class ContentArea : public QWidget {
public:
    explicit ContentArea(Window* owner)
        : m_owner(owner)
    { }
    void detach() { m_owner = nullptr; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (!m_owner)
            return;
        QPainter p(this);
        if (PicturePtr pic = m_owner->Backdrop())
            p.drawImage(0, 0, pic->composed());
        Graphics g(&p, width(), height());
        m_owner->Event_Paint(g);
    }
    void mousePressEvent(QMouseEvent* e) override
    {
        if (m_owner && m_owner->Event_MouseDown(e->position().toPoint().x(), e->position().toPoint().y()))
            return;
        QWidget::mousePressEvent(e);
    }
    void mouseMoveEvent(QMouseEvent* e) override
    {
        if (m_owner && (e->buttons() & Qt::LeftButton))
            m_owner->Event_MouseDrag(e->position().toPoint().x(), e->position().toPoint().y());
    }
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        if (m_owner)
            m_owner->Event_MouseUp(e->position().toPoint().x(), e->position().toPoint().y());
    }
    // A resizable window opens at its design size.
    QSize sizeHint() const override;
    // Controls follow the edges they are locked to.
    void resizeEvent(QResizeEvent* e) override
    {
        if (!m_owner || !e->oldSize().isValid())
            return;
        const int dw = e->size().width() - e->oldSize().width();
        const int dh = e->size().height() - e->oldSize().height();
        for (Control* c : m_owner->m_controls) {
            int l = c->Left(), t = c->Top(), w = c->Width(), h = c->Height();
            if (c->LockRight) {
                if (c->LockLeft)
                    w += dw;
                else
                    l += dw;
            }
            if (c->LockBottom) {
                if (c->LockTop)
                    h += dh;
                else
                    t += dh;
            }
            if (l != c->Left() || t != c->Top() || w != c->Width() || h != c->Height())
                c->setBounds(l, t, w, h);
        }
    }

private:
    Window* m_owner;
};

struct Window::Impl {
    WindowFrame* frame = nullptr;
    ContentArea* content = nullptr;
    String title;
    int width = 300;
    int height = 300;
};

QSize ContentArea::sizeHint() const
{
    return m_owner ? QSize(m_owner->d->width, m_owner->d->height) : QWidget::sizeHint();
}

Window::Window()
    : d(std::make_unique<Impl>())
    , m_alive(std::make_shared<bool>(true))
{
    d->frame = new WindowFrame(this);
    d->frame->setAttribute(Qt::WA_DeleteOnClose, false);
    d->content = new ContentArea(this);
    d->content->setFixedSize(d->width, d->height);
    d->frame->setCentralWidget(d->content);
    d->frame->setUnifiedTitleAndToolBarOnMac(true);
    if (Application* app = Application::instance())
        app->registerWindow(this);
    windowRegistry().push_back(this);
}

Window::~Window()
{
    tellClosed();
    *m_alive = false;
    // a closed window deleted by other hands before the application got to it
    Kept::disown(this);
    forgetDragObservers(this);
    auto& all = windowRegistry();
    all.erase(std::remove(all.begin(), all.end(), this), all.end());
    if (Application* app = Application::instance())
        app->unregisterWindow(this);
    if (m_hasLiveType) {
        for (auto it = liveWindows().begin(); it != liveWindows().end(); ++it) {
            if (it->second == this) {
                liveWindows().erase(it);
                break;
            }
        }
    }
    d->frame->detach();
    d->content->detach();
    // controls are owned by the program's window class; their widgets die with the frame
    delete d->frame;
}

QMainWindow* Window::frameWidget() const { return d->frame; }
QWidget* Window::contentWidget() const { return d->content; }

String Window::Title() const { return d->title; }

void Window::setTitle(const String& title)
{
    d->title = title;
    d->frame->setWindowTitle(QString::fromStdString(title));
}

int Window::Width() const { return d->width; }
int Window::Height() const { return d->height; }

void Window::setSize(int width, int height)
{
    d->width = std::max(1, width);
    d->height = std::max(1, height);
    if (Resizable) {
        d->content->setMinimumSize(64, 64);
        d->content->setMaximumSize(32000, 32000);
        d->frame->layout()->setSizeConstraint(QLayout::SetDefaultConstraint);
        d->content->resize(d->width, d->height);
        // not adjustSize: it would clamp a large design to part of the screen
        d->frame->resize(d->frame->sizeHint());
    } else {
        d->content->setFixedSize(d->width, d->height);
        d->frame->layout()->setSizeConstraint(QLayout::SetFixedSize);
    }
    capToolbar(m_toolbar, Resizable, d->width);
}

int Window::Left() const { return d->frame->geometry().x(); }
int Window::Top() const { return d->frame->geometry().y(); }
// move() places the outer frame; Left and Top are inside it, so setLeft(Left()) stays put.
void Window::setLeft(int x)
{
    d->frame->move(x - (d->frame->geometry().x() - d->frame->x()), d->frame->y());
    m_placed = true;
}
void Window::setTop(int y)
{
    d->frame->move(d->frame->x(), y - (d->frame->geometry().y() - d->frame->y()));
    m_placed = true;
}

void Window::setBackdrop(const PicturePtr& pic)
{
    m_backdrop = pic;
    d->content->update();
}

void Window::registerControl(Control* c) { m_controls.push_back(c); }

void Window::setToolbar(Toolbar* t)
{
    m_toolbar = t;
    capToolbar(t, Resizable, d->width);
}

void Window::setLiveType(std::type_index type)
{
    liveWindows()[type] = this;
    m_hasLiveType = true;
}

const std::vector<Window*>& Window::allWindows() { return windowRegistry(); }

Window* Window::liveInstance(std::type_index type)
{
    auto it = liveWindows().find(type);
    if (it == liveWindows().end() || it->second->isClosed())
        return nullptr;
    return it->second;
}

void Window::buildAndOpen()
{
    Layout();
    Qt::WindowFlags flags = Qt::Window;
    switch (FrameKind) {
    case ModalDialog:
    case PlainBox:
    case ShadowedBox:
        flags = Qt::Window | Qt::FramelessWindowHint;
        break;
    case MovableModal:
    case Sheet:
        flags = Qt::Dialog;
        break;
    case Floating:
        flags = Qt::Tool;
        break;
    case GlobalFloating:
        flags = Qt::Tool | Qt::WindowStaysOnTopHint;
        break;
    default:
        flags = Qt::Window | Qt::WindowTitleHint | Qt::CustomizeWindowHint;
        if (CloseButton)
            flags |= Qt::WindowCloseButtonHint;
        if (MinimizeButton)
            flags |= Qt::WindowMinimizeButtonHint;
        if (Resizable)
            flags |= Qt::WindowMaximizeButtonHint;
        break;
    }
    d->frame->setWindowFlags(flags);
    // the user can move a movable modal window but not work in the others while it is up
    if (FrameKind == MovableModal)
        d->frame->setWindowModality(Qt::ApplicationModal);
    setSize(d->width, d->height);
    CreateControls();
    auto alive = m_alive;
    for (std::size_t i = 0; i < m_controls.size() && *alive; ++i)
        m_controls[i]->raiseOpen();
    if (!*alive)
        return;
    Application* app = Application::instance();
    if (app && !app->started()) {
        app->deferOpen(this);
        return;
    }
    runOpen();
}

void Window::runOpen()
{
    if (m_closed || m_opened)
        return;
    m_opened = true;
    auto alive = m_alive;
    Event_Open();
    if (!*alive || m_closed)
        return;
    arrangeKeyboard();
    applyVisibility();
}

namespace {
// The static text that names a control: on its left in the same row, else just above it.
StaticText* labelFor(const Control* c, const std::vector<StaticText*>& labels)
{
    StaticText* best = nullptr;
    int bestScore = 0;
    const int top = c->Top(), bottom = c->Top() + c->Height();
    const int left = c->Left(), right = c->Left() + c->Width();
    for (StaticText* l : labels) {
        if (l->Text().empty() || !c->shownWith(l))
            continue;
        const int lTop = l->Top(), lBottom = l->Top() + l->Height();
        const int lLeft = l->Left(), lRight = l->Left() + l->Width();
        int score = -1;
        // the label of a tall field stands by its first line
        const int firstLineEnd = top + std::min(bottom - top, 24);
        if (lRight <= left + 8 && left - lRight < 160 && lTop < firstLineEnd && lBottom > top)
            score = left - lRight;
        else if (lBottom <= top + 8 && top - lBottom < 24 && lLeft < right && lRight > left)
            score = 1000 + top - lBottom;
        if (score >= 0 && (!best || score < bestScore)) {
            best = l;
            bestScore = score;
        }
    }
    return best;
}

// Rows from the top, left to right in a row; a control starts a new row below the middle of
// the row's first one.
std::vector<Control*> readingOrder(std::vector<Control*> controls)
{
    std::stable_sort(controls.begin(), controls.end(), [](Control* a, Control* b) { return a->Top() < b->Top(); });
    std::vector<Control*> ordered;
    std::size_t i = 0;
    while (i < controls.size()) {
        const int rowEnd = controls[i]->Top() + std::max(1, controls[i]->Height() / 2);
        std::size_t j = i;
        while (j < controls.size() && controls[j]->Top() < rowEnd)
            ++j;
        std::stable_sort(controls.begin() + static_cast<std::ptrdiff_t>(i),
                         controls.begin() + static_cast<std::ptrdiff_t>(j),
                         [](Control* a, Control* b) { return a->Left() < b->Left(); });
        ordered.insert(ordered.end(), controls.begin() + static_cast<std::ptrdiff_t>(i),
                       controls.begin() + static_cast<std::ptrdiff_t>(j));
        i = j;
    }
    return ordered;
}
} // namespace

void Window::arrangeKeyboard()
{
    std::vector<StaticText*> labels;
    std::vector<Control*> stops;
    const QRect content(0, 0, Width(), Height());
    for (Control* c : m_controls) {
        if (auto* l = dynamic_cast<StaticText*>(c))
            labels.push_back(l);
        // a label that works as a tab is a stop too
        if (c->widget() && (c->widget()->focusPolicy() & Qt::TabFocus)) {
            // a control the design keeps outside the window is out of sight and out of reach
            if (!content.intersects(QRect(c->Left(), c->Top(), std::max(1, c->Width()), std::max(1, c->Height())))) {
                c->widget()->setFocusPolicy(Qt::NoFocus);
                continue;
            }
            stops.push_back(c);
        }
    }
    for (Control* c : stops) {
        // a label names itself
        if (!c->label() && !dynamic_cast<StaticText*>(c))
            c->setLabel(labelFor(c, labels));
    }

    std::vector<QWidget*> chain;
    if (m_toolbar && m_toolbar->nativeBar()) {
        QToolBar* bar = m_toolbar->nativeBar();
        for (QAction* a : bar->actions()) {
            QWidget* item = bar->widgetForAction(a);
            if (!item)
                continue;
            if (item->focusPolicy() & Qt::TabFocus)
                chain.push_back(item);
            for (QWidget* w : item->findChildren<QWidget*>()) {
                if (w->focusPolicy() & Qt::TabFocus)
                    chain.push_back(w);
            }
        }
    }
    for (Control* c : readingOrder(stops))
        chain.push_back(c->widget());
    for (std::size_t i = 1; i < chain.size(); ++i)
        QWidget::setTabOrder(chain[i - 1], chain[i]);
}

void Window::placeOnFirstShow()
{
    if (m_placed)
        return;
    m_placed = true;
    if (Resizable)
        d->frame->resize(d->frame->sizeHint());
    else
        d->frame->adjustSize();
    if (Placement == 2 || Placement == 1) {
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            const QRect avail = screen->availableGeometry();
            const QSize size = d->frame->sizeHint().expandedTo(d->frame->size());
            d->frame->move(avail.center() - QPoint(size.width() / 2, size.height() / 2));
        }
    }
}

void Window::applyVisibility()
{
    if (m_closed || !m_opened)
        return;
    if (m_visible) {
        // a window the application's Open event shows waits for its end: one hidden again by
        // then is never drawn nor mapped
        Application* app = Application::instance();
        if (!d->frame->isVisible() && app && app->holdShow(this))
            return;
        placeOnFirstShow();
        // a dialog or a palette stays in front of the window it was opened from
        if (!d->frame->isVisible() &&
            (FrameKind == MovableModal || FrameKind == Sheet || FrameKind == Floating || FrameKind == GlobalFloating))
            keepInFrontOf(d->frame, dialogOwner(d->frame));
        paintBeforeFirstMap(d->frame);
        d->frame->show();
    } else {
        // a show held to the end of the Open event and taken back asked for no raise
        m_raiseWhenShown = false;
        d->frame->hide();
    }
}

void Window::showHeld()
{
    if (m_closed || !m_visible)
        return;
    applyVisibility();
    if (m_raiseWhenShown) {
        m_raiseWhenShown = false;
        d->frame->raise();
        d->frame->activateWindow();
    }
}

void Window::setVisible(bool visible)
{
    m_visible = visible;
    applyVisibility();
}

void Window::Show()
{
    if (m_closed)
        return;
    m_visible = true;
    applyVisibility();
    if (m_opened) {
        if (d->frame->isVisible()) {
            // a minimised window comes back as it was before, zoomed or not
            if (d->frame->isMinimized())
                d->frame->setWindowState(d->frame->windowState() & ~Qt::WindowMinimized);
            d->frame->raise();
            d->frame->activateWindow();
        } else {
            // held to the end of the application's Open event
            m_raiseWhenShown = true;
        }
        if (Application* app = Application::instance())
            app->bringToFront(this);
    }
}

void Window::Close()
{
    if (m_closed)
        return;
    m_closed = true;
    Event_Close();
    tellClosed();
    d->frame->hide();
    if (Application* app = Application::instance())
        app->unregisterWindow(this);
    // the application deletes it later: the caller may be one of this window's own handlers
    Kept::adopt(std::unique_ptr<Window>(this));
    Kept::endLater(this);
}

void Window::closedByUser() { Close(); }

void Window::addCloseObserver(std::function<void(Window*)> observer)
{
    g_closeObservers.push_back(std::move(observer));
}

void Window::tellClosed()
{
    if (m_told)
        return;
    m_told = true;
    // an observer may add another
    const std::vector<std::function<void(Window*)>> observers = g_closeObservers;
    for (const auto& observer : observers)
        observer(this);
}

bool Window::pushDefaultButton()
{
    for (Control* c : m_controls) {
        auto* button = dynamic_cast<PushButton*>(c);
        if (button && button->isDefault() && button->isShown() && button->Enabled()) {
            button->Push();
            return true;
        }
    }
    return false;
}

void Window::Refresh() { d->content->update(); }

bool Window::paintNow(int maxMs)
{
    if (!isOnScreen())
        return false;
    const QEventLoop::ProcessEventsFlags windowSystemOnly =
        QEventLoop::ExcludeUserInputEvents | QEventLoop::ExcludeSocketNotifiers | QEventLoop::X11ExcludeTimers;
    QElapsedTimer waited;
    waited.start();
    const auto exposed = [this] {
        return d->frame->testAttribute(Qt::WA_Mapped) && d->frame->windowHandle() &&
            d->frame->windowHandle()->isExposed();
    };
    if (exposed()) {
        // painted and flushed to the display now, before the caller blocks
        d->frame->repaint();
        return true;
    }
    for (;;) {
        QCoreApplication::processEvents(windowSystemOnly);
        if (exposed())
            break;
        if (waited.elapsed() >= maxMs || !isOnScreen())
            return false;
        QThread::msleep(1);
    }
    // the first exposure painted and flushed the whole window; a second paint would wait
    // for the display to finish taking the first
    return true;
}

void Window::Minimize() { d->frame->showMinimized(); }
void Window::Restore() { d->frame->showNormal(); }
bool Window::isOnScreen() const { return !m_closed && frameWidget()->isVisible() && !frameWidget()->isMinimized(); }

bool Window::isMinimized() const { return d->frame->isMinimized(); }

void Window::AddMenuHandler(const String& itemName, std::function<bool()> handler)
{
    m_menuHandlers.emplace_back(itemName, std::move(handler));
}

void Window::AddKeyShortcut(const String& keys, std::function<void()> action)
{
    auto* shortcut = new QShortcut(QKeySequence(shortcutKeys(keys)), d->frame);
    shortcut->setContext(Qt::WindowShortcut);
    QObject::connect(shortcut, &QShortcut::activated, d->frame, [action = std::move(action)] { action(); });
}

bool Window::handleMenu(const String& itemName, bool& found)
{
    for (auto& [name, handler] : m_menuHandlers) {
        if (textEquals(name, itemName)) {
            found = true;
            return handler();
        }
    }
    found = false;
    return false;
}

void Window::DrawInto(Graphics& g, int x, int y)
{
    QPainter* p = g.painter();
    if (!p)
        return;
    // Recorded first: rendered straight onto a printer, widgets become one bitmap, while the
    // recording replays as vector drawing with real text. The plain window colour is left out:
    // on paper the page is the background (a backdrop still draws).
    QPicture recording;
    QPainter recorder(&recording);
    d->content->render(&recorder, QPoint(), QRegion(), QWidget::DrawChildren);
    recorder.end();
    // a recording replays scaled to the device's resolution; the graphics' own units stay
    const double sx = double(recording.logicalDpiX()) / p->device()->logicalDpiX();
    const double sy = double(recording.logicalDpiY()) / p->device()->logicalDpiY();
    p->save();
    p->translate(x, y);
    p->scale(sx, sy);
    p->drawPicture(0, 0, recording);
    p->restore();
}

QWidget* dialogOwner(const QWidget* besides)
{
    if (QWidget* modal = QApplication::activeModalWidget(); modal && modal != besides)
        return modal;
    if (Application* app = Application::instance()) {
        for (int i = 0; i < app->WindowCount(); ++i) {
            Window* w = app->WindowAt(i);
            if (w->isOnScreen() && w->frameWidget() != besides)
                return w->frameWidget();
        }
    }
    QWidget* active = QApplication::activeWindow();
    return active != besides ? active : nullptr;
}

void keepInFrontOf(QWidget* top, QWidget* owner)
{
    if (!top || !owner || owner->window() == top->window())
        return;
    QWidget* ownerWindow = owner->window();
    // made now if it was not: a window that was never shown has none
    if (!ownerWindow->winId() || !top->winId())
        return;
    top->windowHandle()->setTransientParent(ownerWindow->windowHandle());
}

} // namespace fw
