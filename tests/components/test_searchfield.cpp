/*
 * Tests SearchFieldToolbarItem, which builds a Carbon search field view and a toolbar item for it,
 * registers its subclass once for all objects, and keeps each object in a registry keyed by its
 * Hash while its item lives. SearchFieldToolbarItemProbe reads the private view, item, Constructed
 * flag and registration state. The fixture opens a BarWindow whose toolbar has a Qt bar, and
 * placed builds a field with the main window's design values and appends it there; Raised counts
 * the object's events and unbinds them when it goes. Tests drive the field through Qt input and
 * through Carbon events sent to its targets, force statuses and remove functions through the
 * seams, and TearDown runs the application's end hooks so objects left in the registry are
 * released.
 */
#include "components/SearchFieldToolbarItem.h"
#include "support/ProgramHarness.h"

#include "components/MacMenu.h"

#include "support/ProgramFixture.h"

#include "catalogue/CatalogueXml.h"
#include "catalogue/Mainwin.h"

#include "carbon/Carbon.h"
#include "carbon/CarbonObjects.h"
#include "framework/Application.h"
#include "framework/Controls.h"
#include "framework/Declares.h"
#include "framework/System.h"
#include "framework/Toolbar.h"
#include "framework/Window.h"

#include <QAccessible>
#include <QApplication>
#include <QCoreApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QToolBar>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

// Reads the private state the tests check.
class SearchFieldToolbarItemProbe {
public:
    static carbon::HIViewRef field(const SearchFieldToolbarItem& s) { return s.HISearchField; }
    static carbon::HIToolbarItemRef item(const SearchFieldToolbarItem& s) { return s.ToolbarItemRef; }
    static bool constructed(const SearchFieldToolbarItem& s) { return s.Constructed; }
    static bool registered(const SearchFieldToolbarItem& s)
    {
        // Registered means the static ToolbarItems map holds an entry under this object's Hash.
        return SearchFieldToolbarItem::ToolbarItems().count(s.Hash()) == 1;
    }
    static bool subclassRegistered() { return SearchFieldToolbarItem::IsSearchFieldRegistered; }
};

using Probe = SearchFieldToolbarItemProbe;

namespace {

using harness::processEvents;
using harness::pumpUntil;

class BarWindow : public fw::Window {
public:
    std::unique_ptr<fw::Toolbar> bar;
    std::unique_ptr<fw::PushButton> button;

protected:
    void Layout() override
    {
        setSize(760, 160);
        setTitle("bar");
    }
    void CreateControls() override
    {
        bar = std::make_unique<fw::Toolbar>(this);
        auto* first = new fw::ToolButton();
        first->Name = "First";
        first->setCaption("First");
        bar->Append(first);
        auto* space = new fw::ToolButton();
        space->Style = fw::ToolButton::ButtonSpace;
        bar->Append(space);
        button = std::make_unique<fw::PushButton>(this);
        button->setBounds(20, 20, 120, 30);
        button->setCaption("Elsewhere");
    }
};

class PlainWindow : public fw::Window {
protected:
    void Layout() override { setSize(200, 100); }
};

// Counts of the object's events. It unbinds when it goes: the field may outlive it (TearDown
// closes the window, which raises LostFocus) and must not call into a recorder that is gone.
struct Raised {
    // One counter per event; each handler set by watch adds one to its counter.
    int textChanged = 0, textAccepted = 0, cancel = 0, gotFocus = 0, lostFocus = 0, enableMenuItems = 0, overflow = 0;
    std::vector<int32_t> menuItems;
    // Weak, so a Raised never keeps the object alive; if the object is already gone, the
    // destructor has nothing to unbind.
    std::weak_ptr<SearchFieldToolbarItem> watched;
    Raised() = default;
    // The handlers capture this, so a copy would count into the original; copying is refused.
    Raised(const Raised&) = delete;
    Raised& operator=(const Raised&) = delete;
    ~Raised()
    {
        if (const auto s = watched.lock()) {
            s->TextChanged = s->TextAccepted = s->Cancel = s->GotFocus = s->LostFocus = s->EnableMenuItems =
                s->OverflowMenuItemSelected = nullptr;
            s->MenuItemSelected = nullptr;
        }
    }
    // Replaces every event handler on the object, so handlers set before watch are lost.
    void watch(const std::shared_ptr<SearchFieldToolbarItem>& item)
    {
        watched = item;
        SearchFieldToolbarItem& s = *item;
        s.TextChanged = [this] { ++textChanged; };
        s.TextAccepted = [this] { ++textAccepted; };
        s.Cancel = [this] { ++cancel; };
        s.GotFocus = [this] { ++gotFocus; };
        s.LostFocus = [this] { ++lostFocus; };
        s.EnableMenuItems = [this] { ++enableMenuItems; };
        s.OverflowMenuItemSelected = [this] { ++overflow; };
        s.MenuItemSelected = [this](const std::shared_ptr<MacMenu>&, int32_t item) { menuItems.push_back(item); };
    }
};

// The main window's design values, in its order.
void applyDesign(SearchFieldToolbarItem& s)
{
    // MaxWidth and MinWidth are read each time the toolbar asks for the size constraints, so later
    // changes take effect on the next request.
    s.MaxWidth = 400;
    s.MinWidth = 150;
    s.setCaption("Recherche");
    s.setText("");
    s.setCancelButton(true);
    s.setDescriptiveText("");
    s.setEnabled(true);
    s.setOverflowMenuItemEnabled(true);
    s.setHelpTag("");
    s.setSearchIcon(false);
}

// Sends an event of the given class and kind to the object's event target; fill sets parameters
// before it goes, read takes them out afterwards, and the handler's status is returned.
carbon::OSStatus send(carbon::Ref object, const char (&eventClass)[5], carbon::UInt32 kind,
                      const std::function<void(carbon::EventRef)>& fill = {},
                      const std::function<void(carbon::EventRef)>& read = {})
{
    return carbon::detail::sendEvent(carbon::HIObjectGetEventTarget(object), carbon::fourCC(eventClass), kind, fill,
                                     read);
}

// True if any System log line has exactly this level and this text.
bool logged(int level, const std::string& text)
{
    for (const auto& line : fw::System::logLines()) {
        if (line.level == level && line.text == text)
            return true;
    }
    return false;
}

class SearchField : public ::testing::Test {
protected:
    // The log is cleared so each test sees only its own lines; the alive token lets the fixture
    // tell later whether a test has already closed the window.
    void SetUp() override
    {
        fw::System::clearLog();
        m_window = open<BarWindow>();
        m_alive = m_window->aliveToken();
    }
    void TearDown() override
    {
        carbon::seams::clearForcedStatuses();
        carbon::seams::answerPopUp({});
        fw::Declares::restoreFunctions();
        // Extra windows are deleted only while their token says they are alive, since a test may
        // have closed them already.
        for (auto& [window, alive] : m_others) {
            if (!alive.expired() && *alive.lock())
                delete window;
        }
        if (windowAlive())
            delete m_window;
        // Lets queued work from the deletions run before the end hooks.
        processEvents();
        // the run ends as the program's does: the OS destroys the toolbar items still alive
        fw::Application::runEndHooks();
    }

    // During SetUp m_window is still null, so the bar window is not listed in m_others; every
    // later window is recorded there with its token for TearDown.
    template <class W> W* open()
    {
        auto* w = new W;
        w->buildAndOpen();
        w->Show();
        if (m_window)
            m_others.emplace_back(w, w->aliveToken());
        processEvents();
        return w;
    }

    bool windowAlive() const
    {
        // An expired token or one holding false both mean the window is gone.
        const auto a = m_alive.lock();
        return a && *a;
    }

    // A field as the main window makes it, put into the window's toolbar.
    std::shared_ptr<SearchFieldToolbarItem> placed()
    {
        auto s = SearchFieldToolbarItem::New();
        applyDesign(*s);
        s->Append(m_window);
        // applyDesign leaves the search icon off; it is turned on only after the field is in the
        // toolbar.
        s->setSearchIcon(true);
        // Activating the window and waiting until it is active lets focus tests rely on the focus
        // reaching the field.
        QApplication::setActiveWindow(m_window->frameWidget());
        processEvents(); // the bar lays the field out
        EXPECT_TRUE(pumpUntil([this] { return QApplication::activeWindow() == m_window->frameWidget(); }));
        return s;
    }

    // The field's buttons as a screen reader finds them: the name of each shown one, and
    // whether it takes the focus.
    QStringList offeredButtons() const
    {
        QStringList out;
        QAccessibleInterface* field = QAccessible::queryAccessibleInterface(edit());
        for (int i = 0; field && i < field->childCount(); ++i) {
            QAccessibleInterface* child = field->child(i);
            // Only visible children in the Button role count; focusable ones get a marker, so the
            // test sees both name and focus at once.
            if (child && child->role() == QAccessible::Button && !child->state().invisible)
                out << child->text(QAccessible::Name) + (child->state().focusable ? " (focusable)" : "");
        }
        return out;
    }

    QToolBar* bar() const { return m_window->bar->nativeBar(); }
    QLineEdit* edit() const { return bar()->findChild<QLineEdit*>(); }
    // The line edit's button at the given side (the search icon left, the cancel button right).
    QToolButton* sideButton(bool right) const
    {
        for (QToolButton* b : edit()->findChildren<QToolButton*>()) {
            // The side is told by the button's centre against the edit's middle; hidden buttons
            // are skipped.
            if (b->isVisible() && (b->geometry().center().x() > edit()->width() / 2) == right)
                return b;
        }
        return nullptr;
    }

    BarWindow* m_window = nullptr;
    std::weak_ptr<bool> m_alive;
    std::vector<std::pair<fw::Window*, std::weak_ptr<bool>>> m_others;
};

} // namespace

// Each keystroke raises TextChanged once, four for gimp and a fifth for Backspace; Return raises
// TextAccepted and no change, and setText from code raises nothing.
TEST_F(SearchField, TypingRaisesTextChangedPerKeystrokeAndReturnAcceptsTheText)
{
    auto s = placed();
    Raised raised;
    raised.watch(s);
    ASSERT_NE(edit(), nullptr) << "the field shows in the window's toolbar";

    QTest::keyClicks(edit(), "gimp");
    EXPECT_EQ(raised.textChanged, 4);
    EXPECT_EQ(s->Text(), "gimp");
    QTest::keyClick(edit(), Qt::Key_Backspace);
    EXPECT_EQ(raised.textChanged, 5);
    EXPECT_EQ(s->Text(), "gim");

    QTest::keyClick(edit(), Qt::Key_Return);
    EXPECT_EQ(raised.textAccepted, 1);
    EXPECT_EQ(raised.textChanged, 5) << "Return changes no text";

    // text written by the program raises nothing
    s->setText("écrit");
    EXPECT_EQ(edit()->text().toStdString(), "écrit");
    EXPECT_EQ(raised.textChanged, 5);
}

// The cancel button shows only while there is text; a click empties the field and raises Cancel
// once without a further TextChanged, and a Cancel handler that calls setText itself still runs
// once and ends with an empty field.
TEST_F(SearchField, TheCancelButtonEmptiesTheFieldAndRaisesCancelOnce)
{
    auto s = placed();
    Raised raised;
    raised.watch(s);
    EXPECT_EQ(sideButton(true), nullptr) << "no cancel button while the field is empty";

    QTest::keyClicks(edit(), "vlc");
    QToolButton* cancel = sideButton(true);
    ASSERT_NE(cancel, nullptr);
    QTest::mouseClick(cancel, Qt::LeftButton);
    EXPECT_EQ(raised.cancel, 1);
    EXPECT_EQ(s->Text(), "");
    EXPECT_EQ(raised.textChanged, 3) << "only the keystrokes";
    EXPECT_EQ(sideButton(true), nullptr);

    // the main window's handler empties the field itself and filters again
    int filtered = 0;
    s->Cancel = [&] {
        s->setText("");
        ++filtered;
    };
    QTest::keyClicks(edit(), "x");
    QTest::mouseClick(sideButton(true), Qt::LeftButton);
    EXPECT_EQ(filtered, 1);
    EXPECT_EQ(s->Text(), "");
}

// Focus set by a mouse click, by another widget and by SetFocus each raise one GotFocus or
// LostFocus and really move the focus; pumpUntil waits because focus events arrive through the
// event loop.
TEST_F(SearchField, FocusInAndOutRaiseTheirEventsAndTheFocusStillMoves)
{
    auto s = placed();
    Raised raised;
    raised.watch(s);
    QWidget* other = m_window->button->widget();
    other->setFocus();
    ASSERT_TRUE(pumpUntil([other] { return other->hasFocus(); }));

    QTest::mouseClick(edit(), Qt::LeftButton);
    EXPECT_TRUE(pumpUntil([&] { return raised.gotFocus >= 1; }));
    EXPECT_EQ(raised.gotFocus, 1);
    EXPECT_TRUE(edit()->hasFocus());
    QTest::keyClicks(QApplication::focusWidget(), "ok");
    EXPECT_EQ(s->Text(), "ok") << "keys go to the field";

    other->setFocus();
    EXPECT_TRUE(pumpUntil([&] { return raised.lostFocus >= 1; }));
    EXPECT_EQ(raised.lostFocus, 1);
    EXPECT_TRUE(other->hasFocus());

    s->SetFocus();
    EXPECT_TRUE(pumpUntil([&] { return raised.gotFocus >= 2; }));
    EXPECT_EQ(raised.gotFocus, 2);
    EXPECT_TRUE(edit()->hasFocus());
}

// A fresh object's caption is a single blank; once placed, the Qt edit takes the minimum and
// maximum widths, and the cntl 105 event answers them with height 16.
TEST_F(SearchField, TheToolbarGetsTheSizeConstraintsAndShowsTheLabelUnderTheField)
{
    auto fresh = SearchFieldToolbarItem::New();
    EXPECT_EQ(fresh->Caption(), " ") << "one blank before a caption is set";

    auto s = placed();
    EXPECT_EQ(edit()->minimumWidth(), 150);
    EXPECT_EQ(edit()->maximumWidth(), 400);
    carbon::HISize minimum{}, maximum{};
    auto readSizes = [&](carbon::EventRef e) {
        carbon::detail::getParam(e, "mnsz", "hisz", minimum);
        carbon::detail::getParam(e, "mxsz", "hisz", maximum);
    };
    EXPECT_EQ(send(Probe::field(*s), "cntl", 105, {}, readSizes), carbon::noErr);
    EXPECT_EQ(minimum.width, 150.f);
    EXPECT_EQ(minimum.height, 16.f);
    EXPECT_EQ(maximum.width, 400.f);
    EXPECT_EQ(maximum.height, 16.f);
    // The size answer is built from MinWidth and MaxWidth as they stand, so a maximum of 120 below
    // the minimum of 150 goes out unchanged.
    s->MaxWidth = 120; // below the minimum: passed on as it is
    send(Probe::field(*s), "cntl", 105, {}, readSizes);
    EXPECT_EQ(minimum.width, 150.f);
    EXPECT_EQ(maximum.width, 120.f);

    // The caption label is the QLabel sharing the edit's parent widget; it must sit below the edit
    // and follow setCaption.
    QLabel* label = nullptr;
    for (QLabel* l : bar()->findChildren<QLabel*>()) {
        if (l->parentWidget() == edit()->parentWidget())
            label = l;
    }
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), "Recherche");
    EXPECT_GT(label->geometry().top(), edit()->geometry().bottom()) << "the label sits under the field";
    s->setCaption("Rechercher un freeware");
    EXPECT_EQ(label->text(), "Rechercher un freeware");
    EXPECT_EQ(s->Caption(), "Rechercher un freeware");
}

// Counts HIObjectRegisterSubclass calls by swapping in a counting entry for both constructions:
// zero if an earlier test already registered the subclass, otherwise exactly one.
TEST_F(SearchField, TwoObjectsShareTheClassAndEachGetsOnlyItsOwnEvents)
{
    int registrations = 0;
    // Static so the captureless Count::call, which has to be a plain function pointer, can reach
    // the counter.
    static int* counter = nullptr;
    counter = &registrations;
    const bool before = Probe::subclassRegistered();
    struct Count {
        static carbon::OSStatus call(carbon::CFStringRef a, carbon::CFStringRef b, carbon::OptionBits c,
                                     carbon::EventHandlerUPP d, carbon::UInt32 e, const carbon::EventTypeSpec* f,
                                     void* g, carbon::HIObjectClassRef* h)
        {
            ++*counter;
            return carbon::HIObjectRegisterSubclass(a, b, c, d, e, f, g, h);
        }
    };
    fw::Declares::registerFunction("carbon.framework", "HIObjectRegisterSubclass",
                                   reinterpret_cast<fw::Declares::Entry>(&Count::call));
    auto a = SearchFieldToolbarItem::New();
    auto b = SearchFieldToolbarItem::New();
    // The real entry is put back before anything else can register through it.
    fw::Declares::registerFunction("carbon.framework", "HIObjectRegisterSubclass",
                                   reinterpret_cast<fw::Declares::Entry>(&carbon::HIObjectRegisterSubclass));
    EXPECT_EQ(registrations, before ? 0 : 1);
    EXPECT_TRUE(Probe::subclassRegistered());

    // Both items carry the same identifier, while each object has its own field view.
    for (const auto& s : {a, b}) {
        ASSERT_NE(Probe::item(*s), 0u);
        carbon::CFStringRef id = 0;
        ASSERT_EQ(carbon::HIToolbarItemCopyIdentifier(Probe::item(*s), &id), carbon::noErr);
        EXPECT_EQ(carbon::textOf(id), "com.glimmerFox.SearchFieldToolbarItem");
        carbon::CFRelease(id);
    }
    EXPECT_NE(Probe::field(*a), Probe::field(*b));

    Raised ra, rb;
    ra.watch(a);
    rb.watch(b);
    // Events on one object's view or item reach only that object: txfd 3 on a raises TextChanged
    // there, srfd 1 and tbit 8 on b raise Cancel and the overflow event there.
    EXPECT_EQ(send(Probe::field(*a), "txfd", 3), carbon::noErr);
    EXPECT_EQ(send(Probe::field(*b), "srfd", 1), carbon::noErr);
    EXPECT_EQ(send(Probe::item(*b), "tbit", 8), carbon::noErr);
    EXPECT_EQ(ra.textChanged, 1);
    EXPECT_EQ(ra.cancel + ra.overflow, 0);
    EXPECT_EQ(rb.textChanged, 0);
    EXPECT_EQ(rb.cancel, 1);
    EXPECT_EQ(rb.overflow, 1);

    // a second Constructor changes nothing
    const auto field = Probe::field(*a);
    const auto item = Probe::item(*a);
    // A second Constructor keeps the view and item and installs no second handler, so one event
    // still counts once.
    a->Constructor();
    EXPECT_EQ(Probe::field(*a), field);
    EXPECT_EQ(Probe::item(*a), item);
    EXPECT_EQ(send(Probe::field(*a), "txfd", 3), carbon::noErr);
    EXPECT_EQ(ra.textChanged, 2) << "one handler, not two";
}

// Events the object serves are answered noErr; cntl 103 is passed on and comes back
// eventNotHandledErr.
TEST_F(SearchField, EventsTheObjectDoesNotServeGoOnToTheOS)
{
    auto s = SearchFieldToolbarItem::New();
    Raised raised;
    raised.watch(s);
    const struct {
        const char* eventClass;
        carbon::UInt32 kind;
        carbon::OSStatus answer;
        // the focus change goes on to the field's own handling, which takes it
    } cases[] = {{"cntl", 103, carbon::eventNotHandledErr},
                 {"cntl", 7, carbon::noErr},
                 {"txfd", 1, carbon::noErr},
                 {"txfd", 3, carbon::noErr},
                 {"srfd", 1, carbon::noErr}};
    for (const auto& c : cases) {
        char code[5] = {};
        // OSTypeToUInt takes a NUL-terminated four-character string, so the class is copied into a
        // zeroed five-byte buffer.
        std::copy(c.eventClass, c.eventClass + 4, code);
        const carbon::OSStatus answer = carbon::detail::sendEvent(carbon::HIObjectGetEventTarget(Probe::field(*s)),
                                                                  SearchFieldToolbarItem::OSTypeToUInt(code), c.kind);
        EXPECT_EQ(answer, c.answer) << c.eventClass << " " << c.kind;
    }
    // the focus part without a part: lost focus
    EXPECT_EQ(raised.lostFocus, 1);
    EXPECT_EQ(raised.gotFocus, 0);
    send(Probe::field(*s), "cntl", 7, [](carbon::EventRef e) {
        const carbon::SInt16 part = 5;
        carbon::detail::setParam(e, "cprt", "cprt", part);
    });
    EXPECT_EQ(raised.gotFocus, 1);
}

// Appending to a window without a toolbar, or to null, leaves the item with the object; appending
// to the bar window hands it over, and the count stays 1 because the toolbar now holds the only
// reference.
TEST_F(SearchField, AppendToAWindowWithoutToolbarKeepsTheItem)
{
    auto s = SearchFieldToolbarItem::New();
    applyDesign(*s);
    auto* plain = open<PlainWindow>();
    s->Append(plain);
    s->Append(nullptr);
    EXPECT_EQ(carbon::CFGetRetainCount(Probe::item(*s)), 1) << "still the object's own";

    s->Append(m_window);
    processEvents(); // the bar lays the field out
    ASSERT_TRUE(pumpUntil([this] { return edit() != nullptr; }));
    EXPECT_EQ(carbon::CFGetRetainCount(Probe::item(*s)), 1) << "now the toolbar's only";
    EXPECT_EQ(s->Caption(), "Recherche");
}

// Dropping the last shared_ptr leaves the object alive in the registry, still receiving the view's
// events; closing the window destroys the item, which takes the object out, and later events go
// unhandled.
TEST_F(SearchField, ClosingTheWindowTakesTheObjectOutOfTheRegistry)
{
    auto s = placed();
    const carbon::HIViewRef field = Probe::field(*s);
    std::weak_ptr<SearchFieldToolbarItem> watched = s;
    int changes = 0;
    s->TextChanged = [&] { ++changes; };
    s.reset();
    ASSERT_FALSE(watched.expired()) << "the registry keeps the object while its item lives";
    EXPECT_EQ(send(field, "txfd", 3), carbon::noErr);
    EXPECT_EQ(changes, 1);

    m_window->Close();
    ASSERT_TRUE(pumpUntil([this] { return !windowAlive(); }));
    EXPECT_TRUE(watched.expired());
    EXPECT_EQ(send(field, "txfd", 3), carbon::eventNotHandledErr);
    EXPECT_EQ(changes, 1);
}

// The registry holds an object for as long as its item lives, and an item no toolbar took lives
// as long as the object: only the application's end, destroying the item, breaks that circle.
TEST_F(SearchField, TheApplicationsEndLetsGoOfObjectsPlacedOrNot)
{
    auto app = std::make_unique<fw::Application>();
    auto loose = SearchFieldToolbarItem::New();
    auto s = placed();
    const carbon::HIViewRef field = Probe::field(*s);
    int changes = 0;
    s->TextChanged = [&] { ++changes; };
    const std::weak_ptr<SearchFieldToolbarItem> watchedLoose = loose;
    const std::weak_ptr<SearchFieldToolbarItem> watchedPlaced = s;
    loose.reset();
    s.reset();
    ASSERT_FALSE(watchedLoose.expired());
    ASSERT_FALSE(watchedPlaced.expired());

    // Destroying the Application runs the end hooks, which destroy every item still alive, placed
    // or not; both objects leave the registry, the view's events reach nothing, and the window can
    // still close afterwards.
    app.reset();
    EXPECT_TRUE(watchedLoose.expired());
    EXPECT_TRUE(watchedPlaced.expired());
    EXPECT_EQ(send(field, "txfd", 3), carbon::eventNotHandledErr) << "the field's events reach no object";
    EXPECT_EQ(changes, 0);
    ASSERT_TRUE(windowAlive());
    m_window->Close();
    EXPECT_TRUE(pumpUntil([this] { return !windowAlive(); })) << "the window goes after its item without trouble";
}

// A refused HISearchFieldCreate logs one line at level 1003 naming the status and leaves view 0
// while the item is still made.
TEST_F(SearchField, ARefusedSearchFieldIsLoggedAndLeavesAnEmptyField)
{
    carbon::seams::forceStatus("HISearchFieldCreate", carbon::paramErr);
    auto s = SearchFieldToolbarItem::New();
    carbon::seams::clearForcedStatuses();
    ASSERT_EQ(fw::System::logLines().size(), 1u);
    EXPECT_EQ(fw::System::logLines()[0].level, 1003);
    EXPECT_EQ(fw::System::logLines()[0].text, "HISearchFieldCreate failed with error -50.");

    EXPECT_EQ(Probe::field(*s), 0u);
    EXPECT_NE(Probe::item(*s), 0u);
    // With no view, text, menu, focus and caption calls act on nothing without throwing, and
    // appending shows only the label, no edit.
    s->setText("lost");
    EXPECT_EQ(s->Text(), "");
    EXPECT_EQ(s->Menu(), nullptr);
    s->SetFocus();
    s->setCaption("Recherche");
    s->Append(m_window); // an item without a view: its label only
    processEvents();
    EXPECT_EQ(edit(), nullptr);
    EXPECT_EQ(s->Caption(), "Recherche");
}

// A refused SetEventParameter during construction is logged, and the item is made without its
// identifier; the object is still registered, but appending shows no edit.
TEST_F(SearchField, RefusedEventParametersAreLogged)
{
    carbon::seams::forceStatus("SetEventParameter", carbon::paramErr);
    auto s = SearchFieldToolbarItem::New();
    carbon::seams::clearForcedStatuses();
    EXPECT_TRUE(logged(1003, "SetEventParameter failed with error -50."));
    // the item is made without its identifier and without its record, so it never finds its view
    ASSERT_NE(Probe::item(*s), 0u);
    carbon::CFStringRef id = 0;
    carbon::HIToolbarItemCopyIdentifier(Probe::item(*s), &id);
    EXPECT_EQ(carbon::textOf(id), "");
    carbon::CFRelease(id);
    EXPECT_TRUE(Probe::registered(*s));
    s->Append(m_window);
    EXPECT_EQ(edit(), nullptr);

    // the view not handed to the toolbar goes to the debug log, without a level
    fw::System::clearLog();
    auto t = SearchFieldToolbarItem::New();
    carbon::seams::forceStatus("SetEventParameter", -9870);
    t->Append(m_window);
    carbon::seams::clearForcedStatuses();
    ASSERT_EQ(fw::System::logLines().size(), 1u);
    EXPECT_EQ(fw::System::logLines()[0].level, -1);
    EXPECT_EQ(fw::System::logLines()[0].text, "SetEventParameter failed with error -9870.");
}

// With HISearchFieldCreate removed, Constructor throws FunctionNotFoundException naming the
// function and library and leaves Constructed false, so calling it again after the restore builds
// the view; New lets the exception through as well.
TEST_F(SearchField, AMissingFunctionReachesTheCallerAndLeavesTheObjectUnconstructed)
{
    fw::Declares::removeFunction("HISearchFieldCreate");
    auto s = std::make_shared<SearchFieldToolbarItem>();
    try {
        s->Constructor();
        FAIL() << "no exception";
    } catch (const fw::FunctionNotFoundException& e) {
        EXPECT_EQ(e.function(), "HISearchFieldCreate");
        EXPECT_EQ(e.library(), "carbon.framework");
    }
    EXPECT_FALSE(Probe::constructed(*s));
    EXPECT_THROW(SearchFieldToolbarItem::New(), fw::FunctionNotFoundException);

    fw::Declares::restoreFunctions();
    s->Constructor();
    EXPECT_TRUE(Probe::constructed(*s));
    EXPECT_NE(Probe::field(*s), 0u);

    // Caption also lets a missing function reach the caller instead of answering a default.
    fw::Declares::removeFunction("HIToolbarItemCopyLabel");
    EXPECT_THROW(s->Caption(), fw::FunctionNotFoundException);
}

// A click on the magnifier raises EnableMenuItems before the menu pops up, then MenuItemSelected
// with the chosen item.
TEST_F(SearchField, TheSearchMenuPopsUpFromTheIconAndItsChoiceIsRaised)
{
    auto s = placed();
    Raised raised;
    raised.watch(s);
    auto menu = std::make_shared<MacMenu>();
    menu->Append("Names");
    menu->Append("Categories");
    s->setMenu(menu);
    EXPECT_EQ(static_cast<int32_t>(*s->Menu()), static_cast<int32_t>(*menu));

    carbon::seams::answerPopUp([&](carbon::MenuRef root, carbon::Point) {
        EXPECT_EQ(raised.enableMenuItems, 1) << "the menu is made ready before it shows";
        return std::make_pair(root, carbon::MenuItemIndex(2));
    });
    QToolButton* icon = sideButton(false);
    ASSERT_NE(icon, nullptr);
    QTest::mouseClick(icon, Qt::LeftButton);
    EXPECT_EQ(raised.menuItems, std::vector<int32_t>{2});

    // a command is handled also without a handler
    s->MenuItemSelected = nullptr;
    const carbon::HICommand command{1, 0, {static_cast<carbon::MenuRef>(static_cast<int32_t>(*menu)), 1}};
    EXPECT_EQ(send(static_cast<carbon::MenuRef>(static_cast<int32_t>(*menu)), "cmds", 1,
                   [&](carbon::EventRef e) { carbon::detail::setParam(e, "----", "hcmd", command); }),
              carbon::noErr);

    // setMenu(nullptr) leaves a MacMenu holding reference 0, not a null pointer.
    s->setMenu(nullptr);
    auto none = s->Menu();
    ASSERT_NE(none, nullptr) << "a menu object without a menu, not nil";
    EXPECT_EQ(static_cast<int32_t>(*none), 0);
}

// The magnifier opens the search menu: without one it is a picture that takes no focus, with
// one a named button that the keyboard reaches and presses.
TEST_F(SearchField, TheMagnifierIsAButtonOnlyWhileThereIsAMenuToOpen)
{
    auto s = placed();
    // Without a menu the magnifier is a picture: no button is offered and no visible part of the
    // field takes Tab focus.
    EXPECT_EQ(offeredButtons(), QStringList{}) << "a magnifier that opens nothing offered as a button";
    for (const QWidget* w : edit()->findChildren<QWidget*>())
        EXPECT_FALSE(w->isVisible() && (w->focusPolicy() & Qt::TabFocus)) << "a part of the field takes the focus";

    auto menu = std::make_shared<MacMenu>();
    menu->Append("Names");
    s->setMenu(menu);
    // With a menu the magnifier becomes a focusable button named Search options, and Space on it
    // pops the menu up once.
    EXPECT_EQ(offeredButtons(), QStringList{"Search options (focusable)"});
    QToolButton* icon = sideButton(false);
    ASSERT_NE(icon, nullptr);
    int popped = 0;
    carbon::seams::answerPopUp([&](carbon::MenuRef root, carbon::Point) {
        ++popped;
        return std::make_pair(root, carbon::MenuItemIndex(1));
    });
    icon->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(pumpUntil([icon] { return icon->hasFocus(); }));
    QTest::keyClick(icon, Qt::Key_Space);
    EXPECT_EQ(popped, 1) << "Space on the magnifier did not open the menu";

    // Removing the menu turns the magnifier back into a picture: no button offered and no visible
    // left button.
    s->setMenu(nullptr);
    EXPECT_EQ(offeredButtons(), QStringList{});
    EXPECT_EQ(sideButton(false), nullptr);
}

TEST_F(SearchField, SelectionMovesAndKeepsItsLength)
{
    auto s = placed();
    s->setText("abcdefgh");
    // setSelStart moves the selection and keeps its length, so start 3 with length 3 selects def;
    // length 0 leaves a caret at the start.
    s->setSelStart(1);
    s->setSelLength(3);
    EXPECT_EQ(s->SelStart(), 1);
    EXPECT_EQ(s->SelLength(), 3);
    s->setSelStart(3);
    EXPECT_EQ(s->SelStart(), 3);
    EXPECT_EQ(s->SelLength(), 3);
    EXPECT_EQ(edit()->selectedText(), "def");
    s->setSelLength(0);
    EXPECT_EQ(s->SelStart(), 3);
    EXPECT_EQ(s->SelLength(), 0);
    EXPECT_FALSE(edit()->hasSelectedText());
    EXPECT_EQ(edit()->cursorPosition(), 3);

    // only the low 16 bits of the start reach the OS
    s->setText(std::string(5000, 'x'));
    // The start is cut to 16 bits: 70000 - 65536 = 4464, inside the 5000 characters.
    s->setSelStart(70000);
    EXPECT_EQ(s->SelStart(), 4464);

    // With GetControlDataSize refused, the selection and text readers answer 0 and an empty text.
    carbon::seams::forceStatus("GetControlDataSize", carbon::paramErr);
    EXPECT_EQ(s->SelStart(), 0);
    EXPECT_EQ(s->SelLength(), 0);
    EXPECT_EQ(s->Text(), "");
}

TEST_F(SearchField, EachAttributePropertyChangesOnlyItsOwnBit)
{
    auto s = placed();
    const struct {
        bool cancel, icon;
    } cases[] = {{false, false}, {true, false}, {false, true}, {true, true}, {false, true}, {true, false}};
    for (const auto& c : cases) {
        s->setCancelButton(c.cancel);
        s->setSearchIcon(c.icon);
        EXPECT_EQ(s->CancelButton(), c.cancel);
        EXPECT_EQ(s->SearchIcon(), c.icon);
        const bool wasIcon = s->SearchIcon();
        s->setCancelButton(!c.cancel);
        EXPECT_EQ(s->SearchIcon(), wasIcon) << "the cancel button leaves the icon";
        s->setSearchIcon(!c.icon);
        EXPECT_EQ(s->CancelButton(), !c.cancel) << "the icon leaves the cancel button";
    }
    s->setSearchIcon(false);
    EXPECT_EQ(sideButton(false), nullptr) << "no search icon shown";
    // The icon is judged by the edit's pixels, because without a menu it shows as a picture, not
    // as a visible tool button.
    const QImage plain = edit()->grab().toImage();
    s->setSearchIcon(true);
    EXPECT_NE(edit()->grab().toImage(), plain) << "the search icon does not show";
}

TEST_F(SearchField, ItemPropertiesGoToTheToolbarItem)
{
    auto s = placed();
    // OverflowMenuItemEnabled is read from the item's command ID: true only while it is exactly
    // rpbt, so rpbT or a refused read gives false.
    EXPECT_TRUE(s->OverflowMenuItemEnabled());
    carbon::MenuCommand command = 0;
    carbon::HIToolbarItemGetCommandID(Probe::item(*s), &command);
    EXPECT_EQ(command, carbon::fourCC("rpbt"));
    s->setOverflowMenuItemEnabled(false);
    EXPECT_FALSE(s->OverflowMenuItemEnabled());
    carbon::HIToolbarItemSetCommandID(Probe::item(*s), carbon::fourCC("rpbT"));
    EXPECT_FALSE(s->OverflowMenuItemEnabled()) << "byte for byte";
    s->setOverflowMenuItemEnabled(true);
    carbon::seams::forceStatus("HIToolbarItemGetCommandID", carbon::paramErr);
    EXPECT_FALSE(s->OverflowMenuItemEnabled());
    carbon::seams::clearForcedStatuses();

    // Help tag, descriptive text and Enabled reach the holder's tooltip, the edit's placeholder
    // and the edit's enabled state.
    s->setHelpTag("Cherche dans les noms");
    EXPECT_EQ(s->HelpTag(), "Cherche dans les noms");
    EXPECT_EQ(edit()->parentWidget()->toolTip(), "Cherche dans les noms");
    s->setDescriptiveText("Nom du programme");
    EXPECT_EQ(s->DescriptiveText(), "Nom du programme");
    EXPECT_EQ(edit()->placeholderText(), "Nom du programme");
    s->setEnabled(false);
    EXPECT_FALSE(s->Enabled());
    EXPECT_FALSE(edit()->isEnabled());
    s->setEnabled(true);
    EXPECT_TRUE(edit()->isEnabled());
}

// An unplaced object reports 0 for Left and Width; once placed, both come from the edit's parent
// widget, at least the minimum width and to the right of the First item and the space.
TEST_F(SearchField, LeftAndWidthAreThoseOfTheViewTheToolbarGaveTheField)
{
    auto loose = SearchFieldToolbarItem::New();
    EXPECT_EQ(loose->Left(), 0);
    EXPECT_EQ(loose->Width(), 0);

    auto s = placed();
    const QRect holder = edit()->parentWidget()->geometry();
    EXPECT_EQ(s->Left(), holder.x());
    EXPECT_EQ(s->Width(), holder.width());
    EXPECT_GE(s->Width(), 150);
    EXPECT_GT(s->Left(), 0) << "after the other items";
}

TEST(SearchFieldCodes, FourCharacterCodesRoundTripInMacRoman)
{
    // Codes pack four characters with the first in the high byte, in MacRoman, so © and √ each map
    // to a single byte; the zero value gives four NUL characters.
    EXPECT_EQ(SearchFieldToolbarItem::OSTypeToUInt("hiob"), 0x68696F62u);
    EXPECT_EQ(SearchFieldToolbarItem::UIntToOSType(0x68696F62u), "hiob");
    EXPECT_EQ(SearchFieldToolbarItem::OSTypeToUInt("©ab√"), 0xA96162C3u);
    EXPECT_EQ(SearchFieldToolbarItem::UIntToOSType(0xA96162C3u), "©ab√");
    EXPECT_EQ(SearchFieldToolbarItem::UIntToOSType(0), std::string(4, '\0'));
    for (uint32_t byte = 0; byte < 256; ++byte) {
        // byte fills the first and third places, 255 - byte the second and 0x41 the last, so every
        // byte value is tried in three positions of a round trip.
        const uint32_t value = byte << 24 | (255 - byte) << 16 | byte << 8 | 0x41;
        EXPECT_EQ(SearchFieldToolbarItem::OSTypeToUInt(SearchFieldToolbarItem::UIntToOSType(value)), value) << byte;
    }
}

class MainwinSearch : public ProgramFixture { };

// Runs the whole program on a catalogue of three records: typing gimp leaves Gimp and GimpShop in
// order, the cancel button empties the field and restores all three, and switching to English
// changes the caption.
TEST_F(MainwinSearch, TypingInTheToolbarFieldNarrowsTheListAndCancelRestoresIt)
{
    writeCatalogue(catalogueXml(dateXml("date", "2026-11-02") + recordXml({"Gimp"}) + recordXml({"Inkscape"}) +
                                recordXml({"GimpShop"})));
    writeSettings({.launchCheck = "update", .language = "French"});
    startProgram();
    class Mainwin* w = Mainwin();
    ASSERT_EQ(w->ListBox1->ListCount(), 3);
    QLineEdit* field = w->Toolbar11->nativeBar()->findChild<QLineEdit*>();
    ASSERT_NE(field, nullptr) << "the search field shows in the main window's toolbar";
    EXPECT_TRUE(w->SearchFieldToolbarItem1->SearchIcon());
    EXPECT_TRUE(w->SearchFieldToolbarItem1->CancelButton());
    EXPECT_EQ(w->SearchFieldToolbarItem1->Caption(), "Rechercher un freeware");

    QTest::keyClicks(field, "gimp");
    EXPECT_EQ(w->SearchFieldToolbarItem1->Text(), "gimp");
    ASSERT_EQ(w->ListBox1->ListCount(), 2);
    EXPECT_EQ(w->ListBox1->List(0), "Gimp");
    EXPECT_EQ(w->ListBox1->List(1), "GimpShop");

    QToolButton* cancel = nullptr;
    for (QToolButton* b : field->findChildren<QToolButton*>()) {
        if (b->isVisible() && b->geometry().center().x() > field->width() / 2)
            cancel = b;
    }
    ASSERT_NE(cancel, nullptr);
    QTest::mouseClick(cancel, Qt::LeftButton);
    EXPECT_EQ(field->text(), "");
    EXPECT_EQ(w->ListBox1->ListCount(), 3);

    w->EnglishMultilingue();
    EXPECT_EQ(w->SearchFieldToolbarItem1->Caption(), "Search freeware");
}
