/*
 * Carries out the Menu Manager calls with Qt menus. Each MenuRef is a table row holding a guarded
 * pointer to a QMenu, and each item is the QAction at that 1-based position in the menu's actions.
 * Item data that Qt does not show (mark, style, attributes, indent, command, icon) is kept in
 * dynamic properties on the action. A SubmenuHold child of the action keeps a retain on its
 * submenu for as long as the action lives. menuRefs maps each QMenu seen to its ref, whether the
 * menu was made by CreateNewMenu or adopted through menuRefOf, and the bar's shown hook uses it to
 * send the menu-enable event. locate and findCommand walk the tree through the holds, with a seen
 * set so that a cycle ends.
 */
#include "carbon/CarbonMenus.h"

#include "carbon/CarbonObjects.h"

#include "framework/Application.h"
#include "framework/KeyboardAccess.h"
#include "framework/Window.h"

#include <QAction>
#include <QApplication>
#include <QFont>
#include <QIcon>
#include <QKeySequence>
#include <QLocale>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <tuple>

namespace carbon {

namespace detail {
namespace {

// menu becomes null when the QMenu is deleted, and menuOf then treats the ref as dead. owned is
// set only for menus made by makeMenu. Zero font fields mean the application's font and size.
struct MenuObject : Object {
    QPointer<QMenu> menu;
    bool owned = false;
    MenuID id = 0;
    SInt16 fontFamily = 0;
    UInt16 fontSize = 0;
    // Adopted menus are left to whoever made them.
    void finalize() override
    {
        // the actions go with the menu, and with them the holds on their submenus
        if (owned && menu)
            delete menu.data();
    }
};

// The hold an item keeps on its submenu; it goes with the item's action.
class SubmenuHold : public QObject {
public:
    // Parented to the action, so Qt deletes the hold together with the action, and the destructor
    // then releases the submenu.
    SubmenuHold(QAction* item, MenuRef submenu)
        : QObject(item)
        , sub(submenu)
    {
        CFRetain(sub);
    }
    ~SubmenuHold() override { CFRelease(sub); }
    const MenuRef sub;
};

// Item data the Menu Manager keeps beside what Qt shows.
const char* const kMark = "carbonMark";
const char* const kStyle = "carbonStyle";
const char* const kAttributes = "carbonAttributes";
const char* const kIndent = "carbonIndent";
const char* const kCommand = "carbonCommand";
const char* const kIconType = "carbonIconType";
const char* const kIcon = "carbonIcon";
const char* const kMarkIcon = "carbonMarkIcon";

// Every live QMenu seen as a menu, made here or elsewhere.
std::map<QMenu*, MenuRef>& menuRefs()
{
    static std::map<QMenu*, MenuRef> m;
    return m;
}

seams::PopUpChoice& popUpChoice()
{
    // When this is set through seams::answerPopUp, PopUpMenuSelect takes its answer instead of
    // showing the menu.
    static seams::PopUpChoice choice;
    return choice;
}

MenuObject* menuOf(MenuRef ref)
{
    // Non-null only for a menu row whose QMenu still exists.
    auto* m = as<MenuObject>(ref);
    return m && m->menu ? m : nullptr;
}

QAction* itemOf(MenuObject* m, MenuItemIndex item)
{
    // Items are numbered from 1. With 3 actions, item 3 is actions[2], while items 0 and 4 give
    // null. Callers pass m from menuOf, so m->menu is live.
    if (!m || item == 0)
        return nullptr;
    const QList<QAction*> actions = m->menu->actions();
    return item <= actions.size() ? actions[item - 1] : nullptr;
}

QAction* itemOf(MenuRef ref, MenuItemIndex item) { return itemOf(menuOf(ref), item); }

// The item of a live menu, or the status that tells why there is none.
OSStatus findItem(MenuRef menu, MenuItemIndex item, QAction*& action)
{
    // Dead menu refs report errInvalidMenuRef and missing items report menuItemNotFoundErr, so
    // each public call can return the reason as it is.
    MenuObject* m = menuOf(menu);
    if (!m)
        return errInvalidMenuRef;
    action = itemOf(m, item);
    return action ? noErr : menuItemNotFoundErr;
}

template <class T> T itemValue(const QAction* action, const char* key)
{
    // A property never set is an invalid QVariant, which converts to 0.
    return static_cast<T>(action->property(key).toULongLong());
}

SubmenuHold* holdOf(const QAction* action)
{
    // Only direct children are searched, so a hold belonging to some other object is never picked
    // up.
    return action->findChild<SubmenuHold*>(QString(), Qt::FindDirectChildrenOnly);
}

MenuRef makeMenu(MenuID id, const QString& title)
{
    auto m = std::make_unique<MenuObject>();
    auto* menu = new QMenu(title);
    m->menu = menu;
    m->owned = true;
    m->id = id;
    const MenuRef ref = insert(std::move(m));
    menuRefs()[menu] = ref;
    // The map entry is erased only while it still names this ref. The row itself is not destroyed
    // here; owned menus end through CFRelease.
    QObject::connect(menu, &QObject::destroyed, menu, [menu, ref] {
        auto it = menuRefs().find(menu);
        if (it != menuRefs().end() && it->second == ref)
            menuRefs().erase(it);
    });
    return ref;
}

void attachSubmenu(QAction* action, MenuRef sub)
{
    // Any earlier hold is deleted first, which releases the submenu it kept. A zero or dead sub
    // leaves the item with no submenu.
    delete holdOf(action);
    MenuObject* s = menuOf(sub);
    if (!s) {
        action->setMenu(static_cast<QMenu*>(nullptr));
        return;
    }
    new SubmenuHold(action, sub);
    action->setMenu(s->menu.data());
}

QAction* newItem(QMenu* menu, const QString& text, MenuItemAttributes attributes, MenuCommand command)
{
    auto* action = new QAction(text, menu);
    // The disabled bit is kept only as the action's enabled state, and GetMenuItemAttributes
    // rebuilds it from that state. The action is parented to the menu but not added to it; the
    // caller adds or inserts it.
    action->setProperty(kAttributes, attributes & ~kMenuItemAttrDisabled);
    action->setProperty(kCommand, command);
    action->setEnabled(!(attributes & kMenuItemAttrDisabled));
    action->setSeparator(attributes & kMenuItemAttrSeparator);
    return action;
}

QIcon markIcon(CharParameter mark)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QApplication::palette().text());
    // The diamond mark is drawn as a polygon; any other mark character is drawn as text centred in
    // the 16-pixel square.
    if (mark == diamondMark) {
        const QPointF diamond[] = {{8, 3}, {13, 8}, {8, 13}, {3, 8}};
        p.drawPolygon(diamond, 4);
    } else {
        p.setPen(QApplication::palette().text().color());
        p.drawText(pixmap.rect(), Qt::AlignCenter, QString(QChar(mark)));
    }
    return QIcon(pixmap);
}

void showMark(QAction* action, CharParameter mark)
{
    action->setProperty(kMark, mark);
    // A check mark uses Qt's checked state. Any other mark becomes an icon, and kMarkIcon records
    // that the icon came from a mark, so clearing the mark removes only an icon the mark put
    // there.
    action->setCheckable(mark == checkMark);
    action->setChecked(mark == checkMark);
    const bool hadIcon = action->property(kMarkIcon).toBool();
    if (mark != noMark && mark != checkMark) {
        action->setIcon(markIcon(mark));
        action->setProperty(kMarkIcon, true);
    } else if (hadIcon) {
        action->setIcon(QIcon());
        action->setProperty(kMarkIcon, false);
    }
}

void showStyle(QAction* action, Style style)
{
    // The whole style value is stored, so GetItemStyle returns it whole, but only bold, italic and
    // underline are shown.
    action->setProperty(kStyle, style);
    QFont font = action->font();
    font.setBold(style & bold);
    font.setItalic(style & italic);
    font.setUnderline(style & underline);
    action->setFont(font);
}

void copyItem(QAction* from, QMenu* to)
{
    auto* action = new QAction(from->text(), to);
    action->setSeparator(from->isSeparator());
    action->setEnabled(from->isEnabled());
    action->setShortcut(from->shortcut());
    action->setShortcutContext(from->shortcutContext());
    for (const char* key : {kAttributes, kIndent, kCommand, kIconType, kIcon})
        action->setProperty(key, from->property(key));
    // The mark and style are applied again rather than copied as properties, so the copy gets its
    // own icon and font. The style is applied only if it was set, so an unset style stays unset.
    showMark(action, itemValue<CharParameter>(from, kMark));
    if (from->property(kStyle).isValid())
        showStyle(action, itemValue<Style>(from, kStyle));
    to->addAction(action);
    // The copy shares the submenu but takes a hold of its own, which adds one retain on it.
    if (SubmenuHold* hold = holdOf(from))
        attachSubmenu(action, hold->sub);
}

// Where a chosen action lies: the menu of the tree that holds it, and its number there.
bool locate(MenuRef ref, const QAction* chosen, std::set<MenuRef>& seen, MenuRef& outMenu, MenuItemIndex& outItem)
{
    // A depth-first search that answers the first menu holding the action, giving its 1-based
    // number there. seen stops a menu reached a second time through a cycle from being searched
    // again.
    MenuObject* m = menuOf(ref);
    if (!m || !seen.insert(ref).second)
        return false;
    const QList<QAction*> actions = m->menu->actions();
    const qsizetype at = actions.indexOf(const_cast<QAction*>(chosen));
    if (at >= 0) {
        outMenu = ref;
        outItem = static_cast<MenuItemIndex>(at + 1);
        return true;
    }
    for (QAction* a : actions) {
        if (SubmenuHold* hold = holdOf(a)) {
            if (locate(hold->sub, chosen, seen, outMenu, outItem))
                return true;
        }
    }
    return false;
}

bool findCommand(MenuRef ref, MenuCommand command, UInt32& remaining, std::set<MenuRef>& seen, MenuRef& outMenu,
                 MenuItemIndex& outItem)
{
    MenuObject* m = menuOf(ref);
    if (!m || !seen.insert(ref).second)
        return false;
    const QList<QAction*> actions = m->menu->actions();
    for (qsizetype i = 0; i < actions.size(); ++i) {
        // Matches are counted in walk order, where a submenu is searched right after the item that
        // holds it. For instance 2, the first match takes remaining from 2 to 1 and the second
        // from 1 to 0, which answers.
        if (itemValue<MenuCommand>(actions[i], kCommand) == command && --remaining == 0) {
            outMenu = ref;
            outItem = static_cast<MenuItemIndex>(i + 1);
            return true;
        }
        if (SubmenuHold* hold = holdOf(actions[i])) {
            if (findCommand(hold->sub, command, remaining, seen, outMenu, outItem))
                return true;
        }
    }
    return false;
}

// A few real font families under the classic family numbers; 0 is the system font.
struct FontFamily {
    FMFontFamily number;
    const char* name;
};
constexpr FontFamily kFontFamilies[] = {
    {3, "DejaVu Sans"},
    {4, "DejaVu Sans Mono"},
    {20, "DejaVu Serif"},
    {1024, "Lato"},
};

QString familyName(FMFontFamily family)
{
    // An unknown number gives an empty name, which SetMenuFont and FMGetFontFamilyName treat as an
    // invalid family.
    if (family == 0)
        return QApplication::font().family();
    for (const FontFamily& f : kFontFamilies) {
        if (f.number == family)
            return QString::fromLatin1(f.name);
    }
    return QString();
}

void applyFont(MenuObject* m)
{
    // The font starts from the application font, so setting 0 and 0 again goes back to the
    // default. The size is taken in pixels.
    QFont font = QApplication::font();
    if (m->fontFamily != 0)
        font.setFamily(familyName(m->fontFamily));
    if (m->fontSize != 0)
        font.setPixelSize(m->fontSize);
    m->menu->setFont(font);
}

// The menu-enable event that the OS sends before a menu of the bar is shown.
void sendEnableItems(QMenu* menu)
{
    // menuRefOf adopts the QMenu if it has no ref yet, so a bar menu built by the framework gets
    // one before the event is sent.
    const MenuRef ref = menuRefOf(menu);
    sendEvent(GetApplicationEventTarget(), kEventClassMenu, kEventMenuEnableItems,
              [ref](EventRef event) { setParam(event, "----", "menu", ref); });
}

} // namespace

QMenu* menuWidget(MenuRef menu)
{
    MenuObject* m = menuOf(menu);
    // Null for a dead or unknown ref.
    return m ? m->menu.data() : nullptr;
}

void registerMenuFunctions()
{
    CARBON_REGISTER(CreateNewMenu);
    CARBON_REGISTER(DuplicateMenu);
    CARBON_REGISTER(RetainMenu);
    CARBON_REGISTER(ReleaseMenu);
    CARBON_REGISTER(GetMenuID);
    CARBON_REGISTER(SetMenuID);
    CARBON_REGISTER(CopyMenuTitleAsCFString);
    CARBON_REGISTER(CountMenuItems);
    CARBON_REGISTER(AppendMenuItemTextWithCFString);
    CARBON_REGISTER(InsertMenuItemTextWithCFString);
    CARBON_REGISTER(DeleteMenuItem);
    CARBON_REGISTER(CopyMenuItemTextAsCFString);
    CARBON_REGISTER(SetMenuItemTextWithCFString);
    CARBON_REGISTER(GetIndMenuItemWithCommandID);
    CARBON_REGISTER(GetItemMark);
    CARBON_REGISTER(SetItemMark);
    CARBON_REGISTER(CheckMenuItem);
    CARBON_REGISTER(GetItemStyle);
    CARBON_REGISTER(SetItemStyle);
    CARBON_REGISTER(GetMenuItemAttributes);
    CARBON_REGISTER(ChangeMenuItemAttributes);
    CARBON_REGISTER(GetMenuItemIndent);
    CARBON_REGISTER(SetMenuItemIndent);
    CARBON_REGISTER(GetMenuItemHierarchicalMenu);
    CARBON_REGISTER(SetMenuItemHierarchicalMenu);
    CARBON_REGISTER(SetMenuItemIconHandle);
    CARBON_REGISTER(GetMenuFont);
    CARBON_REGISTER(SetMenuFont);
    CARBON_REGISTER(FMGetFontFamilyName);
    CARBON_REGISTER(FMGetFontFamilyFromName);
    CARBON_REGISTER(PopUpMenuSelect);
    CARBON_REGISTER(LocalToGlobal);
    CARBON_REGISTER(CreateStandardWindowMenu);
    // the framework shows its bar's menus; the OS side of that is the enable-items event
    fw::Application::setMenuShownHook(sendEnableItems);
}

} // namespace detail

using namespace detail;

MenuRef menuRefOf(QMenu* menu)
{
    if (!menu)
        return 0;
    auto& refs = menuRefs();
    auto it = refs.find(menu);
    // An existing ref is reused only while its row is live; an entry whose row is dead is
    // replaced.
    if (it != refs.end() && menuOf(it->second))
        return it->second;
    auto m = std::make_unique<MenuObject>();
    m->menu = menu;
    m->immortal = true; // its maker owns it; it goes when the QMenu goes
    const MenuRef ref = insert(std::move(m));
    refs[menu] = ref;
    QObject::connect(menu, &QObject::destroyed, menu, [menu, ref] {
        auto found = menuRefs().find(menu);
        if (found != menuRefs().end() && found->second == ref)
            menuRefs().erase(found);
        // An adopted row is immortal, so it ends only here, when its QMenu is destroyed.
        destroy(ref);
    });
    return ref;
}

OSStatus CreateNewMenu(MenuID menuID, MenuAttributes, MenuRef* outMenu)
{
    // The attributes are ignored. The new menu has an empty title and is owned, so its last
    // release deletes the QMenu.
    CARBON_STATUS_SEAM();
    if (!outMenu)
        return paramErr;
    *outMenu = makeMenu(menuID, QString());
    return noErr;
}

OSStatus DuplicateMenu(MenuRef source, MenuRef* outMenu)
{
    CARBON_STATUS_SEAM();
    MenuObject* from = menuOf(source);
    if (!from)
        return errInvalidMenuRef;
    if (!outMenu)
        return paramErr;
    // The copy is a new owned menu with the same ID, title and font. Its items are rebuilt by
    // copyItem and it shares only the submenus with the source.
    const MenuRef copy = makeMenu(from->id, from->menu->title());
    MenuObject* to = menuOf(copy);
    to->fontFamily = from->fontFamily;
    to->fontSize = from->fontSize;
    to->menu->setFont(from->menu->font());
    for (QAction* a : from->menu->actions())
        copyItem(a, to->menu);
    *outMenu = copy;
    return noErr;
}

OSStatus RetainMenu(MenuRef menu)
{
    CARBON_STATUS_SEAM();
    // RetainMenu needs a live QMenu, but ReleaseMenu below accepts any menu row, so holds taken
    // earlier can still be released after the QMenu has been deleted.
    if (!menuOf(menu))
        return errInvalidMenuRef;
    CFRetain(menu);
    return noErr;
}

OSStatus ReleaseMenu(MenuRef menu)
{
    CARBON_STATUS_SEAM();
    if (!as<MenuObject>(menu))
        return errInvalidMenuRef;
    CFRelease(menu);
    return noErr;
}

MenuID GetMenuID(MenuRef menu)
{
    MenuObject* m = menuOf(menu);
    return m ? m->id : 0;
}

void SetMenuID(MenuRef menu, MenuID menuID)
{
    if (MenuObject* m = menuOf(menu))
        m->id = menuID;
}

OSStatus CopyMenuTitleAsCFString(MenuRef menu, CFStringRef* outTitle)
{
    CARBON_STATUS_SEAM();
    MenuObject* m = menuOf(menu);
    if (!m)
        return errInvalidMenuRef;
    if (!outTitle)
        return paramErr;
    *outTitle = makeCFString(fw::menuTitle(m->menu).toStdString());
    return noErr;
}

UInt16 CountMenuItems(MenuRef menu)
{
    MenuObject* m = menuOf(menu);
    return m ? static_cast<UInt16>(m->menu->actions().size()) : 0;
}

OSStatus AppendMenuItemTextWithCFString(MenuRef menu, CFStringRef text, MenuItemAttributes attributes,
                                        MenuCommand commandID, MenuItemIndex* outNewItem)
{
    CARBON_STATUS_SEAM();
    MenuObject* m = menuOf(menu);
    if (!m)
        return errInvalidMenuRef;
    if (!lookup(text))
        return paramErr;
    m->menu->addAction(newItem(m->menu, QString::fromStdString(textOf(text)), attributes, commandID));
    if (outNewItem)
        *outNewItem = static_cast<MenuItemIndex>(m->menu->actions().size());
    return noErr;
}

OSStatus InsertMenuItemTextWithCFString(MenuRef menu, CFStringRef text, MenuItemIndex afterItem,
                                        MenuItemAttributes attributes, MenuCommand commandID)
{
    CARBON_STATUS_SEAM();
    MenuObject* m = menuOf(menu);
    if (!m)
        return errInvalidMenuRef;
    if (!lookup(text))
        return paramErr;
    QAction* action = newItem(m->menu, QString::fromStdString(textOf(text)), attributes, commandID);
    // past the last item the new one is appended
    m->menu->insertAction(itemOf(m, static_cast<MenuItemIndex>(afterItem + 1)), action);
    return noErr;
}

void DeleteMenuItem(MenuRef menu, MenuItemIndex item)
{
    MenuObject* m = menuOf(menu);
    if (QAction* action = itemOf(m, item)) {
        m->menu->removeAction(action);
        // Only an action this menu owns is deleted, and its SubmenuHold goes with it, releasing
        // the submenu. An action parented elsewhere is only removed from the menu.
        if (action->parent() == m->menu)
            delete action;
    }
}

OSStatus CopyMenuItemTextAsCFString(MenuRef menu, MenuItemIndex item, CFStringRef* outText)
{
    CARBON_STATUS_SEAM();
    QAction* action = nullptr;
    if (const OSStatus status = findItem(menu, item, action))
        return status;
    if (!outText)
        return paramErr;
    *outText = makeCFString(action->text().toStdString());
    return noErr;
}

OSStatus SetMenuItemTextWithCFString(MenuRef menu, MenuItemIndex item, CFStringRef text)
{
    CARBON_STATUS_SEAM();
    QAction* action = nullptr;
    if (const OSStatus status = findItem(menu, item, action))
        return status;
    if (!lookup(text))
        return paramErr;
    action->setText(QString::fromStdString(textOf(text)));
    return noErr;
}

OSStatus GetIndMenuItemWithCommandID(MenuRef menu, MenuCommand commandID, UInt32 instance, MenuRef* outMenu,
                                     MenuItemIndex* outIndex)
{
    CARBON_STATUS_SEAM();
    if (!menuOf(menu))
        return errInvalidMenuRef;
    // Instance 0 is treated as 1. The search includes submenus, so outMenu may differ from menu.
    UInt32 remaining = std::max<UInt32>(instance, 1);
    std::set<MenuRef> seen;
    MenuRef found = 0;
    MenuItemIndex index = 0;
    if (!findCommand(menu, commandID, remaining, seen, found, index))
        return menuItemNotFoundErr;
    if (outMenu)
        *outMenu = found;
    if (outIndex)
        *outIndex = index;
    return noErr;
}

void GetItemMark(MenuRef menu, MenuItemIndex item, CharParameter* outMark)
{
    if (!outMark)
        return;
    QAction* action = itemOf(menu, item);
    *outMark = action ? itemValue<CharParameter>(action, kMark) : noMark;
}

void SetItemMark(MenuRef menu, MenuItemIndex item, CharParameter mark)
{
    if (QAction* action = itemOf(menu, item))
        showMark(action, mark);
}

void CheckMenuItem(MenuRef menu, MenuItemIndex item, bool checked)
{
    // Unchecking sets noMark, which also clears any other mark the item had.
    SetItemMark(menu, item, checked ? checkMark : noMark);
}

void GetItemStyle(MenuRef menu, MenuItemIndex item, Style* outStyle)
{
    if (!outStyle)
        return;
    QAction* action = itemOf(menu, item);
    *outStyle = action ? itemValue<Style>(action, kStyle) : Style(0);
}

void SetItemStyle(MenuRef menu, MenuItemIndex item, StyleParameter style)
{
    if (QAction* action = itemOf(menu, item))
        showStyle(action, static_cast<Style>(style));
}

OSStatus GetMenuItemAttributes(MenuRef menu, MenuItemIndex item, MenuItemAttributes* outAttributes)
{
    CARBON_STATUS_SEAM();
    QAction* action = nullptr;
    if (const OSStatus status = findItem(menu, item, action))
        return status;
    if (!outAttributes)
        return paramErr;
    // The disabled and separator bits come from the action's current state, not from the stored
    // property.
    MenuItemAttributes a = itemValue<MenuItemAttributes>(action, kAttributes) & ~kMenuItemAttrDisabled;
    if (!action->isEnabled())
        a |= kMenuItemAttrDisabled;
    if (action->isSeparator())
        a |= kMenuItemAttrSeparator;
    *outAttributes = a;
    return noErr;
}

OSStatus ChangeMenuItemAttributes(MenuRef menu, MenuItemIndex item, MenuItemAttributes setAttributes,
                                  MenuItemAttributes clearAttributes)
{
    CARBON_STATUS_SEAM();
    QAction* action = nullptr;
    if (const OSStatus status = findItem(menu, item, action))
        return status;
    MenuItemAttributes a = 0;
    GetMenuItemAttributes(menu, item, &a);
    // Clearing wins over setting: asking to both set and clear the disabled bit leaves the item
    // enabled.
    a = (a | setAttributes) & ~clearAttributes;
    action->setProperty(kAttributes, a & ~kMenuItemAttrDisabled);
    action->setEnabled(!(a & kMenuItemAttrDisabled));
    action->setSeparator(a & kMenuItemAttrSeparator);
    return noErr;
}

OSStatus GetMenuItemIndent(MenuRef menu, MenuItemIndex item, UInt32* outIndent)
{
    CARBON_STATUS_SEAM();
    QAction* action = nullptr;
    if (const OSStatus status = findItem(menu, item, action))
        return status;
    if (!outIndent)
        return paramErr;
    *outIndent = itemValue<UInt32>(action, kIndent);
    return noErr;
}

OSStatus SetMenuItemIndent(MenuRef menu, MenuItemIndex item, UInt32 indent)
{
    CARBON_STATUS_SEAM();
    QAction* action = nullptr;
    if (const OSStatus status = findItem(menu, item, action))
        return status;
    action->setProperty(kIndent, indent);
    return noErr;
}

OSStatus GetMenuItemHierarchicalMenu(MenuRef menu, MenuItemIndex item, MenuRef* outSubmenu)
{
    CARBON_STATUS_SEAM();
    QAction* action = nullptr;
    if (const OSStatus status = findItem(menu, item, action))
        return status;
    if (!outSubmenu)
        return paramErr;
    SubmenuHold* hold = holdOf(action);
    *outSubmenu = hold && menuOf(hold->sub) ? hold->sub : 0;
    return noErr;
}

OSStatus SetMenuItemHierarchicalMenu(MenuRef menu, MenuItemIndex item, MenuRef submenu)
{
    CARBON_STATUS_SEAM();
    QAction* action = nullptr;
    if (const OSStatus status = findItem(menu, item, action))
        return status;
    if (submenu != 0 && !menuOf(submenu))
        return errInvalidMenuRef;
    attachSubmenu(action, submenu); // 0 takes the submenu away
    return noErr;
}

OSStatus SetMenuItemIconHandle(MenuRef menu, MenuItemIndex item, UInt8 iconType, Handle icon)
{
    CARBON_STATUS_SEAM();
    QAction* action = nullptr;
    if (const OSStatus status = findItem(menu, item, action))
        return status;
    // Only the type and the handle's value are stored; no icon is drawn.
    action->setProperty(kIconType, iconType);
    action->setProperty(kIcon, static_cast<qulonglong>(reinterpret_cast<uintptr_t>(icon)));
    return noErr;
}

OSStatus GetMenuFont(MenuRef menu, SInt16* outFontID, UInt16* outFontSize)
{
    CARBON_STATUS_SEAM();
    MenuObject* m = menuOf(menu);
    if (!m)
        return errInvalidMenuRef;
    if (outFontID)
        *outFontID = m->fontFamily;
    if (outFontSize)
        *outFontSize = m->fontSize;
    return noErr;
}

OSStatus SetMenuFont(MenuRef menu, SInt16 fontID, UInt16 fontSize)
{
    CARBON_STATUS_SEAM();
    MenuObject* m = menuOf(menu);
    if (!m)
        return errInvalidMenuRef;
    // An unknown family is rejected before anything changes; family 0 is the system font.
    if (fontID != 0 && familyName(fontID).isEmpty())
        return kFMInvalidFontFamilyErr;
    m->fontFamily = fontID;
    m->fontSize = fontSize;
    applyFont(m);
    return noErr;
}

OSStatus FMGetFontFamilyName(FMFontFamily family, Str255 outName)
{
    CARBON_STATUS_SEAM();
    const QString name = familyName(family);
    if (name.isEmpty())
        return kFMInvalidFontFamilyErr;
    if (!outName)
        return paramErr;
    // Writes a Pascal string, a length byte followed by up to 255 Latin-1 bytes. "Lato" becomes
    // {4,'L','a','t','o'}.
    const QByteArray bytes = name.toLatin1().left(255);
    outName[0] = static_cast<unsigned char>(bytes.size());
    std::memcpy(outName + 1, bytes.constData(), static_cast<size_t>(bytes.size()));
    return noErr;
}

FMFontFamily FMGetFontFamilyFromName(ConstStr255Param name)
{
    if (!name)
        return kInvalidFontFamily;
    // name is a Pascal string. Matching is case-insensitive, and the system font's family name
    // maps to 0.
    const QString wanted = QString::fromLatin1(reinterpret_cast<const char*>(name + 1), name[0]);
    if (wanted.compare(familyName(0), Qt::CaseInsensitive) == 0)
        return 0;
    for (const FontFamily& f : kFontFamilies) {
        if (wanted.compare(QLatin1String(f.name), Qt::CaseInsensitive) == 0)
            return f.number;
    }
    return kInvalidFontFamily;
}

SInt32 PopUpMenuSelect(MenuRef menu, SInt16 top, SInt16 left, MenuItemIndex popUpItem)
{
    MenuObject* m = menuOf(menu);
    if (!m)
        return 0;
    MenuRef chosenMenu = 0;
    MenuItemIndex chosenItem = 0;
    // Point takes the vertical coordinate first, so top comes before left. The real menu opens at
    // (left, top) with popUpItem under the point.
    if (popUpChoice()) {
        std::tie(chosenMenu, chosenItem) = popUpChoice()(menu, Point{top, left});
    } else {
        QAction* chosen = m->menu->exec(QPoint(left, top), itemOf(m, popUpItem));
        std::set<MenuRef> seen;
        if (!chosen || !locate(menu, chosen, seen, chosenMenu, chosenItem))
            return 0;
    }
    if (!menuOf(chosenMenu) || chosenItem == 0)
        return 0;
    // The menu ID fills the high 16 bits and the item the low 16 bits. Menu ID 128 with item 3
    // gives 0x00800003, that is 8388611. A cancel or an unknown menu gives 0.
    return static_cast<SInt32>(static_cast<UInt32>(static_cast<UInt16>(GetMenuID(chosenMenu))) << 16 | chosenItem);
}

void LocalToGlobal(Point* point)
{
    fw::Application* app = fw::Application::instance();
    fw::Window* front = app ? app->frontWindow() : nullptr;
    if (!point || !front)
        return;
    // Maps from the front window's content widget. With no front window the point is left
    // unchanged, and results are cut to SInt16.
    const QPoint global = front->contentWidget()->mapToGlobal(QPoint(point->h, point->v));
    point->h = static_cast<SInt16>(global.x());
    point->v = static_cast<SInt16>(global.y());
}

OSStatus CreateStandardWindowMenu(OptionBits, MenuRef* outMenu)
{
    CARBON_STATUS_SEAM();
    if (!outMenu)
        return paramErr;
    struct Texts {
        const char* title;
        const char* minimize;
        const char* zoom;
        const char* bringAll;
    };
    static const Texts english{"Window", "Minimize", "Zoom", "Bring All to Front"};
    static const Texts french{"Fenêtre", "Réduire", "Réduire/agrandir", "Tout ramener au premier plan"};
    // the system's own menu: its language, whatever language the program's menus speak
    const Texts& t = QLocale().language() == QLocale::French ? french : english;
    // The options are ignored. The menu has ID 0 and is owned like any menu from CreateNewMenu.
    const MenuRef ref = makeMenu(0, QString::fromUtf8(t.title));
    QMenu* menu = menuOf(ref)->menu;
    QAction* minimize = newItem(menu, QString::fromUtf8(t.minimize), 0, kHICommandMinimizeWindow);
    // shown as the item's key, never a shortcut of its own
    minimize->setShortcut(QKeySequence(QStringLiteral("Ctrl+M")));
    minimize->setShortcutContext(Qt::WidgetShortcut);
    menu->addAction(minimize);
    menu->addAction(newItem(menu, QString::fromUtf8(t.zoom), 0, kHICommandZoomWindow));
    // A separator item with empty text and command 0.
    menu->addAction(newItem(menu, QString(), kMenuItemAttrSeparator, 0));
    menu->addAction(newItem(menu, QString::fromUtf8(t.bringAll), 0, kHICommandBringAllToFront));
    *outMenu = ref;
    return noErr;
}

namespace seams {
// An empty choice goes back to showing the real menu.
void answerPopUp(PopUpChoice choice) { popUpChoice() = std::move(choice); }
} // namespace seams

} // namespace carbon
