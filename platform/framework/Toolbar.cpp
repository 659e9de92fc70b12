/*
 * Builds the window's toolbar on a QToolBar and keeps each item's QAction in step with the item's
 * properties. Append takes ownership of an item and, by its Style, gives it a separator, an
 * expanding spacer widget or a plain action, then binds the item to that action. Each setter
 * stores its value and calls sync, which copies caption, enabled state, tooltip and, for buttons,
 * check state and icon onto the action. A triggered action updates a toggle's Pushed state and
 * then raises the bar's Action with the item; click drives the same path.
 */
#include "framework/Toolbar.h"

#include "framework/Window.h"

#include <QAction>
#include <QIcon>
#include <QMainWindow>
#include <QPixmap>
#include <QToolBar>

namespace fw {

QFont makeFont(const String& name, double size, bool bold, bool italic, bool underline);

ToolItem::~ToolItem() = default;

void ToolItem::setCaption(const String& caption)
{
    m_caption = caption;
    sync();
}

void ToolItem::setEnabled(bool enabled)
{
    m_enabled = enabled;
    sync();
}

void ToolItem::setHelpTag(const String& tag)
{
    m_helpTag = tag;
    sync();
}

void ToolItem::bind(Toolbar* bar, QAction* action)
{
    m_bar = bar;
    m_action = action;
    sync();
}

// Before bind there is no action, so setters only store their values; bind's own sync carries them
// over. An empty help tag shows the caption as the tooltip.
void ToolItem::sync()
{
    if (!m_action)
        return;
    m_action->setText(QString::fromStdString(m_caption));
    m_action->setEnabled(m_enabled);
    m_action->setToolTip(QString::fromStdString(m_helpTag.empty() ? m_caption : m_helpTag));
}

void ToolButton::setPushed(bool pushed)
{
    m_pushed = pushed;
    sync();
}

void ToolButton::setIcon(const PicturePtr& icon)
{
    m_icon = icon;
    m_shownIcon = nullptr; // the same picture may have been drawn on since
    sync();
}

void ToolButton::sync()
{
    ToolItem::sync();
    if (!m_action)
        return;
    if (Style == ButtonToggle) {
        m_action->setCheckable(true);
        m_action->setChecked(m_pushed);
    }
    // The pixmap is rebuilt only for a new picture or a newly bound action, so a caption or
    // enabled change keeps the existing icon.
    if (m_icon && (m_icon != m_shownIcon || m_action != m_iconAction)) {
        m_action->setIcon(QIcon(QPixmap::fromImage(m_icon->composed())));
        m_shownIcon = m_icon;
        m_iconAction = m_action;
    }
}

Toolbar::Toolbar(Window* owner)
    : Control(owner)
    , m_bar(new QToolBar())
{
    m_bar->setMovable(false);
    m_bar->setFloatable(false);
    m_bar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    m_bar->setIconSize(QSize(32, 32));
    // captions in the small system font, as the system draws its toolbars
    m_bar->setFont(makeFont("SmallSystem", 0, false, false, false));
    m_bar->toggleViewAction()->setEnabled(false);
    if (owner) {
        owner->frameWidget()->addToolBar(Qt::TopToolBarArea, m_bar);
        owner->setToolbar(this);
    }
}

Toolbar::~Toolbar() = default;

// A null item is ignored. An item that is not a ToolButton is treated as a push button.
void Toolbar::Append(ToolItem* item)
{
    if (!item)
        return;
    m_items.emplace_back(item);
    auto* button = dynamic_cast<ToolButton*>(item);
    const int style = button ? button->Style : ToolButton::ButtonPush;
    if (style == ToolButton::ButtonSeparator) {
        item->bind(this, m_bar->addSeparator());
        return;
    }
    if (style == ToolButton::ButtonSpace) {
        // a flexible space takes what the bar has left, so later items go to the right
        auto* space = new QWidget();
        space->setMinimumWidth(16);
        space->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        item->bind(this, m_bar->addWidget(space));
        return;
    }
    QAction* act = m_bar->addAction(QString());
    act->setObjectName(QString::fromStdString(item->Name));
    QObject::connect(act, &QAction::triggered, context(), [this, item](bool checked) {
        // Pushed is set from the action's check state before Action runs, so the handler reads the
        // toggle's new state.
        if (auto* b = dynamic_cast<ToolButton*>(item); b && b->Style == ToolButton::ButtonToggle)
            b->setPushed(checked);
        if (Action)
            Action(item);
    });
    item->bind(this, act);
    // Tab reaches the items, so a keyboard user has every command of the bar; a click leaves
    // the focus where it was, as a toolbar does
    if (QWidget* w = m_bar->widgetForAction(act))
        w->setFocusPolicy(Qt::TabFocus);
}

ToolItem* Toolbar::Item(int index) const
{
    // An index outside 0..Count()-1 gives null, e.g. Item(Count()).
    if (index < 0 || index >= Count())
        return nullptr;
    return m_items[static_cast<std::size_t>(index)].get();
}

ToolItem* Toolbar::Child(const String& name) const
{
    // With duplicate names, the first appended item wins.
    for (const auto& item : m_items) {
        if (textEquals(item->Name, name))
            return item.get();
    }
    return nullptr;
}

void Toolbar::click(ToolItem* item)
{
    if (!item || !item->Enabled())
        return;
    // A separator or space gets Action directly, since its action is not triggered like a
    // button's; other items trigger their action, so a toggle flips as it would on a real click.
    auto* b = dynamic_cast<ToolButton*>(item);
    if (b && (b->Style == ToolButton::ButtonSeparator || b->Style == ToolButton::ButtonSpace)) {
        if (Action)
            Action(item);
        return;
    }
    if (item->action())
        item->action()->trigger();
    else if (Action)
        Action(item);
}

} // namespace fw
