#include "carbon/CarbonToolbox.h"

#include "carbon/CarbonMenus.h"
#include "carbon/CarbonObjects.h"
#include "carbon/CarbonWindow.h"

#include "framework/System.h"
#include "framework/Toolbar.h"
#include "framework/Window.h"

#include <QAction>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace carbon {

namespace detail {
namespace {

// The parameter types read from a toolbar item's initialize event: the identifier as a string, the
// attributes as a 32-bit number.
constexpr OSType kParamType_CFString = fourCC("cfst");
constexpr OSType kParamType_UInt32 = fourCC("magn");

// A registered subclass. Its base is always the toolbar item class. proc and constructData serve
// the construct event alone, and events lists what proc handles afterwards.
struct ClassInfo {
    std::string base;
    EventHandlerUPP proc = nullptr;
    std::vector<EventTypeSpec> events;
    void* constructData = nullptr;
};

// Registered subclasses by class ID. Being a function-local static, the map exists before the
// first registration.
std::map<std::string, ClassInfo>& classes()
{
    static std::map<std::string, ClassInfo> m;
    return m;
}

// A view is a widget; the widget may go before the view's reference does (its window closed).
struct ViewObject : Object {
    // Goes null when the widget is destroyed, so widgetOf answers null rather than a dangling
    // pointer.
    QPointer<QWidget> widget;
};

// Widget to view reference, the reverse of ViewObject::widget. HIViewGetSuperview uses it to name
// a parent.
std::map<QWidget*, HIViewRef>& viewRefs()
{
    static std::map<QWidget*, HIViewRef> m;
    return m;
}

// The entry is erased on destruction only while it still maps to this ref, so an entry that a
// later trackView rewrote for the same widget is not removed by this earlier connection.
void trackView(QWidget* widget, HIViewRef ref)
{
    viewRefs()[widget] = ref;
    QObject::connect(widget, &QObject::destroyed, widget, [widget, ref] {
        auto it = viewRefs().find(widget);
        if (it != viewRefs().end() && it->second == ref)
            viewRefs().erase(it);
    });
}

// The view the toolbar puts around an item's own view; it goes with its widget.
HIViewRef makeHolderView(QWidget* widget)
{
    auto v = std::make_unique<ViewObject>();
    v->widget = widget;
    v->immortal = true;
    const HIViewRef ref = insert(std::move(v));
    trackView(widget, ref);
    // destroy takes the reference out whatever its count, so the holder lives exactly as long as
    // its box. trackView's own connection clears the viewRefs entry.
    QObject::connect(widget, &QObject::destroyed, widget, [ref] { destroy(ref); });
    return ref;
}

// Null for a stale reference, for a reference that is not a view, and for a view whose widget is
// gone.
QWidget* widgetOf(HIViewRef view)
{
    auto* v = as<ViewObject>(view);
    return v ? v->widget.data() : nullptr;
}

class SearchLineEdit;

struct SearchFieldObject : ViewObject {
    QPointer<SearchLineEdit> edit;
    QPointer<QAction> cancel;
    QPointer<QAction> icon;
    OptionBits attributes = 0;
    // Held with a retain: HISearchFieldSetSearchMenu retains the new menu and releases the old
    // one, and finalize releases the last.
    MenuRef menu = 0;
    void finalize() override;
    OSStatus defaultHandler(EventRef event) override;
    void showAttributes();
};

// Also null once the line edit is gone, so callers may use f->edit without checking it.
SearchFieldObject* fieldOf(HIViewRef view)
{
    auto* f = as<SearchFieldObject>(view);
    return f && f->edit ? f : nullptr;
}

class SearchLineEdit : public QLineEdit {
public:
    // The field's own reference, set right after insertion. tellFocus sends focus events to its
    // target.
    HIViewRef view = 0;
    QPointer<QAction> searchMenuAction;
    QPointer<QAction> cancelAction;

    // The field's two buttons are named for assistive tools, in the interface's language.
    void nameButtons()
    {
        const bool french = fw::interfaceInFrench();
        if (cancelAction)
            cancelAction->setText(french ? QStringLiteral("Effacer la recherche") : QStringLiteral("Clear search"));
        if (searchMenuAction)
            searchMenuAction->setText(french ? QStringLiteral("Options de recherche")
                                             : QStringLiteral("Search options"));
    }
    // Draws the magnifier in the field, where the leading button would stand, leaving the
    // text room for it: a picture where there is no menu for a button to open.
    void showMagnifier(bool on)
    {
        if (on == m_magnifier)
            return;
        m_magnifier = on;
        const QMargins m = textMargins();
        // The left margin clears the magnifier's rectangle and keeps the other margins. At height
        // 30 the icon is 16 and the margin 4, so the rectangle spans x 4 to 25 and the text starts
        // at 26.
        setTextMargins(on ? magnifierPlace().right() + 1 : 0, m.top(), m.right(), m.bottom());
        update();
    }
    // The focus change being told to the field's handlers; the OS's own handling takes it.
    QFocusEvent* pendingFocus = nullptr;

    // Qt's base focus handling, bypassing tellFocus so no further event is sent.
    void ownFocusHandling(QFocusEvent* e)
    {
        if (e->gotFocus())
            QLineEdit::focusInEvent(e);
        else
            QLineEdit::focusOutEvent(e);
    }

protected:
    // The button names follow the interface language each time it changes.
    void changeEvent(QEvent* e) override
    {
        if (e->type() == QEvent::LanguageChange)
            nameButtons();
        QLineEdit::changeEvent(e);
    }
    void paintEvent(QPaintEvent* e) override;
    // Gaining focus is reported as the edit-text part, and losing it as no part.
    void focusInEvent(QFocusEvent* e) override { tellFocus(e, kControlEditTextPart); }
    void focusOutEvent(QFocusEvent* e) override { tellFocus(e, kControlNoPart); }

private:
    bool m_magnifier = false;
    QIcon m_magnifierIcon;

    // Where the line edit puts a leading button
    QRect magnifierPlace() const
    {
        // The icon is 16 or 32 pixels depending on the field's height. At height 40 the icon is 32
        // and the margin 8, giving the rectangle (8, 3, 38, 34).
        const int icon = height() < 34 ? 16 : 32;
        const int margin = icon / 4;
        return {margin, (height() - icon - 2) / 2, icon + 6, icon + 2};
    }

    // A stale view has no target, so Qt moves the focus directly. Otherwise the move is sent as a
    // SetFocusPart event, and the handler chain decides whether it happens at all.
    void tellFocus(QFocusEvent* e, ControlPartCode part)
    {
        const EventTargetRef target = targetOf(view);
        if (!target) {
            ownFocusHandling(e);
            return;
        }
        // A handler may delete the line edit, and then nothing more may touch it.
        QPointer<SearchLineEdit> self(this);
        pendingFocus = e;
        const OSStatus status = sendEvent(target, kEventClassControl, kEventControlSetFocusPart,
                                          [&](EventRef ev) { setParam(ev, "cprt", "cprt", part); });
        if (!self)
            return;
        // a handler that failed outright still leaves the focus to move
        if (self->pendingFocus && status != noErr)
            ownFocusHandling(e);
        // Cleared so that no later default handler acts on an event that has already been
        // delivered.
        self->pendingFocus = nullptr;
    }
};

// Releases the field's hold on its menu. A line edit that has been placed in a parent widget
// belongs to that parent, so only an unparented one is deleted here.
void SearchFieldObject::finalize()
{
    if (menu)
        CFRelease(menu);
    menu = 0;
    if (edit && !edit->parent())
        delete edit.data();
}

// Ends the field's handler chain. For a focus change it runs the pending Qt handling and reports
// the event handled. Every other event stays unhandled.
OSStatus SearchFieldObject::defaultHandler(EventRef event)
{
    if (GetEventClass(event) == kEventClassControl && GetEventKind(event) == kEventControlSetFocusPart) {
        if (edit && edit->pendingFocus) {
            QFocusEvent* e = edit->pendingFocus;
            edit->pendingFocus = nullptr;
            edit->ownFocusHandling(e);
        }
        return noErr;
    }
    return eventNotHandledErr;
}

// Called on every text change, because the cancel button shows only while the Cancel attribute is
// set and the field holds text. The search-icon attribute appears either as a clickable action,
// when there is a menu, or as a painted magnifier, when there is none.
void SearchFieldObject::showAttributes()
{
    if (!edit)
        return;
    if (cancel)
        cancel->setVisible((attributes & kHISearchFieldAttributesCancel) && !edit->text().isEmpty());
    const bool magnifier = attributes & kHISearchFieldAttributesSearchIcon;
    // a button, reached from the keyboard, only while it has a menu to open
    if (icon) {
        icon->setVisible(magnifier && menu);
        // These are the tool buttons that the line edit made for the action. Tab focus lets the
        // keyboard reach them.
        for (QObject* o : icon->associatedObjects()) {
            if (auto* button = qobject_cast<QToolButton*>(o))
                button->setFocusPolicy(Qt::TabFocus);
        }
    }
    edit->showMagnifier(magnifier && !menu);
}

QIcon magnifierIcon()
{
    // Drawn in code as a 16-pixel pixmap: a grey circle with a round-capped handle.
    QPixmap pix(16, 16);
    pix.fill(Qt::transparent);
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(90, 90, 90), 1.6));
    p.drawEllipse(QRectF(2.5, 2.5, 8, 8));
    p.setPen(QPen(QColor(90, 90, 90), 2.2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(9.8, 9.8), QPointF(13.5, 13.5));
    return QIcon(pix);
}

// The icon is built on the first paint that needs it. It is drawn over the normal painting, in the
// place the text margin left free, and greyed while the field is disabled.
void SearchLineEdit::paintEvent(QPaintEvent* e)
{
    QLineEdit::paintEvent(e);
    if (!m_magnifier)
        return;
    if (m_magnifierIcon.isNull())
        m_magnifierIcon = magnifierIcon();
    QPainter p(this);
    m_magnifierIcon.paint(&p, magnifierPlace(), Qt::AlignCenter, isEnabled() ? QIcon::Normal : QIcon::Disabled);
}

// Drawn like the magnifier: the style's own clear icon goes through an icon theme lookup that
// costs more than the rest of the field at start-up.
QIcon cancelIcon()
{
    QPixmap pix(16, 16);
    pix.fill(Qt::transparent);
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(150, 150, 150));
    p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
    p.setPen(QPen(Qt::white, 1.6, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(5.5, 5.5), QPointF(10.5, 10.5));
    p.drawLine(QPointF(10.5, 5.5), QPointF(5.5, 10.5));
    return QIcon(pix);
}

// The menu (the root or one of its submenus) whose menu ID is id.
MenuRef menuWithID(MenuRef menu, MenuID id, int depth = 0)
{
    // Searches depth first, the root before its items and items in order, so the first menu with
    // the ID wins. Past 16 levels it answers 0, which also ends a chain of submenus that leads
    // back to an earlier menu.
    if (!menu || depth > 16)
        return 0;
    if (GetMenuID(menu) == id)
        return menu;
    const UInt16 count = CountMenuItems(menu);
    for (UInt16 i = 1; i <= count; ++i) {
        MenuRef sub = 0;
        if (GetMenuItemHierarchicalMenu(menu, i, &sub) == noErr && sub) {
            if (const MenuRef found = menuWithID(sub, id, depth + 1))
                return found;
        }
    }
    return 0;
}

// A click on the search icon: the menu is made ready, popped up under the field, and the
// chosen item goes to the menu as a command.
void popUpSearchMenu(HIViewRef view)
{
    SearchFieldObject* f = fieldOf(view);
    if (!f || !f->menu)
        return;
    const MenuRef menu = f->menu;
    CFRetain(menu); // the handlers may take the menu away from the field
    // Enable-items handlers may update the items, or release the field, which is why the field is
    // looked up again below.
    sendEvent(targetOf(menu), kEventClassMenu, kEventMenuEnableItems);
    if ((f = fieldOf(view))) {
        // Pops the menu up at the field's bottom-left corner, in screen coordinates.
        const QPoint at = f->edit->mapToGlobal(QPoint(0, f->edit->height()));
        const SInt32 choice = PopUpMenuSelect(menu, static_cast<SInt16>(at.y()), static_cast<SInt16>(at.x()), 0);
        // The choice packs the menu ID in the high half and the item in the low half. For example,
        // 0x00050003 means item 3 of whichever menu, root or submenu, has ID 5. A choice of 0
        // means dismissed, and then nothing is sent.
        const MenuRef chosen = choice ? menuWithID(menu, static_cast<MenuID>(choice >> 16), 0) : 0;
        if (chosen) {
            HICommand command{};
            command.attributes = 1; // from a menu
            command.menu.menuRef = chosen;
            command.menu.menuItemIndex = static_cast<UInt16>(choice & 0xFFFF);
            // Item numbers count from 1. The command ID comes from the action's carbonCommand
            // property, and an out-of-range item leaves it 0.
            if (QMenu* qmenu = menuWidget(chosen)) {
                const QList<QAction*> items = qmenu->actions();
                if (command.menu.menuItemIndex >= 1 && command.menu.menuItemIndex <= items.size())
                    command.commandID = static_cast<UInt32>(
                        items[command.menu.menuItemIndex - 1]->property("carbonCommand").toULongLong());
            }
            // The HICommand goes as the direct parameter to the target of the menu that holds the
            // chosen item.
            sendEvent(targetOf(chosen), fourCC("cmds"), 1, [&](EventRef e) { setParam(e, "----", "hcmd", command); });
        }
    }
    // Balances the retain above, after every handler has run.
    CFRelease(menu);
}

// items holds one retain per placed item, given back when the bar is destroyed.
struct ToolbarObject : Object {
    QPointer<QToolBar> bar;
    std::vector<HIToolbarItemRef> items;
};

// self is the item's own reference, which finalize needs to reach its target. toolbar is the
// toolbar holding the item, or 0; placeItem uses it to keep an item in one toolbar.
struct ToolbarItemObject : Object {
    Ref self = 0;
    std::string identifier;
    OptionBits attributes = 0;
    std::string label;
    std::string helpShort;
    std::string helpLong;
    bool enabled = true;
    MenuCommand command = 0;
    EventHandlerRef classHandler = 0; // the subclass's handler, with its instance data
    HIToolbarRef toolbar = 0;
    QPointer<QWidget> box;
    QPointer<QLabel> labelWidget;

    // Apple's toolbar item class: initialisation takes the identifier and the attributes.
    OSStatus defaultHandler(EventRef event) override
    {
        if (GetEventClass(event) != kEventClassHIObject)
            return eventNotHandledErr;
        if (GetEventKind(event) != kEventHIObjectInitialize)
            return noErr;
        CFStringRef id = 0;
        if (GetEventParameter(event, kEventParamToolbarItemIdentifier, kParamType_CFString, nullptr, sizeof id, nullptr,
                              &id) != noErr)
            return paramErr;
        identifier = textOf(id);
        UInt32 attr = 0;
        if (GetEventParameter(event, fourCC("attr"), kParamType_UInt32, nullptr, sizeof attr, nullptr, &attr) == noErr)
            attributes = attr;
        return noErr;
    }

    // Only subclass items have a class handler. The destruct event is sent while that handler is
    // still installed, so the class sees it with its instance data, and only then is the handler
    // removed. Plain items get no destruct event.
    void finalize() override
    {
        if (classHandler) {
            sendEvent(targetOf(self), kEventClassHIObject, kEventHIObjectDestruct);
            RemoveEventHandler(classHandler);
            classHandler = 0;
        }
    }

    // Pushes the stored label, enabled state and short help into whichever widgets still exist.
    // The long help is only kept, for HIToolbarItemCopyHelpText.
    void show()
    {
        if (labelWidget)
            labelWidget->setText(QString::fromStdString(label));
        if (box) {
            box->setEnabled(enabled);
            box->setToolTip(QString::fromStdString(helpShort));
        }
    }
};

ToolbarItemObject* itemOf(HIToolbarItemRef item) { return as<ToolbarItemObject>(item); }

// One reference per QToolBar while that bar lives.
std::map<QToolBar*, HIToolbarRef>& toolbarRefs()
{
    static std::map<QToolBar*, HIToolbarRef> m;
    return m;
}

// The toolbar lets go of its items when its bar goes (the window closed).
HIToolbarRef toolbarRefOf(QToolBar* bar)
{
    auto& refs = toolbarRefs();
    auto it = refs.find(bar);
    if (it != refs.end()) {
        auto* t = as<ToolbarObject>(it->second);
        if (t && t->bar)
            return it->second;
    }
    auto t = std::make_unique<ToolbarObject>();
    t->bar = bar;
    t->immortal = true;
    const HIToolbarRef ref = insert(std::move(t));
    refs[bar] = ref;
    QObject::connect(bar, &QObject::destroyed, bar, [bar, ref] {
        auto found = toolbarRefs().find(bar);
        if (found != toolbarRefs().end() && found->second == ref)
            toolbarRefs().erase(found);
        auto* t = as<ToolbarObject>(ref);
        if (!t)
            return;
        // The list is moved out before any release, since a release may finalize an item and run
        // its handlers. Each item's toolbar field is cleared so that it can be placed again.
        const std::vector<HIToolbarItemRef> items = std::move(t->items);
        t->items.clear();
        for (const HIToolbarItemRef item : items) {
            if (ToolbarItemObject* i = itemOf(item))
                i->toolbar = 0;
            CFRelease(item);
        }
        destroy(ref);
    });
    return ref;
}

ToolbarObject* liveToolbar(HIToolbarRef ref)
{
    auto* t = as<ToolbarObject>(ref);
    return t && t->bar ? t : nullptr;
}

// Retains the item, asks it for its view and the view for its size, and shows both, with
// the item's label under the view, before the bar's action at index (at the end for -1).
OSStatus placeItem(HIToolbarRef toolbarRef, HIToolbarItemRef itemRef, SInt32 index)
{
    ToolbarObject* t = liveToolbar(toolbarRef);
    ToolbarItemObject* item = itemOf(itemRef);
    // -1 means append, and anything below -1 is rejected.
    if (!t || !item || index < -1)
        return paramErr;
    if (item->toolbar)
        return paramErr; // an item is in one toolbar at most
    // The toolbar's retain, held until the bar is destroyed. The item counts as placed from here
    // on, even if the steps below end early.
    CFRetain(itemRef);
    item->toolbar = toolbarRef;
    t->items.push_back(itemRef);

    HIViewRef view = 0;
    const OSStatus asked = sendEvent(targetOf(itemRef), kEventClassToolbarItem, kEventToolbarItemCreateCustomView, {},
                                     [&](EventRef e) { getParam(e, "ctrl", "ctrl", view); });
    // Any answer other than noErr means no view, and the box then holds only the label.
    if (asked != noErr)
        view = 0;
    QWidget* viewWidget = widgetOf(view);
    if (viewWidget) {
        // Both bounds start at the view's preferred width, and handlers may overwrite them through
        // the mnsz and mxsz parameters. For example, min 100 and max 300 let the view's width
        // range from 100 to 300. Negative widths become 0.
        HISize minSize{static_cast<float>(viewWidget->sizeHint().width()), 0};
        HISize maxSize = minSize;
        sendEvent(targetOf(view), kEventClassControl, kEventControlGetSizeConstraints, {}, [&](EventRef e) {
            getParam(e, "mnsz", "hisz", minSize);
            getParam(e, "mxsz", "hisz", maxSize);
        });
        // A size handler may have destroyed the view, so it is fetched again.
        viewWidget = widgetOf(view);
        if (viewWidget) {
            viewWidget->setMinimumWidth(std::max(0, fw::toInt32(minSize.width)));
            viewWidget->setMaximumWidth(std::max(0, fw::toInt32(maxSize.width)));
        }
    }

    // the handlers above may have let go of the toolbar or the item
    t = liveToolbar(toolbarRef);
    item = itemOf(itemRef);
    // Reports success with nothing shown.
    if (!t || !item)
        return noErr;
    // A vertical box with margins 4, 2, 4, 0 and spacing 2: the view on top, then the label.
    // Adding the view reparents it into the box.
    auto* box = new QWidget();
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(4, 2, 4, 0);
    layout->setSpacing(2);
    if (viewWidget)
        layout->addWidget(viewWidget);
    auto* label = new QLabel();
    label->setAlignment(Qt::AlignHCenter);
    // the label under a view names it for assistive tools
    if (viewWidget)
        label->setBuddy(viewWidget);
    layout->addWidget(label);
    item->box = box;
    item->labelWidget = label;
    item->show();
    // Gives the box a reference, so HIViewGetSuperview of the view answers the box.
    makeHolderView(box);
    const QList<QAction*> actions = t->bar->actions();
    // An index at or past the end has no action to stand before, so insertWidget appends.
    QAction* before = index >= 0 && index < actions.size() ? actions[index] : nullptr;
    t->bar->insertWidget(before, box);
    if (viewWidget)
        viewWidget->show();
    return noErr;
}

} // namespace

// The core calls this once at load. malloc and free go under the system library and the rest under
// the Carbon names.
void registerToolboxFunctions()
{
    CARBON_REGISTER(HIObjectRegisterSubclass);
    CARBON_REGISTER(HIObjectCreate);
    CARBON_REGISTER(GetWindowToolbar);
    CARBON_REGISTER(HIToolbarAppendItem);
    CARBON_REGISTER(HIToolbarInsertItemAtIndex);
    CARBON_REGISTER(HIToolbarItemSetLabel);
    CARBON_REGISTER(HIToolbarItemCopyLabel);
    CARBON_REGISTER(HIToolbarItemSetHelpText);
    CARBON_REGISTER(HIToolbarItemCopyHelpText);
    CARBON_REGISTER(HIToolbarItemSetEnabled);
    CARBON_REGISTER(HIToolbarItemIsEnabled);
    CARBON_REGISTER(HIToolbarItemSetCommandID);
    CARBON_REGISTER(HIToolbarItemGetCommandID);
    CARBON_REGISTER(HIToolbarItemCopyIdentifier);
    CARBON_REGISTER(GetControlData);
    CARBON_REGISTER(SetControlData);
    CARBON_REGISTER(GetControlDataSize);
    CARBON_REGISTER(HIViewGetSuperview);
    CARBON_REGISTER(HIViewGetFrame);
    CARBON_REGISTER(GetControlOwner);
    CARBON_REGISTER(SetKeyboardFocus);
    CARBON_REGISTER(HISearchFieldCreate);
    CARBON_REGISTER(HISearchFieldGetAttributes);
    CARBON_REGISTER(HISearchFieldChangeAttributes);
    CARBON_REGISTER(HISearchFieldSetDescriptiveText);
    CARBON_REGISTER(HISearchFieldCopyDescriptiveText);
    CARBON_REGISTER(HISearchFieldSetSearchMenu);
    CARBON_REGISTER(HISearchFieldGetSearchMenu);
    registerSystemFunction("malloc", reinterpret_cast<fw::Declares::Entry>(&::carbon::malloc));
    registerSystemFunction("free", reinterpret_cast<fw::Declares::Entry>(&::carbon::free));
}

} // namespace detail

using namespace detail;

// Only subclasses of the toolbar item class are accepted. An empty ID, a missing proc, or a
// missing list with a nonzero count gives paramErr. The base class's own ID and an ID already
// registered give hiObjectClassExistsErr. The option bits are ignored.
OSStatus HIObjectRegisterSubclass(CFStringRef classID, CFStringRef baseClassID, OptionBits,
                                  EventHandlerUPP constructProc, UInt32 numEvents, const EventTypeSpec* eventList,
                                  void* constructData, HIObjectClassRef* outClassRef)
{
    CARBON_STATUS_SEAM();
    const std::string id = textOf(classID);
    if (id.empty() || !constructProc || (numEvents && !eventList))
        return paramErr;
    if (textOf(baseClassID) != kHIToolbarItemClassID)
        return hiObjectClassNotFoundErr; // only toolbar items are subclassed here
    if (id == kHIToolbarItemClassID || classes().count(id))
        return hiObjectClassExistsErr;
    ClassInfo info;
    info.base = kHIToolbarItemClassID;
    info.proc = constructProc;
    // The caller's event list is copied, so its array need not outlive the call.
    info.events.assign(eventList, eventList + numEvents);
    info.constructData = constructData;
    classes()[id] = std::move(info);
    // No class object exists here, so the class reference handed back is always 0.
    if (outClassRef)
        *outClassRef = 0;
    return noErr;
}

OSStatus HIObjectCreate(CFStringRef classID, EventRef initEvent, HIObjectRef* outObject)
{
    CARBON_STATUS_SEAM();
    if (!outObject)
        return paramErr;
    *outObject = 0;
    const std::string id = textOf(classID);
    const ClassInfo* info = nullptr;
    // The base class ID makes a plain item with no class handler. Any other ID must have been
    // registered.
    if (id != kHIToolbarItemClassID) {
        auto it = classes().find(id);
        if (it == classes().end())
            return hiObjectClassNotFoundErr;
        info = &it->second;
    }
    auto object = std::make_unique<ToolbarItemObject>();
    // Objects marked this way are destroyed, with finalize, when the application ends, whoever
    // still holds them.
    object->destroyedAtEnd = true;
    ToolbarItemObject* raw = object.get();
    const HIObjectRef ref = insert(std::move(object));
    raw->self = ref;
    const EventTargetRef target = targetOf(ref);

    if (info) {
        const ClassInfo cls = *info;
        // construct: the class's handler alone, with the class's data; it may hand back
        // instance data, which every later event of the object then carries
        const EventTypeSpec construct{kEventClassHIObject, kEventHIObjectConstruct};
        EventHandlerRef once = 0;
        // Installed for the construct event alone, with the class's data, and removed right after
        // it, whatever the outcome.
        InstallEventHandler(target, cls.proc, 1, &construct, cls.constructData, &once);
        void* instance = nullptr;
        const OSStatus constructed = sendEvent(
            target, kEventClassHIObject, kEventHIObjectConstruct, [&](EventRef e) { setParam(e, "hioi", "hiob", ref); },
            [&](EventRef e) {
                GetEventParameter(e, kEventParamHIObjectInstance, typeVoidPtr, nullptr, sizeof instance, nullptr,
                                  &instance);
            });
        RemoveEventHandler(once);
        // A failed construct takes the object out of the table at once. No class handler is
        // installed yet.
        if (constructed != noErr) {
            destroy(ref);
            return constructed;
        }
        // From here on, every event of the object that the class handles reaches proc with the
        // instance data. Keeping the handler in classHandler lets finalize send the destruct event
        // and remove it.
        if (auto* item = itemOf(ref))
            InstallEventHandler(target, cls.proc, static_cast<ItemCount>(cls.events.size()), cls.events.data(),
                                instance, &item->classHandler);
    }

    OSStatus initialized = noErr;
    // A real event object from the caller is sent as it is. Otherwise a bare initialize event
    // goes, which carries no identifier, so the base handling answers paramErr and creation fails
    // unless the class handles initialize itself.
    if (as<EventObject>(initEvent))
        initialized = SendEventToEventTarget(initEvent, target);
    else
        initialized = sendEvent(target, kEventClassHIObject, kEventHIObjectInitialize);
    if (initialized != noErr && initialized != eventNotHandledErr) {
        CFRelease(ref); // destructs it
        return initialized;
    }
    *outObject = ref;
    return noErr;
}

// A window without a toolbar, or whose toolbar has no native bar, gives 0 with noErr. Repeated
// calls return the same reference while the bar lives.
OSStatus GetWindowToolbar(WindowRef window, HIToolbarRef* outToolbar)
{
    CARBON_STATUS_SEAM();
    fw::Window* w = liveWindow(window);
    if (!w)
        return errInvalidWindowRef;
    if (!outToolbar)
        return paramErr;
    fw::Toolbar* toolbar = w->toolbar();
    *outToolbar = toolbar && toolbar->nativeBar() ? toolbarRefOf(toolbar->nativeBar()) : 0;
    return noErr;
}

OSStatus HIToolbarAppendItem(HIToolbarRef toolbar, HIToolbarItemRef item)
{
    CARBON_STATUS_SEAM();
    return placeItem(toolbar, item, -1);
}

OSStatus HIToolbarInsertItemAtIndex(HIToolbarRef toolbar, HIToolbarItemRef item, SInt32 index)
{
    CARBON_STATUS_SEAM();
    // Callers must give a position. Only the internal append passes -1.
    if (index < 0)
        return paramErr;
    return placeItem(toolbar, item, index);
}

OSStatus HIToolbarItemSetLabel(HIToolbarItemRef item, CFStringRef label)
{
    CARBON_STATUS_SEAM();
    ToolbarItemObject* i = itemOf(item);
    // The label must be a real string object, unlike the help texts below.
    if (!i || !as<StringObject>(label))
        return paramErr;
    i->label = textOf(label);
    i->show();
    return noErr;
}

OSStatus HIToolbarItemCopyLabel(HIToolbarItemRef item, CFStringRef* outLabel)
{
    CARBON_STATUS_SEAM();
    ToolbarItemObject* i = itemOf(item);
    if (!i || !outLabel)
        return paramErr;
    *outLabel = makeCFString(i->label);
    return noErr;
}

OSStatus HIToolbarItemSetHelpText(HIToolbarItemRef item, CFStringRef shortText, CFStringRef longText)
{
    CARBON_STATUS_SEAM();
    ToolbarItemObject* i = itemOf(item);
    if (!i)
        return paramErr;
    i->helpShort = textOf(shortText);
    i->helpLong = textOf(longText);
    i->show();
    return noErr;
}

OSStatus HIToolbarItemCopyHelpText(HIToolbarItemRef item, CFStringRef* outShortText, CFStringRef* outLongText)
{
    CARBON_STATUS_SEAM();
    ToolbarItemObject* i = itemOf(item);
    if (!i)
        return paramErr;
    if (outShortText)
        *outShortText = makeCFString(i->helpShort);
    if (outLongText)
        *outLongText = makeCFString(i->helpLong);
    return noErr;
}

OSStatus HIToolbarItemSetEnabled(HIToolbarItemRef item, bool enabled)
{
    CARBON_STATUS_SEAM();
    ToolbarItemObject* i = itemOf(item);
    if (!i)
        return paramErr;
    i->enabled = enabled;
    i->show();
    return noErr;
}

bool HIToolbarItemIsEnabled(HIToolbarItemRef item)
{
    // False for a stale reference as well.
    ToolbarItemObject* i = itemOf(item);
    return i && i->enabled;
}

OSStatus HIToolbarItemSetCommandID(HIToolbarItemRef item, MenuCommand command)
{
    CARBON_STATUS_SEAM();
    ToolbarItemObject* i = itemOf(item);
    if (!i)
        return paramErr;
    i->command = command;
    return noErr;
}

OSStatus HIToolbarItemGetCommandID(HIToolbarItemRef item, MenuCommand* outCommand)
{
    CARBON_STATUS_SEAM();
    ToolbarItemObject* i = itemOf(item);
    if (!i || !outCommand)
        return paramErr;
    *outCommand = i->command;
    return noErr;
}

OSStatus HIToolbarItemCopyIdentifier(HIToolbarItemRef item, CFStringRef* outIdentifier)
{
    CARBON_STATUS_SEAM();
    ToolbarItemObject* i = itemOf(item);
    if (!i || !outIdentifier)
        return paramErr;
    *outIdentifier = makeCFString(i->identifier);
    return noErr;
}

namespace {

// Only a search field's text and selection are supported as control data. A reference that is not
// a view, and a view that is not a live search field, both give errUnknownControl. The part must
// be none or edit text.
OSStatus checkEditData(HIViewRef control, ControlPartCode part, ResType tag, SearchFieldObject*& field)
{
    if (!as<ViewObject>(control))
        return errUnknownControl;
    field = fieldOf(control);
    if (!field)
        return errUnknownControl;
    if (part != kControlNoPart && part != kControlEditTextPart)
        return errInvalidPartCode;
    if (tag != kControlEditTextSelectionTag && tag != kControlEditTextCFStringTag)
        return errDataNotSupported;
    return noErr;
}

// A selection record for the selection tag, and a string reference for the text tag.
SInt32 sizeOfTag(ResType tag)
{
    return tag == kControlEditTextSelectionTag ? static_cast<SInt32>(sizeof(ControlEditTextSelectionRec))
                                               : static_cast<SInt32>(sizeof(CFStringRef));
}

} // namespace

OSStatus GetControlDataSize(ControlRef control, ControlPartCode part, ResType tag, SInt32* outMaxSize)
{
    CARBON_STATUS_SEAM();
    SearchFieldObject* f = nullptr;
    if (const OSStatus s = checkEditData(control, part, tag, f))
        return s;
    if (!outMaxSize)
        return paramErr;
    *outMaxSize = sizeOfTag(tag);
    return noErr;
}

OSStatus GetControlData(ControlRef control, ControlPartCode part, ResType tag, SInt32 bufferSize, void* buffer,
                        SInt32* outActualSize)
{
    CARBON_STATUS_SEAM();
    SearchFieldObject* f = nullptr;
    if (const OSStatus s = checkEditData(control, part, tag, f))
        return s;
    if (!buffer || bufferSize < sizeOfTag(tag))
        return paramErr;
    if (tag == kControlEditTextSelectionTag) {
        ControlEditTextSelectionRec sel{};
        // With no selection, both ends are the cursor. For example, "hello" with the cursor after
        // "hel" gives {3, 3}.
        if (f->edit->hasSelectedText()) {
            sel.selStart = static_cast<SInt16>(f->edit->selectionStart());
            sel.selEnd = static_cast<SInt16>(f->edit->selectionEnd());
        } else {
            sel.selStart = sel.selEnd = static_cast<SInt16>(f->edit->cursorPosition());
        }
        std::memcpy(buffer, &sel, sizeof sel);
    } else {
        const CFStringRef text = makeCFString(f->edit->text().toStdString()); // a copy: the caller releases it
        std::memcpy(buffer, &text, sizeof text);
    }
    if (outActualSize)
        *outActualSize = sizeOfTag(tag);
    return noErr;
}

OSStatus SetControlData(ControlRef control, ControlPartCode part, ResType tag, SInt32 size, const void* data)
{
    CARBON_STATUS_SEAM();
    SearchFieldObject* f = nullptr;
    if (const OSStatus s = checkEditData(control, part, tag, f))
        return s;
    if (!data || size < sizeOfTag(tag))
        return paramErr;
    if (tag == kControlEditTextSelectionTag) {
        ControlEditTextSelectionRec sel{};
        std::memcpy(&sel, data, sizeof sel);
        // Both ends are clamped into the text. For example, with "hello" and {2, 99} the result is
        // start 2 and end 5, so three characters are selected. Equal ends only move the cursor.
        const int length = static_cast<int>(f->edit->text().size());
        const int start = std::clamp<int>(sel.selStart, 0, length);
        const int end = std::clamp<int>(sel.selEnd, 0, length);
        if (start == end)
            f->edit->setCursorPosition(start);
        else
            f->edit->setSelection(start, end - start);
    } else {
        CFStringRef text = 0;
        std::memcpy(&text, data, sizeof text);
        // The text must be a real string object.
        if (!as<StringObject>(text))
            return paramErr;
        // written by the program, not typed: no text-changed event
        f->edit->setText(QString::fromStdString(textOf(text)));
    }
    return noErr;
}

HIViewRef HIViewGetSuperview(HIViewRef view)
{
    // Only widgets given references here, namely search fields and toolbar holder boxes, can be
    // named. A field in a toolbar answers its box, and the box's parent has no reference, so the
    // answer is 0.
    QWidget* w = widgetOf(view);
    if (!w || !w->parentWidget())
        return 0;
    auto it = viewRefs().find(w->parentWidget());
    return it == viewRefs().end() ? 0 : it->second;
}

OSStatus HIViewGetFrame(HIViewRef view, HIRect* outRect)
{
    CARBON_STATUS_SEAM();
    QWidget* w = widgetOf(view);
    if (!w)
        return errUnknownControl;
    if (!outRect)
        return paramErr;
    // The frame is relative to the parent widget.
    const QRect g = w->geometry();
    *outRect = HIRect{{static_cast<float>(g.x()), static_cast<float>(g.y())},
                      {static_cast<float>(g.width()), static_cast<float>(g.height())}};
    return noErr;
}

WindowRef GetControlOwner(ControlRef control)
{
    QWidget* w = widgetOf(control);
    if (!w)
        return 0;
    // The owner is the open framework window whose frame widget is the control's top-level widget.
    // A field not yet placed in a window has none, giving 0.
    const QWidget* top = w->window();
    for (fw::Window* window : fw::Window::allWindows()) {
        if (!window->isClosed() && window->frameWidget() == top)
            return windowRefOf(window);
    }
    return 0;
}

OSStatus SetKeyboardFocus(WindowRef window, ControlRef control, ControlPartCode part)
{
    CARBON_STATUS_SEAM();
    fw::Window* w = liveWindow(window);
    if (!w)
        return errInvalidWindowRef;
    QWidget* widget = widgetOf(control);
    // The control must be inside that window.
    if (!widget || widget->window() != w->frameWidget())
        return errUnknownControl;
    // No part clears the focus, and any other part sets it. Either way the field's tellFocus then
    // sends the focus event.
    if (part == kControlNoPart)
        widget->clearFocus();
    else
        widget->setFocus(Qt::OtherFocusReason);
    return noErr;
}

OSStatus HISearchFieldCreate(const HIRect* bounds, OptionBits attributes, MenuRef searchMenu,
                             CFStringRef descriptiveText, HIViewRef* outRef)
{
    CARBON_STATUS_SEAM();
    if (!outRef)
        return paramErr;
    auto field = std::make_unique<SearchFieldObject>();
    SearchFieldObject* f = field.get();
    // The line edit has no parent until it is placed. finalize deletes it if it never was.
    auto* edit = new SearchLineEdit();
    f->widget = edit;
    f->edit = edit;
    f->attributes = attributes;
    const HIViewRef ref = insert(std::move(field));
    edit->view = ref;
    trackView(edit, ref);
    // Only the width comes from bounds. The height stays the line edit's preferred height.
    if (bounds && bounds->size.width > 0)
        edit->resize(fw::toInt32(bounds->size.width), edit->sizeHint().height());
    edit->setPlaceholderText(QString::fromStdString(textOf(descriptiveText)));

    f->icon = edit->addAction(magnifierIcon(), QLineEdit::LeadingPosition);
    f->cancel = edit->addAction(cancelIcon(), QLineEdit::TrailingPosition);
    edit->searchMenuAction = f->icon;
    edit->cancelAction = f->cancel;
    edit->nameButtons();
    // The connections capture the reference, not the object, and look it up each time, so they do
    // nothing once the field is gone.
    QObject::connect(f->icon.data(), &QAction::triggered, edit, [ref] { popUpSearchMenu(ref); });
    QObject::connect(f->cancel.data(), &QAction::triggered, edit, [ref] {
        SearchFieldObject* sf = fieldOf(ref);
        if (!sf)
            return;
        // Clearing emits textChanged, which hides the cancel button, before the cancel event is
        // sent.
        sf->edit->clear();
        sendEvent(targetOf(ref), kEventClassSearchField, kEventSearchFieldCancelClicked);
    });
    // textChanged fires for any change, including SetControlData, whereas textEdited fires only
    // for the user's typing. Only typing sends the text-did-change event.
    QObject::connect(edit, &QLineEdit::textChanged, edit, [ref] {
        if (SearchFieldObject* sf = fieldOf(ref))
            sf->showAttributes();
    });
    QObject::connect(edit, &QLineEdit::textEdited, edit,
                     [ref] { sendEvent(targetOf(ref), kEventClassTextField, kEventTextDidChange); });
    QObject::connect(edit, &QLineEdit::returnPressed, edit,
                     [ref] { sendEvent(targetOf(ref), kEventClassTextField, kEventTextAccepted); });
    // Shows the state before any menu is set. Setting the menu below shows it again.
    f->showAttributes();
    if (searchMenu)
        HISearchFieldSetSearchMenu(ref, searchMenu);
    *outRef = ref;
    return noErr;
}

OSStatus HISearchFieldGetAttributes(HIViewRef field, OptionBits* outAttributes)
{
    CARBON_STATUS_SEAM();
    SearchFieldObject* f = fieldOf(field);
    if (!f)
        return errUnknownControl;
    if (!outAttributes)
        return paramErr;
    *outAttributes = f->attributes;
    return noErr;
}

OSStatus HISearchFieldChangeAttributes(HIViewRef field, OptionBits setAttributes, OptionBits clearAttributes)
{
    CARBON_STATUS_SEAM();
    SearchFieldObject* f = fieldOf(field);
    if (!f)
        return errUnknownControl;
    // A bit in both masks ends up cleared. For example, 0b01 with set 0b10 and clear 0b01 gives
    // 0b10.
    f->attributes = (f->attributes | setAttributes) & ~clearAttributes;
    f->showAttributes();
    return noErr;
}

OSStatus HISearchFieldSetDescriptiveText(HIViewRef field, CFStringRef text)
{
    CARBON_STATUS_SEAM();
    SearchFieldObject* f = fieldOf(field);
    if (!f)
        return errUnknownControl;
    f->edit->setPlaceholderText(QString::fromStdString(textOf(text)));
    return noErr;
}

OSStatus HISearchFieldCopyDescriptiveText(HIViewRef field, CFStringRef* outText)
{
    CARBON_STATUS_SEAM();
    SearchFieldObject* f = fieldOf(field);
    if (!f)
        return errUnknownControl;
    if (!outText)
        return paramErr;
    *outText = makeCFString(f->edit->placeholderText().toStdString());
    return noErr;
}

OSStatus HISearchFieldSetSearchMenu(HIViewRef field, MenuRef menu)
{
    CARBON_STATUS_SEAM();
    SearchFieldObject* f = fieldOf(field);
    if (!f)
        return errUnknownControl;
    // A menu must have a live QMenu behind it.
    if (menu && !menuWidget(menu))
        return errInvalidMenuRef;
    // Retaining the new menu before releasing the old one keeps a menu set a second time from
    // dropping to a zero count.
    if (menu)
        CFRetain(menu);
    if (f->menu)
        CFRelease(f->menu);
    f->menu = menu;
    f->showAttributes();
    return noErr;
}

OSStatus HISearchFieldGetSearchMenu(HIViewRef field, MenuRef* outMenu)
{
    CARBON_STATUS_SEAM();
    SearchFieldObject* f = fieldOf(field);
    if (!f)
        return errUnknownControl;
    if (!outMenu)
        return paramErr;
    *outMenu = f->menu;
    return noErr;
}

// Registered under the system library, these go straight to the C library's functions.
void* malloc(std::size_t size) { return std::malloc(size); }
void free(void* block) { std::free(block); }

} // namespace carbon
