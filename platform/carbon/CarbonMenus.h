#pragma once

#include "carbon/CarbonCore.h"

#include <functional>
#include <utility>

class QMenu;

// The Menu Manager and Font Manager of the Carbon stand-in. A menu is a Qt menu: its items
// are the menu's actions, which carry the Carbon item data (mark, style, attributes, indent,
// command ID, submenu, icon). Menus made here own their QMenu; a QMenu made by someone else
// (the framework's menu bar) can be seen as a menu too, and stays its maker's.
namespace carbon {

using MenuID = SInt16;
using MenuItemIndex = UInt16;
using MenuAttributes = UInt32;
using MenuItemAttributes = UInt32;
using MenuCommand = UInt32;
using CharParameter = UInt16;
using Style = UInt8;
using StyleParameter = SInt16;
using FMFontFamily = SInt16;
using Handle = void*;
using Str255 = unsigned char[256];
using ConstStr255Param = const unsigned char*;

constexpr OSStatus menuItemNotFoundErr = -5620;
constexpr OSStatus kFMInvalidFontFamilyErr = -985;
constexpr FMFontFamily kInvalidFontFamily = -1;

constexpr MenuItemAttributes kMenuItemAttrDisabled = 1u << 0;
constexpr MenuItemAttributes kMenuItemAttrSeparator = 1u << 6;
constexpr CharParameter noMark = 0;
constexpr CharParameter checkMark = 18;
constexpr CharParameter diamondMark = 19;
constexpr UInt8 kMenuSystemIconSelectorType = 8;
constexpr Style bold = 1;
constexpr Style italic = 2;
constexpr Style underline = 4;

// Events of the menu class.
constexpr OSType kEventClassMenu = fourCC("menu");
constexpr UInt32 kEventMenuEnableItems = 8;
constexpr EventParamType typeMenuRef = fourCC("menu");

// Standard window commands.
constexpr MenuCommand kHICommandMinimizeWindow = fourCC("mini");
constexpr MenuCommand kHICommandZoomWindow = fourCC("zoom");
constexpr MenuCommand kHICommandBringAllToFront = fourCC("bfrt");

OSStatus CreateNewMenu(MenuID menuID, MenuAttributes attributes, MenuRef* outMenu);
OSStatus DuplicateMenu(MenuRef source, MenuRef* outMenu);
OSStatus RetainMenu(MenuRef menu);
OSStatus ReleaseMenu(MenuRef menu);
MenuID GetMenuID(MenuRef menu);
void SetMenuID(MenuRef menu, MenuID menuID);
OSStatus CopyMenuTitleAsCFString(MenuRef menu, CFStringRef* outTitle);
UInt16 CountMenuItems(MenuRef menu);

OSStatus AppendMenuItemTextWithCFString(MenuRef menu, CFStringRef text, MenuItemAttributes attributes,
                                        MenuCommand commandID, MenuItemIndex* outNewItem);
OSStatus InsertMenuItemTextWithCFString(MenuRef menu, CFStringRef text, MenuItemIndex afterItem,
                                        MenuItemAttributes attributes, MenuCommand commandID);
void DeleteMenuItem(MenuRef menu, MenuItemIndex item);
OSStatus CopyMenuItemTextAsCFString(MenuRef menu, MenuItemIndex item, CFStringRef* outText);
OSStatus SetMenuItemTextWithCFString(MenuRef menu, MenuItemIndex item, CFStringRef text);
OSStatus GetIndMenuItemWithCommandID(MenuRef menu, MenuCommand commandID, UInt32 instance, MenuRef* outMenu,
                                     MenuItemIndex* outIndex);

void GetItemMark(MenuRef menu, MenuItemIndex item, CharParameter* outMark);
void SetItemMark(MenuRef menu, MenuItemIndex item, CharParameter mark);
void CheckMenuItem(MenuRef menu, MenuItemIndex item, bool checked);
void GetItemStyle(MenuRef menu, MenuItemIndex item, Style* outStyle);
void SetItemStyle(MenuRef menu, MenuItemIndex item, StyleParameter style);
OSStatus GetMenuItemAttributes(MenuRef menu, MenuItemIndex item, MenuItemAttributes* outAttributes);
OSStatus ChangeMenuItemAttributes(MenuRef menu, MenuItemIndex item, MenuItemAttributes setAttributes,
                                  MenuItemAttributes clearAttributes);
OSStatus GetMenuItemIndent(MenuRef menu, MenuItemIndex item, UInt32* outIndent);
OSStatus SetMenuItemIndent(MenuRef menu, MenuItemIndex item, UInt32 indent);
OSStatus GetMenuItemHierarchicalMenu(MenuRef menu, MenuItemIndex item, MenuRef* outSubmenu);
OSStatus SetMenuItemHierarchicalMenu(MenuRef menu, MenuItemIndex item, MenuRef submenu);
// Icon type 8 (system icon): the handle carries the icon's four-character type itself.
OSStatus SetMenuItemIconHandle(MenuRef menu, MenuItemIndex item, UInt8 iconType, Handle icon);

OSStatus GetMenuFont(MenuRef menu, SInt16* outFontID, UInt16* outFontSize);
OSStatus SetMenuFont(MenuRef menu, SInt16 fontID, UInt16 fontSize);
OSStatus FMGetFontFamilyName(FMFontFamily family, Str255 outName);
FMFontFamily FMGetFontFamilyFromName(ConstStr255Param name);

// Shows the menu with item popUpItem at (left, top) in screen coordinates and tracks it;
// the choice as menu ID << 16 | item number, 0 when dismissed.
SInt32 PopUpMenuSelect(MenuRef menu, SInt16 top, SInt16 left, MenuItemIndex popUpItem);
// From the current port (the front window's content) to the screen.
void LocalToGlobal(Point* point);

// The OS's standard Window menu in the system language.
OSStatus CreateStandardWindowMenu(OptionBits options, MenuRef* outMenu);

// The menu reference of a QMenu made elsewhere, the same for the QMenu's life.
MenuRef menuRefOf(QMenu* menu);

namespace seams {
// Answers PopUpMenuSelect without showing anything: the menu (the root or one of its
// submenus) and the item chosen; item 0 dismisses. An empty function shows the real menu.
using PopUpChoice = std::function<std::pair<MenuRef, MenuItemIndex>(MenuRef root, Point where)>;
void answerPopUp(PopUpChoice choice);
} // namespace seams

} // namespace carbon
