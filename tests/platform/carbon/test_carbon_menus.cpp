/*
 * Tests the menu part of the Carbon layer, where each MenuRef is backed by a QMenu and its items
 * are that widget's actions. Item indices start at 1, while the actions list starts at 0.
 * Reference counts keep menus and the submenus they hold alive; marks, styles and attributes show
 * up on the QActions; and duplicates and wrapped menus made by other code behave as separate
 * menus. The cases also cover the localized standard window menu, command lookup through submenus,
 * font families, and PopUpMenuSelect, driven either by real key presses or by a seam that answers
 * without showing anything. The fixture's static helpers create menus and read texts back, and
 * TearDown resets each seam and the default locale.
 */
#include "carbon/Carbon.h"
#include "carbon/CarbonObjects.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLocale>
#include <QMenu>
#include <QTest>
#include <QTimer>

#include <string>
#include <vector>

using namespace carbon;

namespace {

class CarbonMenus : public ::testing::Test {
protected:
    // Puts back everything a test may change: forced statuses, the pop-up answer, removed
    // functions, and the default locale that the window-menu test switches per case.
    void TearDown() override
    {
        seams::clearForcedStatuses();
        seams::answerPopUp(nullptr);
        fw::Declares::restoreFunctions();
        QLocale::setDefault(QLocale::system());
    }

    // Creates a menu with the given ID and appends each text in order. The caller owns one count
    // and must release it.
    static MenuRef newMenu(std::initializer_list<const char*> items, MenuID id = 0)
    {
        MenuRef menu = 0;
        EXPECT_EQ(CreateNewMenu(id, 0, &menu), noErr);
        for (const char* text : items)
            append(menu, text);
        return menu;
    }
    // CFText keeps the CFString alive for the duration of the call. Command 0 leaves the item
    // without a command ID.
    static void append(MenuRef menu, const std::string& text, MenuCommand command = 0)
    {
        const CFText s(text);
        EXPECT_EQ(AppendMenuItemTextWithCFString(menu, s.get(), 0, command, nullptr), noErr);
    }
    static std::string itemText(MenuRef menu, MenuItemIndex item)
    {
        CFStringRef s = 0;
        if (CopyMenuItemTextAsCFString(menu, item, &s) != noErr)
            return "<none>";
        std::string text = textOf(s);
        CFRelease(s);
        return text;
    }
    // Walks indices 1 through CountMenuItems. A stale menu counts 0 and yields an empty vector.
    static std::vector<std::string> texts(MenuRef menu)
    {
        std::vector<std::string> out;
        for (MenuItemIndex i = 1; i <= CountMenuItems(menu); ++i)
            out.push_back(itemText(menu, i));
        return out;
    }
    static std::string title(MenuRef menu)
    {
        CFStringRef s = 0;
        if (CopyMenuTitleAsCFString(menu, &s) != noErr)
            return "<none>";
        std::string text = textOf(s);
        CFRelease(s);
        return text;
    }
};

} // namespace

TEST_F(CarbonMenus, ItemsAreTheActionsOfARealMenu)
{
    const MenuRef menu = newMenu({"One", "Three"});
    const CFText two("Two");
    const CFText zero("Zero");
    const CFText last("Last");
    // The index names the item to insert after. Inserting after 1 puts "Two" after "One", 0 puts
    // "Zero" at the front, and 200 is past the end, so "Last" is appended. The result is Zero,
    // One, Two, Three, Last.
    EXPECT_EQ(InsertMenuItemTextWithCFString(menu, two.get(), 1, 0, 0), noErr);
    EXPECT_EQ(InsertMenuItemTextWithCFString(menu, zero.get(), 0, 0, 0), noErr);
    EXPECT_EQ(InsertMenuItemTextWithCFString(menu, last.get(), 200, 0, 0), noErr); // past the end: appended
    EXPECT_EQ(texts(menu), (std::vector<std::string>{"Zero", "One", "Two", "Three", "Last"}));

    // Action 2 is item 3, because actions count from 0 and items from 1.
    QMenu* widget = detail::menuWidget(menu);
    ASSERT_NE(widget, nullptr);
    ASSERT_EQ(widget->actions().size(), 5);
    EXPECT_EQ(widget->actions()[2]->text(), "Two");

    // Removes "Zero". The later set on item 4 renames "Last", which shows as action 3.
    DeleteMenuItem(menu, 1);
    DeleteMenuItem(menu, 40); // no such item: nothing
    EXPECT_EQ(texts(menu), (std::vector<std::string>{"One", "Two", "Three", "Last"}));
    EXPECT_EQ(SetMenuItemTextWithCFString(menu, 4, two.get()), noErr);
    EXPECT_EQ(widget->actions()[3]->text(), "Two");

    // statuses, never a crash, for items and menus that are not there
    CFStringRef out = 0;
    // With four items, indices 0 and 5 both fall outside 1 through 4.
    EXPECT_EQ(CopyMenuItemTextAsCFString(menu, 0, &out), menuItemNotFoundErr);
    EXPECT_EQ(CopyMenuItemTextAsCFString(menu, 5, &out), menuItemNotFoundErr);
    EXPECT_EQ(SetMenuItemTextWithCFString(menu, 9, two.get()), menuItemNotFoundErr);

    // The menu had only its creator's count, so this release frees the widget. Afterwards the
    // reference is stale: it counts 0 items, and other calls, including a second release, return
    // errInvalidMenuRef.
    EXPECT_EQ(ReleaseMenu(menu), noErr);
    EXPECT_EQ(detail::menuWidget(menu), nullptr);
    EXPECT_EQ(CountMenuItems(menu), 0);
    EXPECT_EQ(CopyMenuItemTextAsCFString(menu, 1, &out), errInvalidMenuRef);
    EXPECT_EQ(ReleaseMenu(menu), errInvalidMenuRef);
    EXPECT_EQ(RetainMenu(0), errInvalidMenuRef);
}

TEST_F(CarbonMenus, CountsKeepAMenuAndItsSubmenusAlive)
{
    const int before = seams::liveObjects();
    const MenuRef parent = newMenu({"Parent item"});
    const MenuRef sub = newMenu({"Sub item"});
    // The item's QAction gets the submenu's widget as its menu, and the parent takes its own count
    // on the submenu.
    EXPECT_EQ(SetMenuItemHierarchicalMenu(parent, 1, sub), noErr);
    EXPECT_EQ(detail::menuWidget(parent)->actions()[0]->menu(), detail::menuWidget(sub));

    // The retain and release balance out, leaving the creator's count, so the widget survives.
    EXPECT_EQ(RetainMenu(parent), noErr);
    EXPECT_EQ(ReleaseMenu(parent), noErr);
    EXPECT_NE(detail::menuWidget(parent), nullptr) << "one count is left";

    // the parent holds the submenu after its maker let it go
    EXPECT_EQ(ReleaseMenu(sub), noErr);
    MenuRef held = 0;
    EXPECT_EQ(GetMenuItemHierarchicalMenu(parent, 1, &held), noErr);
    EXPECT_EQ(held, sub);
    EXPECT_EQ(texts(sub), (std::vector<std::string>{"Sub item"}));

    // a stale submenu is refused; 0 takes the submenu away and lets it go
    EXPECT_EQ(SetMenuItemHierarchicalMenu(parent, 1, 999999), errInvalidMenuRef);
    // Passing 0 detaches the submenu and drops the parent's count. That was the submenu's last
    // count, so its widget goes.
    EXPECT_EQ(SetMenuItemHierarchicalMenu(parent, 1, 0), noErr);
    EXPECT_EQ(detail::menuWidget(sub), nullptr);
    EXPECT_EQ(GetMenuItemHierarchicalMenu(parent, 1, &held), noErr);
    EXPECT_EQ(held, 0u);

    const MenuRef again = newMenu({"x"});
    SetMenuItemHierarchicalMenu(parent, 1, again);
    ReleaseMenu(again);
    // again is held only by the parent at this point, so freeing the parent frees again as well.
    ReleaseMenu(parent); // the parent's last count takes its submenus along
    EXPECT_EQ(detail::menuWidget(again), nullptr);
    // Returning to the starting live count shows that neither menu nor any submenu leaked.
    EXPECT_EQ(seams::liveObjects(), before);
}

TEST_F(CarbonMenus, MarksStylesAndAttributesShowOnTheActions)
{
    const MenuRef menu = newMenu({"Front", "Minimised", "Other"});
    QMenu* widget = detail::menuWidget(menu);
    QAction* front = widget->actions()[0];
    QAction* minimised = widget->actions()[1];

    // checkMark makes the action checkable and checked. diamondMark leaves it unchecked and sets
    // an icon instead, which noMark clears.
    SetItemMark(menu, 1, checkMark);
    SetItemMark(menu, 2, diamondMark);
    EXPECT_TRUE(front->isCheckable() && front->isChecked());
    EXPECT_FALSE(minimised->isChecked());
    EXPECT_FALSE(minimised->icon().isNull()) << "the diamond is drawn beside the item";
    CharParameter mark = 0;
    GetItemMark(menu, 2, &mark);
    EXPECT_EQ(mark, diamondMark);
    SetItemMark(menu, 2, noMark);
    EXPECT_TRUE(minimised->icon().isNull());
    // Unchecking sets the mark back to noMark.
    CheckMenuItem(menu, 1, false);
    GetItemMark(menu, 1, &mark);
    EXPECT_EQ(mark, noMark);
    EXPECT_FALSE(front->isChecked());

    // Style bits map onto the action's font, so bold and underline are set and italic stays off.
    SetItemStyle(menu, 3, bold | underline);
    Style style = 0;
    GetItemStyle(menu, 3, &style);
    EXPECT_EQ(style, bold | underline);
    EXPECT_TRUE(widget->actions()[2]->font().bold());
    EXPECT_TRUE(widget->actions()[2]->font().underline());
    EXPECT_FALSE(widget->actions()[2]->font().italic());

    // The third argument holds the attributes to set and the fourth the ones to clear. Setting
    // kMenuItemAttrDisabled disables the action, and clearing it enables the action again.
    EXPECT_EQ(ChangeMenuItemAttributes(menu, 3, kMenuItemAttrDisabled, 0), noErr);
    EXPECT_FALSE(widget->actions()[2]->isEnabled());
    MenuItemAttributes attributes = 0;
    EXPECT_EQ(GetMenuItemAttributes(menu, 3, &attributes), noErr);
    EXPECT_EQ(attributes & kMenuItemAttrDisabled, kMenuItemAttrDisabled);
    EXPECT_EQ(ChangeMenuItemAttributes(menu, 3, 0, kMenuItemAttrDisabled), noErr);
    EXPECT_TRUE(widget->actions()[2]->isEnabled());
    EXPECT_EQ(ChangeMenuItemAttributes(menu, 4, 0, kMenuItemAttrDisabled), menuItemNotFoundErr);

    // indent starts at 9, so reading 3 back proves GetMenuItemIndent wrote it.
    UInt32 indent = 9;
    EXPECT_EQ(SetMenuItemIndent(menu, 2, 3), noErr);
    EXPECT_EQ(GetMenuItemIndent(menu, 2, &indent), noErr);
    EXPECT_EQ(indent, 3u);
    ReleaseMenu(menu);
}

TEST_F(CarbonMenus, ACopyIsASeparateMenuWithTheSameItems)
{
    const MenuRef source = newMenu({"A", "B"}, 12);
    const MenuRef sub = newMenu({"S"});
    // After the release, the submenu is held only by source's item 2.
    SetMenuItemHierarchicalMenu(source, 2, sub);
    ReleaseMenu(sub);
    SetItemMark(source, 1, checkMark);
    SetItemStyle(source, 2, italic);

    MenuRef copy = 0;
    // The duplicate is a new reference that keeps the ID, texts, marks and styles. It shares the
    // same submenu reference and takes its own count on it.
    ASSERT_EQ(DuplicateMenu(source, &copy), noErr);
    EXPECT_NE(copy, source);
    EXPECT_EQ(GetMenuID(copy), 12);
    EXPECT_EQ(texts(copy), texts(source));
    CharParameter mark = 0;
    GetItemMark(copy, 1, &mark);
    EXPECT_EQ(mark, checkMark);
    Style style = 0;
    GetItemStyle(copy, 2, &style);
    EXPECT_EQ(style, italic);
    MenuRef copiedSub = 0;
    GetMenuItemHierarchicalMenu(copy, 2, &copiedSub);
    EXPECT_EQ(copiedSub, sub);

    // Items are independent after duplication: appending to the copy and deleting from the source
    // each affect only that menu.
    append(copy, "only in the copy");
    DeleteMenuItem(source, 1);
    EXPECT_EQ(texts(source), (std::vector<std::string>{"B"}));
    EXPECT_EQ(texts(copy), (std::vector<std::string>{"A", "B", "only in the copy"}));

    // With source gone, the copy's count keeps the submenu. Releasing the copy frees it, and
    // source stays stale.
    ReleaseMenu(source);
    EXPECT_EQ(texts(sub), (std::vector<std::string>{"S"})) << "the copy still holds the submenu";
    ReleaseMenu(copy);
    EXPECT_EQ(detail::menuWidget(sub), nullptr);
    EXPECT_EQ(DuplicateMenu(source, &copy), errInvalidMenuRef);
}

TEST_F(CarbonMenus, TheStandardWindowMenuSpeaksTheSystemLanguage)
{
    struct Case {
        QLocale::Language language;
        std::vector<std::string> items;
        const char* title;
    };
    // An empty string marks the separator. Only French expects translated texts; English and
    // German both expect the English ones.
    const Case cases[] = {
        {QLocale::English, {"Minimize", "Zoom", "", "Bring All to Front"}, "Window"},
        {QLocale::German, {"Minimize", "Zoom", "", "Bring All to Front"}, "Window"},
        {QLocale::French, {"Réduire", "Réduire/agrandir", "", "Tout ramener au premier plan"}, "Fenêtre"},
    };
    for (const Case& c : cases) {
        QLocale::setDefault(QLocale(c.language));
        MenuRef menu = 0;
        ASSERT_EQ(CreateStandardWindowMenu(0, &menu), noErr);
        EXPECT_EQ(title(menu), c.title);
        EXPECT_EQ(texts(menu), c.items);
        // Each command is paired with its 1-based index. The separator at index 3 has no command.
        const std::pair<MenuCommand, MenuItemIndex> commands[] = {
            {kHICommandMinimizeWindow, 1}, {kHICommandZoomWindow, 2}, {kHICommandBringAllToFront, 4}};
        for (auto [command, expected] : commands) {
            MenuItemIndex index = 0;
            MenuRef in = 0;
            EXPECT_EQ(GetIndMenuItemWithCommandID(menu, command, 1, &in, &index), noErr);
            EXPECT_EQ(index, expected);
            EXPECT_EQ(in, menu);
        }
        MenuItemIndex index = 0;
        // There is only one minimize item, so asking for instance 2 fails. "clos" is in no item.
        EXPECT_EQ(GetIndMenuItemWithCommandID(menu, kHICommandMinimizeWindow, 2, nullptr, &index), menuItemNotFoundErr);
        EXPECT_EQ(GetIndMenuItemWithCommandID(menu, fourCC("clos"), 1, nullptr, &index), menuItemNotFoundErr);
        EXPECT_EQ(detail::menuWidget(menu)->actions()[0]->shortcut().toString(), "Ctrl+M");
        EXPECT_TRUE(detail::menuWidget(menu)->actions()[2]->isSeparator());
        // CFRelease on a MenuRef frees the menu just as ReleaseMenu does.
        CFRelease(menu);
        EXPECT_EQ(detail::menuWidget(menu), nullptr);
    }
}

TEST_F(CarbonMenus, CommandsAreFoundInSubmenusByInstance)
{
    const MenuRef root = newMenu({});
    append(root, "first", fourCC("abcd"));
    append(root, "holder");
    const MenuRef sub = newMenu({});
    append(sub, "x");
    append(sub, "second", fourCC("abcd"));
    SetMenuItemHierarchicalMenu(root, 2, sub);
    ReleaseMenu(sub);

    MenuRef in = 0;
    MenuItemIndex index = 0;
    // Instance 1 of "abcd" is root item 1, and instance 2 is found through item 2's submenu. The
    // outputs therefore name the submenu and its own index 2, not a root index.
    EXPECT_EQ(GetIndMenuItemWithCommandID(root, fourCC("abcd"), 2, &in, &index), noErr);
    EXPECT_EQ(in, sub);
    EXPECT_EQ(index, 2);
    ReleaseMenu(root);
}

TEST_F(CarbonMenus, AMenuOfSomeoneElseIsSeenButNotOwned)
{
    // A QMenu made outside this layer, which the layer wraps without owning.
    auto* widget = new QMenu(QStringLiteral("Fenêtre"));
    widget->addAction(QStringLiteral("Minimize"));
    widget->addSeparator();
    widget->addAction(QStringLiteral("Main window"));

    // Wrapping the same widget twice gives the same reference.
    const MenuRef ref = menuRefOf(widget);
    EXPECT_EQ(menuRefOf(widget), ref);
    EXPECT_EQ(detail::menuWidget(ref), widget);
    EXPECT_EQ(title(ref), "Fenêtre");
    EXPECT_EQ(CountMenuItems(ref), 3);
    // The separator counts as item 2, so item 3 is "Main window".
    SetItemMark(ref, 3, checkMark);
    EXPECT_TRUE(widget->actions()[2]->isChecked());

    // counts do not end it: its maker does
    EXPECT_EQ(RetainMenu(ref), noErr);
    EXPECT_EQ(ReleaseMenu(ref), noErr);
    // Even a release beyond the retain leaves the widget alive. Only deleting it makes the
    // reference stale.
    EXPECT_EQ(ReleaseMenu(ref), noErr);
    EXPECT_EQ(detail::menuWidget(ref), widget);
    delete widget;
    EXPECT_EQ(CountMenuItems(ref), 0);
    EXPECT_EQ(CopyMenuTitleAsCFString(ref, nullptr), errInvalidMenuRef);

    // a menu made here is known under its own reference
    const MenuRef own = newMenu({"a"});
    // A widget made by this layer maps back to its original reference instead of getting a new
    // one.
    EXPECT_EQ(menuRefOf(detail::menuWidget(own)), own);
    ReleaseMenu(own);
}

TEST_F(CarbonMenus, FontsComeFromAFewRealFamilies)
{
    const MenuRef menu = newMenu({"a"});
    // The odd start values prove GetMenuFont writes 0 and 0 for a fresh menu.
    SInt16 family = -5;
    UInt16 size = 99;
    EXPECT_EQ(GetMenuFont(menu, &family, &size), noErr);
    EXPECT_EQ(family, 0);
    EXPECT_EQ(size, 0);

    unsigned char name[256] = {};
    // A length-prefixed string: a count byte followed by the characters, read back the same way
    // below.
    const unsigned char sans[] = "\x0B"
                                 "DejaVu Sans";
    const FMFontFamily sansFamily = FMGetFontFamilyFromName(sans);
    ASSERT_NE(sansFamily, kInvalidFontFamily);
    EXPECT_EQ(FMGetFontFamilyName(sansFamily, name), noErr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(name + 1), name[0]), "DejaVu Sans");
    // Family 0 stands for the system font. 777 is not a family handed out, so it gives
    // kFMInvalidFontFamilyErr both here and in SetMenuFont.
    EXPECT_EQ(FMGetFontFamilyName(0, name), noErr) << "the system font";
    EXPECT_EQ(FMGetFontFamilyName(777, name), kFMInvalidFontFamilyErr);
    const unsigned char unknown[] = "\x07"
                                    "Chicago";
    // A name outside the known families maps to kInvalidFontFamily.
    EXPECT_EQ(FMGetFontFamilyFromName(unknown), kInvalidFontFamily);

    EXPECT_EQ(SetMenuFont(menu, sansFamily, 14), noErr);
    EXPECT_EQ(GetMenuFont(menu, &family, &size), noErr);
    EXPECT_EQ(family, sansFamily);
    EXPECT_EQ(size, 14);
    // The widget's font takes the family name and uses 14 as its pixel size.
    EXPECT_EQ(detail::menuWidget(menu)->font().family(), "DejaVu Sans");
    EXPECT_EQ(detail::menuWidget(menu)->font().pixelSize(), 14);
    EXPECT_EQ(SetMenuFont(menu, 777, 14), kFMInvalidFontFamilyErr);
    ReleaseMenu(menu);
    EXPECT_EQ(GetMenuFont(menu, &family, &size), errInvalidMenuRef);
}

TEST_F(CarbonMenus, PopUpAnswersWithTheMenuIDAndTheItem)
{
    const MenuRef root = newMenu({"one", "two", "three"}, 37);
    const MenuRef sub = newMenu({"s1", "s2"}, 2);
    SetMenuItemHierarchicalMenu(root, 1, sub);
    ReleaseMenu(sub);

    // the real menu, chosen with the keyboard: down to the third item, return
    QTimer::singleShot(50, [] {
        // The timer fires after PopUpMenuSelect has opened the pop-up and is blocking in it. Three
        // presses of Down reach "three", and Return chooses it.
        QWidget* popup = QApplication::activePopupWidget();
        ASSERT_NE(popup, nullptr);
        for (int i = 0; i < 3; ++i)
            QTest::keyClick(popup, Qt::Key_Down);
        QTest::keyClick(popup, Qt::Key_Return);
    });
    // The result packs the menu ID in the high 16 bits and the item in the low 16, so 37 and 3
    // come back.
    const SInt32 chosen = PopUpMenuSelect(root, 100, 100, 1);
    EXPECT_EQ(chosen >> 16, 37);
    EXPECT_EQ(chosen & 0xFFFF, 3);

    QTimer::singleShot(50, [] {
        if (QWidget* popup = QApplication::activePopupWidget())
            QTest::keyClick(popup, Qt::Key_Escape);
    });
    // Dismissing with Escape gives 0.
    EXPECT_EQ(PopUpMenuSelect(root, 100, 100, 1), 0) << "dismissed";

    // the test seam answers without showing anything
    Point seen{};
    // The seam is called in place of showing the menu, with the menu and the point. Answering item
    // 2 of sub, whose ID is 2, gives (2 << 16) | 2. The point's v is the first coordinate passed
    // and its h the second.
    seams::answerPopUp([&](MenuRef, Point where) {
        seen = where;
        return std::make_pair(sub, MenuItemIndex(2));
    });
    EXPECT_EQ(PopUpMenuSelect(root, 20, 30, 1), (2 << 16) | 2);
    EXPECT_EQ(seen.v, 20);
    EXPECT_EQ(seen.h, 30);
    ReleaseMenu(root);
}

TEST_F(CarbonMenus, LocalToGlobalWithoutAFrontWindowKeepsThePoint)
{
    // Point initializes v to 12 and h to 34. With no front window there is no offset to add.
    Point p{12, 34};
    LocalToGlobal(&p);
    EXPECT_EQ(p.v, 12);
    EXPECT_EQ(p.h, 34);
}
