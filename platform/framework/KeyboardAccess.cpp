#include "framework/KeyboardAccess.h"

#include "framework/Application.h"
#include "framework/Lifetimes.h"
#include "framework/Window.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleFactory>

namespace fw {

namespace {

bool g_altHeld = false;
const char* const kPlainTitle = "fwPlainTitle";
const char* const kKeyboardAccess = "fwKeyboardAccess";

void setAltHeld(bool held)
{
    if (g_altHeld == held)
        return;
    g_altHeld = held;
    // the bars draw their letters underlined or not
    for (QWidget* w : QApplication::allWidgets()) {
        if (auto* bar = qobject_cast<QMenuBar*>(w))
            bar->update();
    }
}

// The bar's own look: its letters underlined only while Alt is held, and Alt alone leading
// into the bar, as on the desktops that have a menu bar in the window.
class MenuBarStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override
    {
        if (hint == SH_UnderlineShortcut)
            return g_altHeld ? 1 : 0;
        if (hint == SH_MenuBar_AltKeyNavigation)
            return 1;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

QString escapedTitle(const QString& title)
{
    QString t = title;
    t.replace(QLatin1Char('&'), QLatin1String("&&"));
    return t;
}

} // namespace

QStringList titlesWithMnemonics(const QStringList& titles)
{
    QString taken;
    QStringList out;
    for (const QString& title : titles) {
        QString marked = escapedTitle(title);
        int escapedPos = 0;
        for (int i = 0; i < title.size(); ++i) {
            const QChar c = title.at(i).toLower();
            if (c.isLetterOrNumber() && !taken.contains(c)) {
                taken += c;
                marked.insert(escapedPos, QLatin1Char('&'));
                break;
            }
            escapedPos += title.at(i) == QLatin1Char('&') ? 2 : 1;
        }
        out << marked;
    }
    return out;
}

namespace {
void applyTitles(QMenuBar* bar)
{
    QStringList plain;
    const QList<QAction*> actions = bar->actions();
    for (QAction* a : actions)
        plain << a->property(kPlainTitle).toString();
    const QStringList marked = titlesWithMnemonics(plain);
    for (int i = 0; i < actions.size(); ++i) {
        if (actions[i]->text() != marked[i])
            actions[i]->setText(marked[i]);
    }
}
} // namespace

void giveKeyboardAccess(QMenuBar* bar, const QStringList& titles)
{
    const QList<QAction*> actions = bar->actions();
    for (int i = 0; i < actions.size() && i < titles.size(); ++i)
        actions[i]->setProperty(kPlainTitle, titles[i]);
    applyTitles(bar);
    auto* style = new MenuBarStyle(QStyleFactory::create(QApplication::style()->name()));
    style->setParent(bar);
    bar->setStyle(style);
    bar->setProperty(kKeyboardAccess, true);
}

namespace {
// F10 in a window whose menu bar has keyboard access opens its first menu.
bool openFirstMenu(QObject* receiver)
{
    auto* w = qobject_cast<QWidget*>(receiver);
    auto* frame = w ? qobject_cast<QMainWindow*>(w->window()) : nullptr;
    auto* bar = frame ? qobject_cast<QMenuBar*>(frame->menuWidget()) : nullptr;
    if (!bar || !bar->isVisible() || !bar->property(kKeyboardAccess).toBool() || bar->actions().isEmpty())
        return false;
    if (Application* app = Application::instance())
        app->bringMenusUpToDate();
    bar->setActiveAction(bar->actions().first());
    return true;
}
} // namespace

void retitleMenu(QMenuBar* bar, QMenu* menu, const QString& title)
{
    if (!bar || !menu || !bar->actions().contains(menu->menuAction()))
        return;
    // known at once, so what reads the title while the menu opens reads the new one
    menu->menuAction()->setProperty(kPlainTitle, title);
    // shown a turn later: a title that changes under the key that opens its menu takes that
    // key's shortcut away while it is being carried out, and the menu closes again
    later(bar, [bar] { applyTitles(bar); });
}

void showMenuTitles(QMenuBar* bar)
{
    if (bar && bar->property(kKeyboardAccess).toBool())
        applyTitles(bar);
}

QString menuTitle(const QMenu* menu)
{
    if (!menu)
        return QString();
    const QVariant plain = menu->menuAction()->property(kPlainTitle);
    return plain.isValid() ? plain.toString() : menu->title();
}

bool altHeld() { return g_altHeld; }

class KeyboardKeeper : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        switch (e->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease: {
            const auto* key = static_cast<QKeyEvent*>(e);
            if (e->type() == QEvent::KeyPress && key->key() == Qt::Key_F10 && key->modifiers() == Qt::NoModifier &&
                openFirstMenu(watched))
                return true;
            if (key->key() == Qt::Key_Alt) {
                setAltHeld(e->type() == QEvent::KeyPress);
                // Alt leads into the bar: its titles are settled before a letter opens a menu
                if (e->type() == QEvent::KeyPress && !key->isAutoRepeat() && firstReceiver(watched))
                    if (Application* app = Application::instance())
                        app->bringMenusUpToDate();
            } else if (!(key->modifiers() & Qt::AltModifier))
                setAltHeld(false);
            break;
        }
        case QEvent::ApplicationDeactivate:
            setAltHeld(false);
            break;
        case QEvent::MouseButtonPress:
            // a click on a title: the bar is settled before the menu under it opens
            if (qobject_cast<QMenuBar*>(watched))
                if (Application* app = Application::instance())
                    app->bringMenusUpToDate();
            break;
        case QEvent::WindowActivate:
            if (auto* w = qobject_cast<QWidget*>(watched); w && w->isWindow() && !passing(w))
                m_lastActive = w;
            break;
        case QEvent::Hide: {
            auto* w = qobject_cast<QWidget*>(watched);
            // the keyboard is handed on once the window is gone, after what closed it has run
            // (the platform may have taken the activation away already)
            if (w && w->isWindow() && !passing(w) && (w == QApplication::activeWindow() || w == m_lastActive))
                later(this, [this] { handOnKeyboard(); });
            break;
        }
        default:
            break;
        }
        return false;
    }

private:
    QPointer<QWidget> m_lastActive;

    // A key goes first to the focus widget, then up to its parents: act on it once.
    static bool firstReceiver(QObject* watched)
    {
        QWidget* focus = QApplication::focusWidget();
        return focus ? watched == focus : watched == QApplication::activeWindow();
    }

    // A menu, a tooltip or a splash only passes over a window: the keys stay with that window.
    static bool passing(QWidget* w)
    {
        const Qt::WindowType type = w->windowType();
        return type == Qt::Popup || type == Qt::ToolTip || type == Qt::SplashScreen || type == Qt::Desktop;
    }
    static bool takesKeyboard(QWidget* w)
    {
        return w && w->isVisible() && w->isWindow() && !w->isMinimized() && !passing(w);
    }

    void handOnKeyboard()
    {
        QWidget* active = QApplication::activeWindow();
        if (active && active->isVisible())
            return;
        QWidget* next = QApplication::activeModalWidget();
        if (!takesKeyboard(next)) {
            next = nullptr;
            if (Application* app = Application::instance()) {
                for (Window* w : app->windows()) {
                    if (w->isOnScreen() && takesKeyboard(w->frameWidget())) {
                        next = w->frameWidget();
                        break;
                    }
                }
            }
        }
        if (!next) {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                if (takesKeyboard(w)) {
                    next = w;
                    break;
                }
            }
        }
        if (!next)
            return;
        next->raise();
        next->activateWindow();
    }
};

KeyboardKeeper* installKeyboardKeeper()
{
    if (!qApp)
        return nullptr;
    auto* keeper = new KeyboardKeeper;
    qApp->installEventFilter(keeper);
    return keeper;
}

void removeKeyboardKeeper(KeyboardKeeper* keeper) { delete keeper; }

} // namespace fw
