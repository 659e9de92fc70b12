/*
 * Tests the toolbox part of the Carbon layer: a toolbar item subclass registered once per suite,
 * items placed in the toolbar of an fw::Window whose bar is a QToolBar, search fields shown as
 * QLineEdits, control data, keyboard focus, the search menu pop-up, and the end of the application
 * destroying leftover items. The class handler records each event it sees into the fixture's Seen
 * through g_seen, and m_seen also chooses its construct answer and the view it hands out.
 * recordEvent logs events on fields and menus into m_events through g_events, and its return value
 * is set per listen call. SetUp opens a BarWindow and points both globals at the fixture. TearDown
 * deletes the window only if it is still alive, then runs the application's end hooks before
 * g_seen is cleared, because items destructed there still reach classHandler.
 */
#include "carbon/Carbon.h"
#include "carbon/CarbonObjects.h"
#include "support/EventPump.h"

#include "framework/Application.h"
#include "framework/Declares.h"
#include "framework/Toolbar.h"
#include "framework/Window.h"

#include <QApplication>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QTest>
#include <QThread>
#include <QToolBar>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace carbon;

namespace {

using harness::processEvents;
using harness::pumpFor;
using harness::pumpUntil;

// A window whose toolbar holds one button. Items appended in the tests land after it.
class BarWindow : public fw::Window {
public:
    std::unique_ptr<fw::Toolbar> bar;

protected:
    void Layout() override { setSize(600, 120); }
    void CreateControls() override
    {
        bar = std::make_unique<fw::Toolbar>(this);
        auto* first = new fw::ToolButton();
        first->Name = "First";
        first->setCaption("First");
        bar->Append(first);
    }
};

// A window without a toolbar, used for the no-toolbar answer and for a window the field is not in.
class PlainWindow : public fw::Window {
protected:
    void Layout() override { setSize(200, 100); }
};

// What the subclass handler of the test class saw.
struct Seen {
    // One entry per classHandler call: "hiob" or "tbit", then the kind number.
    std::vector<std::string> events;
    HIObjectRef constructedRef = 0;
    void* constructData = nullptr;
    std::vector<void*> userData;
    // Starts at 1 so that noErr here shows initialize reached the base class and was answered
    // there.
    OSStatus baseInit = 1;
    HIViewRef view = 0; // handed out for the custom view
    // Returned from construct. A test sets memFullErr to refuse creation.
    OSStatus constructAnswer = noErr;
};
// Dereferenced by classHandler without a check, so it must be set whenever an item of the test
// class is created or destroyed.
Seen* g_seen = nullptr;
int g_instance = 0; // its address is the instance data

// On construct, it reads the new object's reference from "hioi" and writes &g_instance back as the
// instance data, which later events receive as userData. On initialize, it forwards to the base
// item class, keeps that status and answers noErr. For the custom view request, it hands out
// s.view, or answers eventNotHandledErr when none is set. Other kinds, such as destruct, are only
// recorded.
OSStatus classHandler(EventHandlerCallRef next, EventRef event, void* userData)
{
    Seen& s = *g_seen;
    const UInt32 kind = GetEventKind(event);
    const OSType cls = GetEventClass(event);
    // Any class other than kEventClassHIObject is labelled "tbit".
    s.events.push_back(std::string(cls == kEventClassHIObject ? "hiob " : "tbit ") + std::to_string(kind));
    s.userData.push_back(userData);
    if (cls == kEventClassHIObject && kind == kEventHIObjectConstruct) {
        s.constructData = userData;
        detail::getParam(event, "hioi", "hiob", s.constructedRef);
        void* instance = &g_instance;
        detail::setParam(event, "hioi", "void", instance);
        return s.constructAnswer;
    }
    if (cls == kEventClassHIObject && kind == kEventHIObjectInitialize) {
        s.baseInit = CallNextEventHandler(next, event);
        return noErr;
    }
    if (cls == kEventClassToolbarItem && kind == kEventToolbarItemCreateCustomView) {
        if (!s.view)
            return eventNotHandledErr;
        detail::setParam(event, "ctrl", "ctrl", s.view);
        return noErr;
    }
    return noErr;
}

// The field's size request answered as a toolbar item's view would.
OSStatus sizeHandler(EventHandlerCallRef, EventRef event, void*)
{
    const HISize minimum{120, 16};
    const HISize maximum{300, 16};
    detail::setParam(event, "mnsz", "hisz", minimum);
    detail::setParam(event, "mxsz", "hisz", maximum);
    return noErr;
}

std::vector<std::string>* g_events = nullptr;
HICommand g_command{};

OSStatus recordEvent(EventHandlerCallRef, EventRef event, void* answer)
{
    const OSType cls = GetEventClass(event);
    // Spells out the four class characters, highest byte first, plus a terminator, giving labels
    // such as "txfd 3".
    const char code[5] = {char(cls >> 24), char(cls >> 16), char(cls >> 8), char(cls), 0};
    g_events->push_back(std::string(code) + " " + std::to_string(GetEventKind(event)));
    if (cls == fourCC("cmds"))
        detail::getParam(event, "----", "hcmd", g_command);
    // The handler's answer travels in userData. noErr ends the chain, and eventNotHandledErr lets
    // later handlers and the built-in handling run.
    return static_cast<OSStatus>(reinterpret_cast<intptr_t>(answer));
}

void listen(Ref object, std::initializer_list<EventTypeSpec> types, OSStatus answer)
{
    // Copies the braced list so it has contiguous storage for InstallEventHandler.
    const std::vector<EventTypeSpec> list(types);
    InstallEventHandler(HIObjectGetEventTarget(object), recordEvent, static_cast<ItemCount>(list.size()), list.data(),
                        reinterpret_cast<void*>(static_cast<intptr_t>(answer)), nullptr);
}

const char* const kTestClass = "org.example.TestToolbarItem";

QLineEdit* lineEditIn(QWidget* parent) { return parent ? parent->findChild<QLineEdit*>() : nullptr; }

class CarbonToolbox : public ::testing::Test {
protected:
    // Registered once per suite, because registering the same class name again fails, as
    // ClassAndCreationErrors checks. classData becomes the construct data that classHandler
    // records.
    static void SetUpTestSuite()
    {
        static const EventTypeSpec types[] = {{kEventClassHIObject, kEventHIObjectConstruct},
                                              {kEventClassHIObject, kEventHIObjectInitialize},
                                              {kEventClassHIObject, kEventHIObjectDestruct},
                                              {kEventClassToolbarItem, kEventToolbarItemCreateCustomView}};
        static int classData = 0;
        ASSERT_EQ(HIObjectRegisterSubclass(CFSTR(kTestClass), CFSTR("com.apple.hitoolbaritem"), 0, classHandler, 4,
                                           types, &classData, nullptr),
                  noErr);
    }
    void SetUp() override
    {
        g_seen = &m_seen;
        g_events = &m_events;
        m_window = new BarWindow;
        m_window->buildAndOpen();
        m_window->Show();
        // The token expires or reads false once the window is gone, since some tests delete it
        // themselves.
        m_alive = m_window->aliveToken();
        processEvents();
    }
    void TearDown() override
    {
        seams::clearForcedStatuses();
        seams::answerPopUp({});
        // Deletes only when the token is both still held and true, so a window a test already
        // deleted is not deleted twice.
        if (const auto a = m_alive.lock(); a && *a)
            delete m_window;
        processEvents();
        // the run ends as the program's does, while the class handler can still record
        fw::Application::runEndHooks();
        g_seen = nullptr;
    }

    // A new item of the test class, its identifier and attributes in its initialize event.
    // Appends an item whose view is the field; the field's line edit once the bar shows it, else null.
    QLineEdit* appendFieldItem(HIViewRef field)
    {
        m_seen.view = field;
        const HIToolbarItemRef item = makeItem();
        HIToolbarAppendItem(toolbar(), item);
        CFRelease(item);
        processEvents(); // the bar lays the item out
        pumpUntil([this] { return lineEditIn(bar()) != nullptr; });
        return lineEditIn(bar());
    }

    // Builds an initialize event carrying the identifier in "tbii" and the attributes in "attr".
    // HIObjectCreate sends construct and then this initialize to classHandler. The event is
    // released afterwards, and the caller owns one count on the item.
    HIToolbarItemRef makeItem(const std::string& identifier = "org.example.item")
    {
        EventRef init = 0;
        CreateEvent(0, kEventClassHIObject, kEventHIObjectInitialize, GetCurrentEventTime(), 0, &init);
        const CFText id(identifier);
        detail::setParam(init, "tbii", "cfst", id.get());
        const UInt32 attributes = kHIToolbarItemLabelDisabled;
        detail::setParam(init, "attr", "magn", attributes);
        HIObjectRef item = 0;
        EXPECT_EQ(HIObjectCreate(CFSTR(kTestClass), init, &item), noErr);
        ReleaseEvent(init);
        return item;
    }
    // The text becomes the line edit's placeholder, and the zero width leaves the size to the bar.
    // The caller owns the field.
    HIViewRef makeField(OptionBits attributes = 0, const char* text = "Search")
    {
        const HIRect bounds{{0, 0}, {0, 16}};
        HIViewRef field = 0;
        EXPECT_EQ(HISearchFieldCreate(&bounds, attributes, 0, CFSTR(text), &field), noErr);
        return field;
    }
    HIToolbarRef toolbar()
    {
        HIToolbarRef t = 0;
        EXPECT_EQ(GetWindowToolbar(windowRefOf(m_window), &t), noErr);
        return t;
    }
    QToolBar* bar() const { return m_window->bar->nativeBar(); }

    Seen m_seen;
    std::vector<std::string> m_events;
    BarWindow* m_window = nullptr;
    std::weak_ptr<bool> m_alive;
};

} // namespace

TEST_F(CarbonToolbox, ASubclassItemIsConstructedInitialisedAndDestructedThroughItsClassHandler)
{
    // Kind 1 (construct) comes before kind 2 (initialize), both during HIObjectCreate.
    const HIToolbarItemRef item = makeItem("org.example.first");
    ASSERT_NE(item, 0u);
    EXPECT_EQ(m_seen.events, (std::vector<std::string>{"hiob 1", "hiob 2"}));
    EXPECT_EQ(m_seen.constructedRef, item) << "construct carries the new object";
    EXPECT_NE(m_seen.constructData, nullptr) << "with the class's construct data";
    EXPECT_EQ(m_seen.userData.at(1), &g_instance) << "later events carry the instance data";
    EXPECT_EQ(m_seen.baseInit, noErr) << "the next handler is Apple's item class";
    CFStringRef id = 0;
    ASSERT_EQ(HIToolbarItemCopyIdentifier(item, &id), noErr);
    EXPECT_EQ(textOf(id), "org.example.first");
    CFRelease(id);

    // The extra retain keeps the item alive through one release. The last release sends destruct,
    // kind 3, with the instance data, and the reference goes stale.
    CFRetain(item);
    CFRelease(item);
    EXPECT_EQ(m_seen.events.size(), 2u) << "alive while referenced";
    CFRelease(item);
    EXPECT_EQ(m_seen.events.back(), "hiob 3");
    EXPECT_EQ(m_seen.userData.back(), &g_instance);
    EXPECT_EQ(HIToolbarItemCopyIdentifier(item, &id), paramErr) << "a stale item gives a status";
}

// Whoever still holds an item when the application ends, the OS destroys it: its class hears
// the destruct event once, with the instance data to free; an item already gone hears nothing.
TEST_F(CarbonToolbox, TheApplicationsEndDestructsEveryItemStillAlive)
{
    // Owned here so that reset() runs the application's end.
    auto app = std::make_unique<fw::Application>();
    // Collects the userData of every destruct event, in order.
    const auto destructs = [&] {
        std::vector<void*> data;
        for (std::size_t i = 0; i < m_seen.events.size(); ++i) {
            if (m_seen.events[i] == "hiob 3")
                data.push_back(m_seen.userData[i]);
        }
        return data;
    };
    // Destructed at its own release, so the end must not destruct it again.
    const HIToolbarItemRef gone = makeItem("org.example.gone");
    CFRelease(gone);
    ASSERT_EQ(destructs().size(), 1u);
    // When the application ends, loose has one count, shared has two, and placed has only the
    // toolbar's. Each must be destructed once, which together with gone makes four.
    const HIToolbarItemRef loose = makeItem("org.example.loose");
    const HIToolbarItemRef shared = makeItem("org.example.shared");
    CFRetain(shared);
    const HIToolbarItemRef placed = makeItem("org.example.placed");
    ASSERT_EQ(HIToolbarAppendItem(toolbar(), placed), noErr);
    CFRelease(placed); // the toolbar's alone
    const CFStringRef text = makeCFString("kept");

    app.reset();
    EXPECT_EQ(destructs(), std::vector<void*>(4, &g_instance)) << "one destruct for each item still alive";
    for (const HIToolbarItemRef item : {loose, shared, placed}) {
        CFStringRef id = 0;
        EXPECT_EQ(HIToolbarItemCopyIdentifier(item, &id), paramErr) << "out of the table";
    }
    // The plain string outlives the end, so only instances of registered classes are destroyed.
    EXPECT_EQ(textOf(text), "kept") << "only class instances go";
    CFRelease(text);

    // the toolbar that held one lets go of a stale item when its window goes
    delete m_window;
    pumpFor(5); // no second destruct for it
    EXPECT_EQ(destructs().size(), 4u);
}

TEST_F(CarbonToolbox, ClassAndCreationErrors)
{
    const EventTypeSpec construct{kEventClassHIObject, kEventHIObjectConstruct};
    // The class already exists from SetUpTestSuite.
    EXPECT_EQ(HIObjectRegisterSubclass(CFSTR(kTestClass), CFSTR("com.apple.hitoolbaritem"), 0, classHandler, 1,
                                       &construct, nullptr, nullptr),
              hiObjectClassExistsErr);
    // An unknown base class fails registration with some nonzero status, and creating an unknown
    // class leaves the output at 0.
    EXPECT_NE(HIObjectRegisterSubclass(CFSTR("org.example.Other"), CFSTR("org.example.Unknown"), 0, classHandler, 1,
                                       &construct, nullptr, nullptr),
              noErr);
    HIObjectRef object = 0;
    EXPECT_NE(HIObjectCreate(CFSTR("org.example.Unknown"), 0, &object), noErr);
    EXPECT_EQ(object, 0u);

    // a refused construction leaves nothing behind
    const int before = seams::liveObjects();
    // A construct handler that refuses makes HIObjectCreate return that status, with no object and
    // no live count left behind.
    m_seen.constructAnswer = memFullErr;
    EXPECT_EQ(HIObjectCreate(CFSTR(kTestClass), 0, &object), memFullErr);
    EXPECT_EQ(object, 0u);
    EXPECT_EQ(seams::liveObjects(), before);
}

TEST_F(CarbonToolbox, WindowsGiveTheirToolbarOrNone)
{
    const HIToolbarRef t = toolbar();
    EXPECT_NE(t, 0u);
    EXPECT_EQ(toolbar(), t) << "the same toolbar every time";

    auto* plain = new PlainWindow;
    plain->buildAndOpen();
    // Starts at 99, so 0 proves a window without a toolbar writes 0 and still returns noErr.
    HIToolbarRef none = 99;
    EXPECT_EQ(GetWindowToolbar(windowRefOf(plain), &none), noErr);
    EXPECT_EQ(none, 0u);
    const WindowRef gone = windowRefOf(plain);
    delete plain;
    // After deletion, the window's reference is stale.
    EXPECT_EQ(GetWindowToolbar(gone, &none), errInvalidWindowRef);
}

TEST_F(CarbonToolbox, TheToolbarRetainsTheItemAndShowsItsViewWithTheLabelUnder)
{
    const HIViewRef field = makeField();
    const EventTypeSpec sizes{kEventClassControl, kEventControlGetSizeConstraints};
    // Answers the field's size request through the field's own event target.
    InstallEventHandler(HIObjectGetEventTarget(field), sizeHandler, 1, &sizes, nullptr, nullptr);
    m_seen.view = field;
    const HIToolbarItemRef item = makeItem();
    HIToolbarItemSetLabel(item, CFSTR("Find"));
    HIToolbarItemSetHelpText(item, CFSTR("Type a name"), 0);

    ASSERT_EQ(HIToolbarAppendItem(toolbar(), item), noErr);
    // Two counts: the creator's and the toolbar's.
    EXPECT_EQ(CFGetRetainCount(item), 2);
    // Appending sent kind 6, the custom view request, which handed out the field.
    EXPECT_EQ(m_seen.events.back(), "tbit 6") << "the toolbar asked for the view";
    // An item already in a toolbar is refused.
    EXPECT_EQ(HIToolbarAppendItem(toolbar(), item), paramErr) << "one toolbar at most";
    processEvents();

    // The holder widget of the last action wraps both the line edit and the label.
    QWidget* holder = bar()->widgetForAction(bar()->actions().back());
    ASSERT_NE(holder, nullptr);
    QLineEdit* edit = lineEditIn(holder);
    ASSERT_NE(edit, nullptr);
    EXPECT_TRUE(edit->isVisible());
    EXPECT_EQ(edit->minimumWidth(), 120);
    EXPECT_EQ(edit->maximumWidth(), 300);
    QLabel* label = holder->findChild<QLabel*>();
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), "Find");
    // The label's top is below the edit's bottom, so the label sits under the field.
    EXPECT_GT(label->geometry().top(), edit->geometry().bottom());
    EXPECT_EQ(holder->toolTip(), "Type a name");
    // Disabling the item disables its line edit.
    HIToolbarItemSetEnabled(item, false);
    EXPECT_FALSE(edit->isEnabled());
    EXPECT_FALSE(HIToolbarItemIsEnabled(item));

    // the view's parent is the toolbar's holder, framed in the bar
    const HIViewRef parent = HIViewGetSuperview(field);
    ASSERT_NE(parent, 0u);
    HIRect frame{};
    ASSERT_EQ(HIViewGetFrame(parent, &frame), noErr);
    // The superview's frame matches the holder's position and width in the bar.
    EXPECT_EQ(frame.origin.x, holder->x());
    EXPECT_EQ(frame.size.width, holder->width());
    EXPECT_EQ(GetControlOwner(field), windowRefOf(m_window));

    // the window goes: the toolbar lets go of its items
    CFRelease(item);
    delete m_window;
    processEvents();
    EXPECT_EQ(m_seen.events.back(), "hiob 3");
    EXPECT_EQ(HIViewGetSuperview(field), 0u);
    EXPECT_EQ(HIViewGetFrame(parent, &frame), errUnknownControl);
    SInt32 size = 0;
    EXPECT_EQ(GetControlDataSize(field, kControlEditTextPart, kControlEditTextCFStringTag, &size), errUnknownControl);
}

TEST_F(CarbonToolbox, InsertPutsTheItemBeforeTheOneAtTheIndex)
{
    const HIToolbarItemRef withoutView = makeItem();
    HIToolbarItemSetLabel(withoutView, CFSTR("Alone"));
    // A negative index is refused. Index 0 inserts before the toolbar's existing button, so this
    // item becomes the first action.
    EXPECT_EQ(HIToolbarInsertItemAtIndex(toolbar(), withoutView, -1), paramErr);
    ASSERT_EQ(HIToolbarInsertItemAtIndex(toolbar(), withoutView, 0), noErr);
    QWidget* first = bar()->widgetForAction(bar()->actions().front());
    ASSERT_NE(first, nullptr);
    ASSERT_NE(first->findChild<QLabel*>(), nullptr) << "an item without a view shows its label";
    EXPECT_EQ(first->findChild<QLabel*>()->text(), "Alone");
    EXPECT_EQ(lineEditIn(first), nullptr);
    CFRelease(withoutView);
}

TEST_F(CarbonToolbox, SearchFieldAttributesTextAndSelection)
{
    // The search icon alone shows no button while the field has no search menu.
    const HIViewRef field = makeField(kHISearchFieldAttributesSearchIcon, "Name");
    QLineEdit* edit = appendFieldItem(field);
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->placeholderText(), "Name");

    auto visibleButtons = [&] {
        int n = 0;
        for (QToolButton* b : edit->findChildren<QToolButton*>())
            n += b->isVisible();
        return n;
    };
    EXPECT_EQ(visibleButtons(), 0) << "an icon without a menu to open is no button";
    // The second argument sets attributes and the third clears them, leaving only
    // kHISearchFieldAttributesCancel.
    HISearchFieldChangeAttributes(field, kHISearchFieldAttributesCancel, kHISearchFieldAttributesSearchIcon);
    OptionBits attributes = 0;
    HISearchFieldGetAttributes(field, &attributes);
    EXPECT_EQ(attributes, kHISearchFieldAttributesCancel);
    EXPECT_EQ(visibleButtons(), 0) << "a cancel button only while there is text";
    const CFStringRef typed = CFSTR("inkscape");
    // The data is the CFStringRef itself, so the size is that of a pointer. The cancel button
    // appears only after the text arrives, hence the pump.
    ASSERT_EQ(SetControlData(field, kControlEditTextPart, kControlEditTextCFStringTag, sizeof typed, &typed), noErr);
    pumpUntil([&] { return visibleButtons() == 1; });
    EXPECT_EQ(visibleButtons(), 1);

    CFStringRef text = 0;
    SInt32 actual = 0;
    // A new CFString reference is written, with actual set to the pointer's size. Its single count
    // belongs to the caller, who must release it.
    ASSERT_EQ(GetControlData(field, kControlEditTextPart, kControlEditTextCFStringTag, sizeof text, &text, &actual),
              noErr);
    EXPECT_EQ(textOf(text), "inkscape");
    EXPECT_EQ(actual, static_cast<SInt32>(sizeof text));
    EXPECT_EQ(CFGetRetainCount(text), 1) << "a copy for the caller";
    CFRelease(text);

    // Start 2 and end 5 select three characters, the end being exclusive.
    ControlEditTextSelectionRec sel{2, 5};
    ASSERT_EQ(SetControlData(field, kControlEditTextPart, kControlEditTextSelectionTag, sizeof sel, &sel), noErr);
    EXPECT_EQ(edit->selectedText(), "ksc");
    sel = {-4, 100}; // outside the text: held to it
    SetControlData(field, kControlEditTextPart, kControlEditTextSelectionTag, sizeof sel, &sel);
    ControlEditTextSelectionRec back{};
    GetControlData(field, kControlEditTextPart, kControlEditTextSelectionTag, sizeof back, &back, nullptr);
    // The out-of-range ends are clamped to 0 and to the text length, 8.
    EXPECT_EQ(back.selStart, 0);
    EXPECT_EQ(back.selEnd, 8);

    SInt32 size = 0;
    EXPECT_EQ(GetControlDataSize(field, kControlEditTextPart, kControlEditTextSelectionTag, &size), noErr);
    // 4 is the size of the selection record. An unknown tag, part code 7, a buffer too small for
    // the record, and a reference that is not a control each give their own status.
    EXPECT_EQ(size, 4);
    EXPECT_EQ(GetControlDataSize(field, kControlEditTextPart, fourCC("what"), &size), errDataNotSupported);
    EXPECT_EQ(GetControlDataSize(field, 7, kControlEditTextSelectionTag, &size), errInvalidPartCode);
    EXPECT_EQ(GetControlData(field, kControlEditTextPart, kControlEditTextSelectionTag, 2, &back, nullptr), paramErr);
    EXPECT_EQ(GetControlDataSize(field + 100000, kControlEditTextPart, kControlEditTextSelectionTag, &size),
              errUnknownControl);
}

TEST_F(CarbonToolbox, UserEditsReachTheFieldsHandlersAndFocusRunsTheOSHandlingLast)
{
    const HIViewRef field = makeField(kHISearchFieldAttributesCancel);
    m_seen.view = field;
    const HIToolbarItemRef item = makeItem();
    HIToolbarAppendItem(toolbar(), item);
    CFRelease(item);
    // The window must be active for the edit to take keyboard focus.
    QApplication::setActiveWindow(m_window->frameWidget());
    processEvents(); // the bar lays the item out
    ASSERT_TRUE(pumpUntil(
        [this] { return QApplication::activeWindow() == m_window->frameWidget() && lineEditIn(bar()) != nullptr; }));
    QLineEdit* edit = lineEditIn(bar());
    ASSERT_NE(edit, nullptr);
    // Text events are answered with noErr. Focus events answer eventNotHandledErr, so the built-in
    // focus handling still runs afterwards.
    listen(field,
           {{kEventClassTextField, kEventTextDidChange},
            {kEventClassTextField, kEventTextAccepted},
            {kEventClassSearchField, kEventSearchFieldCancelClicked}},
           noErr);
    listen(field, {{kEventClassControl, kEventControlSetFocusPart}}, eventNotHandledErr);

    // Each SetKeyboardFocus call produces "cntl 7". The events expected below are two "txfd 3",
    // one per typed key, then "txfd 1" for Enter and "srfd 1" for the cancel click.
    ASSERT_EQ(SetKeyboardFocus(windowRefOf(m_window), field, kControlEditTextPart), noErr);
    EXPECT_TRUE(edit->hasFocus());
    QTest::keyClicks(edit, "ab");
    QTest::keyClick(edit, Qt::Key_Enter);
    QToolButton* cancel = nullptr;
    for (QToolButton* b : edit->findChildren<QToolButton*>())
        cancel = b->isVisible() ? b : cancel;
    ASSERT_NE(cancel, nullptr);
    QTest::mouseClick(cancel, Qt::LeftButton);
    EXPECT_EQ(edit->text(), "");
    EXPECT_EQ(m_events, (std::vector<std::string>{"cntl 7", "txfd 3", "txfd 3", "txfd 1", "srfd 1"}));
    EXPECT_EQ(SetKeyboardFocus(windowRefOf(m_window), field, kControlNoPart), noErr);
    EXPECT_FALSE(edit->hasFocus());
    EXPECT_EQ(m_events.back(), "cntl 7");

    // a tab into the field selects its text: Qt's own focus handling, run after the handlers
    edit->setText("abc");
    edit->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(edit->selectedText(), "abc");
    edit->clearFocus();
    // This newer handler runs first and answers noErr, so the built-in focus handling is skipped
    // and tabbing in no longer selects the text.
    listen(field, {{kEventClassControl, kEventControlSetFocusPart}}, noErr); // answers: no OS handling
    edit->deselect();
    edit->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(edit->hasFocus());
    EXPECT_EQ(edit->selectedText(), "");

    auto* plain = new PlainWindow;
    plain->buildAndOpen();
    // The field is not in this window, so focusing it fails with errUnknownControl.
    EXPECT_EQ(SetKeyboardFocus(windowRefOf(plain), field, kControlEditTextPart), errUnknownControl);
    delete plain;
}

TEST_F(CarbonToolbox, TheSearchIconPopsUpTheMenuAndSendsTheChoiceToIt)
{
    MenuRef menu = 0, sub = 0;
    ASSERT_EQ(CreateNewMenu(37, 0, &menu), noErr);
    ASSERT_EQ(CreateNewMenu(1, 0, &sub), noErr);
    AppendMenuItemTextWithCFString(menu, CFSTR("Names"), 0, fourCC("name"), nullptr);
    AppendMenuItemTextWithCFString(menu, CFSTR("More"), 0, 0, nullptr);
    AppendMenuItemTextWithCFString(sub, CFSTR("Deep"), 0, fourCC("deep"), nullptr);
    // Item 2, "More", opens the submenu.
    SetMenuItemHierarchicalMenu(menu, 2, sub);

    const HIViewRef field = makeField(kHISearchFieldAttributesSearchIcon);
    // The field takes a count on the menu, and setting the menu to 0 later gives it back.
    ASSERT_EQ(HISearchFieldSetSearchMenu(field, menu), noErr);
    EXPECT_EQ(CFGetRetainCount(menu), 2) << "the field holds the menu";
    MenuRef held = 0;
    HISearchFieldGetSearchMenu(field, &held);
    EXPECT_EQ(held, menu);
    // The enable-items event goes to the root menu. Each "cmds" event goes to the menu that owns
    // the chosen item, whose own listener records it.
    listen(menu, {{kEventClassMenu, kEventMenuEnableItems}, {fourCC("cmds"), 1}}, noErr);
    listen(sub, {{fourCC("cmds"), 1}}, noErr);

    QLineEdit* edit = appendFieldItem(field);
    ASSERT_NE(edit, nullptr);
    QToolButton* icon = nullptr;
    for (QToolButton* b : edit->findChildren<QToolButton*>())
        icon = b->isVisible() ? b : icon;
    ASSERT_NE(icon, nullptr);

    struct Case {
        MenuRef chosenMenu;
        MenuItemIndex item;
        std::vector<std::string> events;
        MenuCommand command;
    };
    // Item 1 of menu sends enable and then the "name" command. Item 1 of sub sends enable to the
    // root and "deep" to sub. Item 0 means nothing was chosen, so only enable is sent and
    // g_command stays cleared.
    const Case cases[] = {{menu, 1, {"menu 8", "cmds 1"}, fourCC("name")},
                          {sub, 1, {"menu 8", "cmds 1"}, fourCC("deep")},
                          {menu, 0, {"menu 8"}, 0}};
    for (const Case& c : cases) {
        m_events.clear();
        g_command = {};
        // The seam answers in place of showing the menu, so the click returns immediately.
        seams::answerPopUp([&](MenuRef, Point) { return std::make_pair(c.chosenMenu, c.item); });
        QTest::mouseClick(icon, Qt::LeftButton);
        EXPECT_EQ(m_events, c.events);
        EXPECT_EQ(g_command.commandID, c.command);
        if (c.item) {
            // An attributes value of 1 marks a command from a menu, carrying the chosen menu and
            // item.
            EXPECT_EQ(g_command.attributes, 1u) << "from a menu";
            EXPECT_EQ(g_command.menu.menuRef, c.chosenMenu);
            EXPECT_EQ(g_command.menu.menuItemIndex, c.item);
        }
    }

    ASSERT_EQ(HISearchFieldSetSearchMenu(field, 0), noErr);
    EXPECT_EQ(CFGetRetainCount(menu), 1);
    ReleaseMenu(menu);
    ReleaseMenu(sub);
}

TEST(CarbonToolboxLibraries, MallocAndFreeAreInTheSystemLibrary)
{
    // Lookup is per library: malloc and free resolve in System.framework but not in
    // carbon.framework, where each toolbox function listed does resolve.
    EXPECT_NE(fw::Declares::find("malloc", "System.framework"), nullptr);
    EXPECT_NE(fw::Declares::find("free", "System.framework"), nullptr);
    EXPECT_EQ(fw::Declares::find("malloc", "carbon.framework"), nullptr);
    for (const char* name : {"HIObjectRegisterSubclass", "HIObjectCreate", "GetWindowToolbar", "HIToolbarAppendItem",
                             "HIToolbarInsertItemAtIndex", "HISearchFieldCreate", "GetControlData", "SetKeyboardFocus",
                             "GetControlOwner", "HIViewGetSuperview"})
        EXPECT_NE(fw::Declares::find(name, "carbon.framework"), nullptr) << name;
}
