/*
 * Exercises MacMenu, a wrapper over a Carbon menu reference, against carbon seams that can force a
 * status for a named function, count live objects and script the pop-up answer. Recorder hands a
 * MacMenu the Open, MacOSError and Action callbacks and keeps what they report, so each test
 * checks opens, reported errors as (method, OS function, status) and chosen items. TearDown clears
 * forced statuses and the pop-up answer and restores removed functions after every test, so none
 * of them leaks into the next. The cases cover retain counts, item editing, text size and font,
 * style bits, marks, attributes, submenus and cycles, copies, and an object holding reference 0.
 */
#include "components/MacMenu.h"

#include "carbon/Carbon.h"
#include "carbon/CarbonObjects.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>

#include <string>
#include <tuple>
#include <vector>

namespace {

using Error = std::tuple<std::string, std::string, int32_t>;

// A menu whose events are recorded.
struct Recorder {
    // One tuple per MacOSError call, in the order reported: the MacMenu method, the OS function it
    // called and the status that function returned.
    std::vector<Error> errors;
    int opens = 0;
    std::vector<std::pair<int32_t, int32_t>> actions; // menu reference, item
    // Address of the MacMenu object Action was last raised with; the submenu test compares it with
    // the objects it made to see whether the event came through a new wrapper.
    const MacMenu* lastActionMenu = nullptr;
    // The callbacks capture this, so the Recorder must outlive every MacMenu made with them; each
    // test declares its Recorder before the menu, so the menu is destroyed first.
    MacMenu::Events events()
    {
        MacMenu::Events e;
        e.Open = [this] { ++opens; };
        e.MacOSError = [this](const fw::String& method, const fw::String& function, int32_t code) {
            errors.emplace_back(method, function, code);
        };
        e.Action = [this](MacMenu& menu, int32_t item) {
            // Operator_Convert gives the menu reference as an int32_t, so each recorded action can
            // be compared with the reference of the menu expected to hold the item.
            actions.emplace_back(menu.Operator_Convert(), item);
            lastActionMenu = &menu;
        };
        return e;
    }
};

class MacMenuTest : public ::testing::Test {
protected:
    // Runs after each test even when an assertion has failed, so a forced status, the scripted
    // pop-up answer or a removed function never reaches the next test.
    void TearDown() override
    {
        carbon::seams::clearForcedStatuses();
        carbon::seams::answerPopUp(nullptr);
        fw::Declares::restoreFunctions();
    }

    // Item numbers are one-based, 1 through Count(), the numbering every MacMenu item call takes.
    static std::vector<std::string> texts(MacMenu& menu)
    {
        std::vector<std::string> out;
        for (int32_t i = 1; i <= menu.Count(); ++i)
            out.push_back(menu.Text(i));
        return out;
    }
};

} // namespace

// A new menu is created and retained, then the creation reference is released, leaving a retain
// count of 1; when the scope ends, the widget behind the reference is gone and the live object
// count is back where it started.
TEST_F(MacMenuTest, ANewMenuIsHeldOnceAndGoesWithItsObject)
{
    const int before = carbon::seams::liveObjects();
    Recorder r;
    carbon::MenuRef ref = 0;
    {
        MacMenu menu(r.events());
        // The int32_t conversion yields the raw menu reference, which the carbon calls below take
        // directly.
        ref = static_cast<carbon::MenuRef>(static_cast<int32_t>(menu));
        ASSERT_NE(ref, 0u);
        EXPECT_EQ(r.opens, 1);
        EXPECT_TRUE(r.errors.empty());
        EXPECT_EQ(carbon::GetMenuID(ref), 37);
        EXPECT_EQ(carbon::CFGetRetainCount(ref), 1) << "the creation count was given up";
        // Built from an int32_t reference, this wrapper retains the existing menu instead of
        // creating one, so the count rises to 2 and neither object's destruction alone frees the
        // menu.
        MacMenu wrapper(static_cast<int32_t>(menu));
        EXPECT_EQ(carbon::CFGetRetainCount(ref), 2);
    }
    EXPECT_EQ(carbon::detail::menuWidget(ref), nullptr);
    EXPECT_EQ(carbon::seams::liveObjects(), before);
}

// A forced failure of CreateNewMenu leaves reference 0, raises no Open, reports one error naming
// Constructor and the failing function, and leaves no object behind.
TEST_F(MacMenuTest, AFailedCreationLeavesAnObjectWithoutAMenu)
{
    const int before = carbon::seams::liveObjects();
    carbon::seams::forceStatus("CreateNewMenu", -108);
    Recorder r;
    MacMenu menu(r.events());
    EXPECT_EQ(menu.Operator_Convert(), 0);
    EXPECT_EQ(r.opens, 0);
    EXPECT_EQ(r.errors, (std::vector<Error>{{"Constructor", "CreateNewMenu", -108}}));
    EXPECT_EQ(carbon::seams::liveObjects(), before);

    // a refused retain: the same, reported against RetainMenu
    carbon::seams::clearForcedStatuses();
    // With RetainMenu refused after CreateNewMenu succeeded, the created menu must still be
    // released, which the live object count confirms.
    carbon::seams::forceStatus("RetainMenu", -50);
    Recorder r2;
    MacMenu refused(r2.events());
    EXPECT_EQ(refused.Operator_Convert(), 0);
    EXPECT_EQ(r2.opens, 0);
    EXPECT_EQ(r2.errors, (std::vector<Error>{{"Constructor", "RetainMenu", -50}}));
    EXPECT_EQ(carbon::seams::liveObjects(), before) << "the creation count is given up all the same";
}

// A removed function throws FunctionNotFoundException instead of reporting a status; the menu
// already created must be released before the exception leaves the constructor, or the live count
// would stay one higher.
TEST_F(MacMenuTest, AMissingFunctionReachesTheCallerAfterTheCreationCountIsGivenUp)
{
    const int before = carbon::seams::liveObjects();
    fw::Declares::removeFunction("RetainMenu");
    // EXPECT_THROW wraps a declaration, so the object is constructed inside the macro and never
    // reaches the test's scope.
    EXPECT_THROW(MacMenu menu, fw::FunctionNotFoundException);
    EXPECT_EQ(carbon::seams::liveObjects(), before);
}

// Insert takes the number the new item will have, so Count()+1 appends; trace: b,c becomes a,b,c,
// then a,b,c,d, then a,b,b2,c,d, and Remove(3) drops b2.
TEST_F(MacMenuTest, InsertPutsTheItemAtItsNumber)
{
    MacMenu menu;
    menu.Append("b");
    menu.Append("c");
    menu.Insert(1, "a");
    menu.Insert(menu.Count() + 1, "d");
    menu.Insert(3, "b2");
    EXPECT_EQ(texts(menu), (std::vector<std::string>{"a", "b", "b2", "c", "d"}));
    menu.Remove(3);
    menu.setText(1, "A");
    EXPECT_EQ(texts(menu), (std::vector<std::string>{"A", "b", "c", "d"}));
}

// Each case sets 12 first and then its own size, so an ignored size is seen to leave 12: 8, 25 and
// -1 are ignored, 0 and anything from 9 to 24 are applied, and none reports an error.
TEST_F(MacMenuTest, TextSizeTakesZeroAndNineToTwentyFour)
{
    struct Case {
        int32_t size;
        int32_t expected;
    };
    const Case cases[] = {{8, 12}, {25, 12}, {-1, 12}, {0, 0}, {9, 9}, {24, 24}, {12, 12}};
    for (const Case& c : cases) {
        Recorder r;
        MacMenu menu(r.events());
        menu.setTextSize(12);
        menu.setTextSize(c.size);
        EXPECT_EQ(menu.TextSize(), c.expected) << c.size;
        EXPECT_TRUE(r.errors.empty()) << c.size;
    }
}

// Font and size are separate settings: changing one keeps the other, an empty name selects the
// system font, and a family the OS does not know is reported as one SetMenuFont error from
// SetTextFont.
TEST_F(MacMenuTest, TheFontKeepsItsSizeAndTheSizeItsFont)
{
    Recorder r;
    MacMenu menu(r.events());
    menu.Append("x");
    menu.setTextSize(14);
    menu.setTextFont("DejaVu Serif");
    EXPECT_EQ(menu.TextFont(), "DejaVu Serif");
    EXPECT_EQ(menu.TextSize(), 14);
    menu.setTextSize(10);
    EXPECT_EQ(menu.TextFont(), "DejaVu Serif");
    menu.setTextFont("");
    EXPECT_FALSE(menu.TextFont().empty()) << "the system font";
    EXPECT_TRUE(r.errors.empty());

    // an unknown name gives a family the OS refuses, reported by the setter
    menu.setTextFont("No Such Family");
    ASSERT_EQ(r.errors.size(), 1u);
    EXPECT_EQ(std::get<0>(r.errors[0]), "SetTextFont");
    EXPECT_EQ(std::get<1>(r.errors[0]), "SetMenuFont");
}

// Setting one style bit keeps the others: after bold on, italic on, bold off and underline on, the
// item style is italic|underline, and the Qt action behind item 1 carries the same font.
TEST_F(MacMenuTest, StyleBitsChangeOneAtATime)
{
    MacMenu menu;
    menu.Append("styled");
    menu.setBold(1, true);
    menu.setItalic(1, true);
    menu.setBold(1, false);
    EXPECT_FALSE(menu.Bold(1));
    EXPECT_TRUE(menu.Italic(1));
    EXPECT_FALSE(menu.Underline(1));
    menu.setUnderline(1, true);
    carbon::Style style = 0;
    // Reads the style straight from the OS, so the check does not rest on MacMenu's own getters.
    carbon::GetItemStyle(static_cast<carbon::MenuRef>(menu.Operator_Convert()), 1, &style);
    EXPECT_EQ(style, carbon::italic | carbon::underline);
    QAction* action = carbon::detail::menuWidget(static_cast<carbon::MenuRef>(menu.Operator_Convert()))->actions()[0];
    EXPECT_TRUE(action->font().italic());
    EXPECT_FALSE(action->font().bold());

    // without the style calls: plain and unchanged, no exception
    fw::Declares::removeFunction("GetItemStyle");
    fw::Declares::removeFunction("SetItemStyle");
    EXPECT_FALSE(menu.Italic(1));
    EXPECT_NO_THROW(menu.setBold(1, true));
    EXPECT_NO_THROW(menu.setItalic(1, false));
    fw::Declares::restoreFunctions();
    EXPECT_TRUE(menu.Italic(1));
    EXPECT_FALSE(menu.Bold(1));
    // elsewhere a missing function reaches the caller
    fw::Declares::removeFunction("CountMenuItems");
    EXPECT_THROW(menu.Count(), fw::FunctionNotFoundException);
}

TEST_F(MacMenuTest, CheckedReadsOnlyTheCheckMark)
{
    MacMenu menu;
    for (const char* t : {"a", "b", "c", "d"})
        menu.Append(t);
    const auto ref = static_cast<carbon::MenuRef>(menu.Operator_Convert());
    carbon::SetItemMark(ref, 1, 18);
    carbon::SetItemMark(ref, 2, 19);
    carbon::SetItemMark(ref, 3, 'x');
    // Only mark 18, the value setChecked writes, counts as checked; 19, 'x' or no mark at all read
    // as unchecked.
    EXPECT_TRUE(menu.Checked(1));
    EXPECT_FALSE(menu.Checked(2));
    EXPECT_FALSE(menu.Checked(3));
    EXPECT_FALSE(menu.Checked(4));
    // setChecked writes mark 18 and the Qt action follows it, so both the OS mark and the action
    // show the item as checked.
    menu.setChecked(4, true);
    carbon::CharParameter mark = 0;
    carbon::GetItemMark(ref, 4, &mark);
    EXPECT_EQ(mark, 18);
    EXPECT_TRUE(carbon::detail::menuWidget(ref)->actions()[3]->isChecked());
    menu.setChecked(1, false);
    EXPECT_FALSE(menu.Checked(1));
}

// Enabled goes through the item attributes and Indent through the item indent; setIcon stores the
// four-character code in the Qt action's carbonIcon property.
TEST_F(MacMenuTest, EnabledIconAndIndentGoThroughTheItemsAttributes)
{
    Recorder r;
    MacMenu menu(r.events());
    menu.Append("a");
    EXPECT_TRUE(menu.Enabled(1));
    menu.setEnabled(1, false);
    EXPECT_FALSE(menu.Enabled(1));
    menu.setEnabled(1, true);
    EXPECT_TRUE(menu.Enabled(1));
    menu.setIndent(1, 2);
    EXPECT_EQ(menu.Indent(1), 2);
    menu.setIcon(1, "fold");
    const QAction* action =
        carbon::detail::menuWidget(static_cast<carbon::MenuRef>(menu.Operator_Convert()))->actions()[0];
    EXPECT_EQ(action->property("carbonIcon").toULongLong(), carbon::fourCC("fold"));
    EXPECT_TRUE(r.errors.empty());

    // an item that is not there: each failure once, with its texts and the failure result
    EXPECT_FALSE(menu.Enabled(5));
    EXPECT_EQ(menu.Indent(5), 0);
    EXPECT_EQ(menu.Text(5), "");
    EXPECT_EQ(menu.Submenu(5), nullptr);
    menu.setEnabled(5, true);
    const int32_t notFound = carbon::menuItemNotFoundErr;
    EXPECT_EQ(r.errors,
              (std::vector<Error>{{"GetEnabled", "GetMenuItemAttributes", notFound},
                                  {"GetIndent", "GetMenuItemIndent", notFound},
                                  {"GetText", "CopyMenuItemTextAsCFString", notFound},
                                  {"GetSubmenu", "GetMenuItemHierarchicalMenu", notFound},
                                  {"SetEnabled", "ChangeMenuItemAttributes", notFound}}));
}

// setSubmenu gives each attached menu an ID counted per parent object: root's submenus get 1 and
// 2, and the other menu's first submenu gets 1 again.
TEST_F(MacMenuTest, SubmenuIDsAreCountedByEachObject)
{
    MacMenu root;
    MacMenu other;
    for (const char* t : {"a", "b", "c"}) {
        root.Append(t);
        other.Append(t);
    }
    MacMenu first;
    MacMenu second;
    MacMenu third;
    root.setSubmenu(1, &first);
    root.setSubmenu(2, &second);
    other.setSubmenu(1, &third);
    EXPECT_EQ(carbon::GetMenuID(static_cast<carbon::MenuRef>(first.Operator_Convert())), 1);
    EXPECT_EQ(carbon::GetMenuID(static_cast<carbon::MenuRef>(second.Operator_Convert())), 2);
    EXPECT_EQ(carbon::GetMenuID(static_cast<carbon::MenuRef>(third.Operator_Convert())), 1);

    // Submenu returns a new shared wrapper over the same reference, not the object that was
    // attached; an item without a submenu gives null.
    std::shared_ptr<MacMenu> sub = root.Submenu(2);
    ASSERT_NE(sub, nullptr);
    EXPECT_NE(sub.get(), &second);
    EXPECT_EQ(sub->Operator_Convert(), second.Operator_Convert());
    EXPECT_EQ(root.Submenu(3), nullptr);

    // nothing to attach: the item keeps its submenu
    MacMenu none(0);
    root.setSubmenu(2, &none);
    root.setSubmenu(2, nullptr);
    EXPECT_EQ(root.Submenu(2)->Operator_Convert(), second.Operator_Convert());
}

// Show pops the menu up through the scripted answer and raises Action with the menu that holds the
// chosen item: root itself for a root item, a fresh wrapper over the submenu for a submenu item.
TEST_F(MacMenuTest, AChoiceRaisesActionWithTheMenuThatHoldsTheItem)
{
    Recorder r;
    MacMenu root(r.events());
    for (const char* t : {"a", "b", "c"})
        root.Append(t);
    MacMenu sub;
    sub.Append("s1");
    sub.Append("s2");
    root.setSubmenu(2, &sub);
    const auto rootRef = static_cast<carbon::MenuRef>(root.Operator_Convert());
    const auto subRef = static_cast<carbon::MenuRef>(sub.Operator_Convert());

    carbon::MenuRef answerMenu = 0;
    carbon::MenuItemIndex answerItem = 0;
    carbon::MenuRef shownMenu = 0;
    // The lambda captures answerMenu and answerItem by reference, so each Show returns whatever
    // they hold at that moment.
    carbon::seams::answerPopUp([&](carbon::MenuRef shown, carbon::Point) {
        shownMenu = shown;
        return std::make_pair(answerMenu, answerItem);
    });

    answerMenu = rootRef;
    answerItem = 3;
    root.Show(10, 20);
    EXPECT_EQ(shownMenu, rootRef);
    ASSERT_EQ(r.actions.size(), 1u);
    EXPECT_EQ(r.actions[0], std::make_pair(root.Operator_Convert(), 3));
    EXPECT_EQ(r.lastActionMenu, &root);

    answerMenu = subRef;
    answerItem = 2;
    root.Show(10, 20);
    ASSERT_EQ(r.actions.size(), 2u);
    EXPECT_EQ(r.actions[1], std::make_pair(sub.Operator_Convert(), 2));
    EXPECT_NE(r.lastActionMenu, &sub) << "a new object over the submenu";
    EXPECT_NE(r.lastActionMenu, &root);

    // dismissed: menu ID 0 is looked for, and no menu has it
    answerMenu = 0;
    answerItem = 0;
    root.Show(10, 20);
    EXPECT_EQ(r.actions.size(), 2u);
}

// A menu inside itself, at any depth, would send the search for a chosen item round for ever.
TEST_F(MacMenuTest, ASubmenuThatWouldFormACycleIsRefused)
{
    Recorder r;
    MacMenu root(r.events());
    MacMenu middle;
    MacMenu leaf;
    for (MacMenu* m : {&root, &middle, &leaf}) {
        m->Append("a");
        m->Append("b");
    }
    root.setSubmenu(1, &middle);
    middle.setSubmenu(1, &leaf);

    struct Case {
        const char* what;
        MacMenu* menu;
        MacMenu* sub;
    } cases[] = {
        {"itself", &root, &root},
        {"its parent", &middle, &root},
        {"its grandparent", &leaf, &root},
        {"the menu that holds it", &leaf, &middle},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each refused attach leaves item 2 with no submenu; the menus are already nested two
        // deep, so ancestors at every level are checked, not only the direct parent.
        c.menu->setSubmenu(2, c.sub);
        EXPECT_EQ(c.menu->Submenu(2), nullptr);
    }
    // the same menu twice in one tree is no cycle
    root.setSubmenu(2, &leaf);
    ASSERT_NE(root.Submenu(2), nullptr);
    EXPECT_EQ(root.Submenu(2)->Operator_Convert(), leaf.Operator_Convert());

    // a choice nobody holds is looked for through the whole tree, and the search ends
    carbon::seams::answerPopUp(
        [](carbon::MenuRef, carbon::Point) { return std::make_pair(carbon::MenuRef(0), carbon::MenuItemIndex(0)); });
    // The answer matches no menu, so the search walks the whole tree, leaf included twice, and the
    // test returns only if that walk ends.
    root.Show(10, 20);
    EXPECT_TRUE(r.actions.empty());
}

// Copying from a source pointer duplicates the menu: a new reference with its own items and retain
// count 1, plus one Open for the copy.
TEST_F(MacMenuTest, ACopyIsIndependentOfItsSource)
{
    Recorder r;
    MacMenu source;
    source.Append("one");
    MacMenu copy(&source, r.events());
    EXPECT_EQ(r.opens, 1);
    EXPECT_NE(copy.Operator_Convert(), source.Operator_Convert());
    copy.Append("only in the copy");
    source.Append("only in the source");
    EXPECT_EQ(texts(source), (std::vector<std::string>{"one", "only in the source"}));
    EXPECT_EQ(texts(copy), (std::vector<std::string>{"one", "only in the copy"}));
    EXPECT_EQ(carbon::CFGetRetainCount(static_cast<carbon::MenuRef>(copy.Operator_Convert())), 1);

    // nothing to copy: an object without a menu, and no event
    Recorder empty;
    // A null source and a source holding reference 0 both give an object without a menu, with no
    // Open and no error.
    MacMenu fromNothing(static_cast<const MacMenu*>(nullptr), empty.events());
    MacMenu none(0);
    MacMenu fromNone(&none, empty.events());
    EXPECT_EQ(fromNothing.Operator_Convert(), 0);
    EXPECT_EQ(fromNone.Operator_Convert(), 0);
    EXPECT_EQ(empty.opens, 0);
    EXPECT_TRUE(empty.errors.empty());

    // A refused DuplicateMenu leaves reference 0 and reports Constructor with DuplicateMenu.
    carbon::seams::forceStatus("DuplicateMenu", -108);
    Recorder failed;
    MacMenu refused(&source, failed.events());
    EXPECT_EQ(refused.Operator_Convert(), 0);
    EXPECT_EQ(failed.errors, (std::vector<Error>{{"Constructor", "DuplicateMenu", -108}}));
}

// An object on reference 0 raises no Open and creates nothing, so the live count is unchanged at
// the end.
TEST_F(MacMenuTest, AnObjectWithoutAMenuDoesNothingOrPassesZeroOn)
{
    const int before = carbon::seams::liveObjects();
    Recorder r;
    MacMenu menu(0, r.events());
    EXPECT_EQ(r.opens, 0);
    EXPECT_EQ(menu.Operator_Convert(), 0);
    EXPECT_EQ(static_cast<int32_t>(menu), 0);

    // these do nothing and report nothing
    menu.Append("a");
    menu.Insert(1, "a");
    menu.Remove(1);
    menu.setChecked(1, true);
    menu.setIndent(1, 1);
    menu.setBold(1, true);
    menu.setItalic(1, true);
    menu.setUnderline(1, true);
    menu.setTextSize(12);
    EXPECT_FALSE(menu.Checked(1));
    EXPECT_FALSE(menu.Bold(1));
    EXPECT_FALSE(menu.Italic(1));
    EXPECT_FALSE(menu.Underline(1));
    EXPECT_TRUE(r.errors.empty());

    // the others hand the reference 0 to the OS, which refuses it
    EXPECT_EQ(menu.Count(), 0);
    EXPECT_EQ(menu.Text(1), "");
    EXPECT_EQ(menu.TextSize(), 0);
    EXPECT_FALSE(menu.Enabled(1));
    const int32_t invalid = carbon::errInvalidMenuRef;
    EXPECT_EQ(r.errors,
              (std::vector<Error>{{"GetText", "CopyMenuItemTextAsCFString", invalid},
                                  {"GetTextSize", "GetMenuFont", invalid},
                                  {"GetEnabled", "GetMenuItemAttributes", invalid}}));
    EXPECT_EQ(carbon::seams::liveObjects(), before);
}
