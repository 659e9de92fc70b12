/*
 * Drives the first-launch welcome assistant page by page and checks what it stores in the
 * settings, how it moves between pages and how it ends. Each AssistantRun row holds one language's
 * pop-up row, expected captions, licence page and member pointers to that language's own buttons
 * and label, so one parameterised body serves both languages. The WelcomeAssistant fixture starts
 * the program and clears the recorded transition calls, so cube turns are counted from zero;
 * toLicence builds on firstLaunch. Further cases cover leaving early by each route, keyboard
 * focus, licence scrolling and a folder path too long to store.
 */
#include "setup/SetupFixture.h"
#include "support/CaseName.h"

#include "catalogue/Mainwin.h"
#include "framework/Application.h"
#include "framework/Timer.h"
#include "kit/Transition.h"
#include "setup/assistantaccueil.h"
#include "shell/MenuBars.h"

#include <QApplication>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>

namespace {

// True while the framework holds a live window whose dynamic type is T, looked up by typeid.
template <class T> bool isLive() { return fw::Window::liveInstance(typeid(T)) != nullptr; }

using Button = std::unique_ptr<fw::PushButton> assistantaccueil::*;
using Label = std::unique_ptr<fw::StaticText> assistantaccueil::*;

// One run of the assistant, page by page.
struct AssistantRun {
    const char* language;
    int popupRow;
    const char* title;
    const char* continueCaption;
    // The page Continue leads to: 2 for French, 5 for English. The tests also use it to pick
    // EditField1 (page 2) or EditField2.
    int licencePage;
    Button accept, refuse;
    Label waitLabel;
    Button choose, forward;
    Button finish;
};

// French is row 1 of the pop-up and English row 2. Row 0 is not a language of its own: a later
// case shows it keeps English and leads to page 5.
const AssistantRun kFrench{"French",
                           1,
                           "Bienvenue dans Tallowmarch Lunavelt",
                           "Continuer",
                           2,
                           &assistantaccueil::PushButton5,
                           &assistantaccueil::PushButton4,
                           &assistantaccueil::StaticText6,
                           &assistantaccueil::PushButton2,
                           &assistantaccueil::PushButton9,
                           &assistantaccueil::PushButton3};
const AssistantRun kEnglish{"English",
                            2,
                            "Welcome to Tallowmarch Lunavelt",
                            "Continue",
                            5,
                            &assistantaccueil::PushButton6,
                            &assistantaccueil::PushButton7,
                            &assistantaccueil::StaticText9,
                            &assistantaccueil::PushButton10,
                            &assistantaccueil::PushButton12,
                            &assistantaccueil::PushButton8};

class WelcomeAssistant : public SetupFixture {
protected:
    // A first launch: no settings file.
    class assistantaccueil* firstLaunch()
    {
        startProgram();
        kit::seams::clearTransitionCalls();
        // Null when no assistant window is live. toLicence and several cases dereference the
        // result without checking it.
        return isLive<class assistantaccueil>() ? assistantaccueil() : nullptr;
    }

    // Language chosen and the run's licence page shown.
    class assistantaccueil* toLicence(const AssistantRun& run)
    {
        class assistantaccueil* a = firstLaunch();
        a->PopupMenu2->setListIndex(run.popupRow);
        a->PushButton1->Push();
        return a;
    }

    // Counts only leftward cube turns lasting exactly 1.0 s, so the main window's flip on a
    // language change is left out.
    int cubeTurns() const
    {
        int n = 0;
        for (const auto& c : kit::seams::transitionCalls())
            n += c.type == kit::CGSCube && c.option == kit::CGSLeft && c.invokedSeconds == 1.0f;
        return n;
    }
};

class WelcomeAssistantRun : public WelcomeAssistant, public ::testing::WithParamInterface<const AssistantRun*> { };

std::string runName(const ::testing::TestParamInfo<const AssistantRun*>& info)
{
    // Names the two cases French and English.
    return caseName(info.param->language);
}

} // namespace

TEST_P(WelcomeAssistantRun, BothRunsThroughEveryPage)
{
    const AssistantRun* run = GetParam();
    fw::Timer::setTimeScale(0.01);
    class assistantaccueil* a = firstLaunch();
    ASSERT_NE(a, nullptr);
    // Page 0 of the panel is empty; the assistant opens on page 1.
    EXPECT_EQ(a->PagePanel1->Value(), 1) << "never the empty page 0";
    EXPECT_FALSE(Mainwin()->Visible());
    EXPECT_FALSE(a->PushButton1->Enabled());

    a->PopupMenu2->setListIndex(run->popupRow);
    EXPECT_EQ(a->Title(), run->title);
    EXPECT_EQ(a->PushButton1->Caption(), run->continueCaption);
    EXPECT_TRUE(a->PushButton1->Enabled());
    EXPECT_EQ(Mainwin()->checklangage->Text(), run->language);
    // The language is already in the settings here, with an empty folder.
    EXPECT_EQ(settingsOnceWritten(settingsBytes("update", run->language, "")),
              settingsBytes("update", run->language, ""))
        << "the language is stored before the licence is accepted";

    a->PushButton1->Push();
    EXPECT_EQ(a->PagePanel1->Value(), run->licencePage);
    // Applies the member pointer of the licence field on that run's page: EditField1 for page 2,
    // otherwise EditField2.
    const fw::String licence =
        (a->*(run->licencePage == 2 ? &assistantaccueil::EditField1 : &assistantaccueil::EditField2))->Text();
    EXPECT_EQ(licence, assistantaccueil::LicenceText(run->language));
    EXPECT_GT(licence.size(), 10000u);
    EXPECT_NE(licence.find('\r'), std::string::npos) << "paragraphs are separate lines";

    (a->*run->accept)->Push();
    // Accepting moves one page on: 3 for French, 6 for English.
    EXPECT_EQ(a->PagePanel1->Value(), run->licencePage + 1);
    EXPECT_FALSE((a->*run->forward)->Enabled());

    // An empty answer stands for a cancelled chooser.
    m_answers = {""};
    (a->*run->choose)->Push();
    EXPECT_FALSE((a->*run->forward)->Enabled()) << "a cancelled chooser enables nothing";

    const std::string chosen = folder(std::string("home/") + run->language);
    m_answers = {chosen};
    (a->*run->choose)->Push();
    EXPECT_EQ(m_chooserParent, a);
    // Both languages' forward buttons and both folder labels change, whichever run chose the
    // folder.
    EXPECT_TRUE(a->PushButton9->Enabled());
    EXPECT_TRUE(a->PushButton12->Enabled());
    EXPECT_EQ(a->StaticText14->Text(), chosen);
    EXPECT_EQ(a->StaticText17->Text(), chosen);
    // The chooser also creates "Downloads Lunavelt" inside the chosen folder; the wait covers its
    // appearing later.
    EXPECT_TRUE(pumpUntil([&] { return exists(chosen + "/Downloads Lunavelt"); }));

    (a->*run->forward)->Push();
    EXPECT_EQ(a->PagePanel1->Value(), run->licencePage + 2);
    // Continue, accept and forward make three button moves and three turns; the pop-up choice made
    // earlier adds none.
    EXPECT_EQ(cubeTurns(), 3) << "every move by a button turns the cube";

    (a->*run->finish)->Push();
    EXPECT_TRUE(Mainwin()->Visible());
    EXPECT_TRUE(a->isClosed());
    // Finishing shows the main window without quitting.
    EXPECT_TRUE(m_quits.empty());
    EXPECT_EQ(settingsOnceWritten(settingsBytes("update", run->language, chosen)),
              settingsBytes("update", run->language, chosen));
    EXPECT_TRUE(m_messages.empty());
}

// runName gives the cases the suffixes French and English.
INSTANTIATE_TEST_SUITE_P(WelcomeAssistant, WelcomeAssistantRun, ::testing::Values(&kFrench, &kEnglish), runName);

TEST_F(WelcomeAssistant, LanguageChoicesFlipTheMainWindowAndChooseRowChangesNothing)
{
    class assistantaccueil* a = firstLaunch();
    // Row 1 then row 2 flips the main window left, then right, and leaves the English menu bar in
    // place.
    a->PopupMenu2->setListIndex(1);
    a->PopupMenu2->setListIndex(2);
    const auto& calls = kit::seams::transitionCalls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].window, Mainwin());
    EXPECT_EQ(calls[0].type, kit::CGSFlip);
    EXPECT_EQ(calls[0].option, kit::CGSLeft);
    EXPECT_EQ(calls[1].option, kit::CGSRight);
    EXPECT_EQ(fw::Application::instance()->MenuBar(), static_cast<fw::MenuBar*>(MenuBarEN()));

    // Row 0 keeps the English choice made with row 2 and still leads to English page 5.
    a->PopupMenu2->setListIndex(0);
    EXPECT_EQ(Mainwin()->checklangage->Text(), "English");
    EXPECT_TRUE(a->PushButton1->Enabled());
    a->PushButton1->Push();
    EXPECT_EQ(a->PagePanel1->Value(), 5);
}

TEST_P(WelcomeAssistantRun, RefusalStoresNoLanguageAndQuitsAfterTheSave)
{
    const AssistantRun* run = GetParam();
    fw::Timer::setTimeScale(0.05);
    class assistantaccueil* a = toLicence(*run);
    EXPECT_EQ(settingsOnceWritten(settingsBytes("update", run->language, "")),
              settingsBytes("update", run->language, ""));
    (a->*run->refuse)->Push();
    // The wait label shows straight after the refusal, before any quit.
    EXPECT_TRUE((a->*run->waitLabel)->Visible());
    EXPECT_EQ(Mainwin()->checklangage->Text(), "");
    EXPECT_TRUE(m_quits.empty()) << "the application ends a second later";
    // pumpUntil gives up after 10 s, three times that in the sanitizer build.
    ASSERT_TRUE(pumpUntil([&] { return !m_quits.empty(); }));
    // The refusal removes the language that was stored when Continue was pressed.
    EXPECT_EQ(settings(), settingsBytes("update", "", ""));
}

namespace {

enum class Route { CloseBox, CtrlQ, QuitMenu };

struct EarlyCloseCase {
    const char* what;
    Route route;
    bool chooseLanguage;
    bool accept;
};

// NameFromWhat turns each row's text into its test name: "close box on the language page" becomes
// close_box_on_the_language_page.
const EarlyCloseCase kEarlyCloseCases[] = {
    {"close box on the language page", Route::CloseBox, false, false},
    {"close box on the licence page", Route::CloseBox, true, false},
    {"Ctrl+Q on the licence page", Route::CtrlQ, true, false},
    {"quit item on the licence page", Route::QuitMenu, true, false},
    {"close box on the folder page", Route::CloseBox, true, true},
    {"quit item on the folder page", Route::QuitMenu, true, true},
};

class WelcomeAssistantEarlyClose : public WelcomeAssistant, public ::testing::WithParamInterface<EarlyCloseCase> { };

} // namespace

// Leaving the assistant before the licence is accepted, by whatever route, quits and leaves no
// language, so it comes back at the next launch; after acceptance, closing it shows the main window.
TEST_P(WelcomeAssistantEarlyClose, ClosingEarlyQuitsAndLeavesNoLanguage)
{
    const EarlyCloseCase& c = GetParam();
    class assistantaccueil* a = firstLaunch();
    if (c.chooseLanguage) {
        // Always French: row 1, then PushButton5, French's accept.
        a->PopupMenu2->setListIndex(1);
        a->PushButton1->Push();
    }
    if (c.accept)
        a->PushButton5->Push();
    QMainWindow* frame = a->frameWidget();
    switch (c.route) {
    case Route::CloseBox:
        frame->close();
        break;
    case Route::CtrlQ:
        QApplication::setActiveWindow(frame);
        QTest::keyClick(frame, Qt::Key_Q, Qt::ControlModifier);
        break;
    case Route::QuitMenu:
        fw::Application::instance()->dispatchMenu("FileQuit");
        break;
    }
    // Every route quits except the close box after acceptance. For example, the quit item on the
    // folder page quits and keeps French, while the close box on that page shows the main window.
    const bool quits = c.route != Route::CloseBox || !c.accept;
    EXPECT_EQ(m_quits.size(), quits ? 1u : 0u);
    EXPECT_FALSE(isLive<class assistantaccueil>());
    if (quits) {
        // written at the quit, not half a second later
        EXPECT_EQ(storedLanguage(), c.accept ? "French" : "");
    } else {
        EXPECT_TRUE(Mainwin()->Visible());
        EXPECT_EQ(Mainwin()->checklangage->Text(), "French");
    }
}

INSTANTIATE_TEST_SUITE_P(WelcomeAssistant, WelcomeAssistantEarlyClose, ::testing::ValuesIn(kEarlyCloseCases),
                         NameFromWhat());

TEST_F(WelcomeAssistant, FolderChosenJustBeforeQuittingIsKept)
{
    class assistantaccueil* a = toLicence(kEnglish);
    // PushButton6 and PushButton10 are English's accept and folder buttons.
    a->PushButton6->Push();
    const std::string chosen = folder("quick");
    m_answers = {chosen};
    a->PushButton10->Push();
    // The quit comes straight after the choice, yet the settings already hold the folder.
    fw::Application::instance()->dispatchMenu("FileQuit");
    EXPECT_EQ(m_quits.size(), 1u);
    EXPECT_EQ(settings(), settingsBytes("update", "English", chosen));
}

// The keys follow the page: after Continue the focus is on the licence page, not on the
// language pop-up that went with the first page.
TEST_P(WelcomeAssistantRun, ContinueTakesTheFocusToTheNewPage)
{
    const AssistantRun* run = GetParam();
    class assistantaccueil* a = firstLaunch();
    ASSERT_NE(a, nullptr);
    QMainWindow* frame = a->frameWidget();
    // Focus goes only to a widget of the active window, so the test waits for activation before
    // giving focus to the pop-up.
    frame->activateWindow();
    ASSERT_TRUE(pumpUntil([frame] { return QApplication::activeWindow() == frame; }));
    a->PopupMenu2->widget()->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(pumpUntil([a] { return a->PopupMenu2->hasFocus(); }));
    a->PopupMenu2->setListIndex(run->popupRow);
    a->PushButton1->Push();
    ASSERT_EQ(a->PagePanel1->Value(), run->licencePage);
    // Whatever holds the focus after Continue must be a visible widget of the assistant's own
    // frame.
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    EXPECT_TRUE(focus->isVisible());
    EXPECT_EQ(focus->window(), frame);
    EXPECT_FALSE(a->PopupMenu2->hasFocus());
}

// The licence is read with the keys too, once a click has put the focus into it: each key
// scrolls it as in any read-only text, and none changes it.
TEST_P(WelcomeAssistantRun, LicenceScrollsWithTheKeysAfterAClick)
{
    const AssistantRun* run = GetParam();
    class assistantaccueil* a = toLicence(*run);
    ASSERT_NE(a, nullptr);
    QMainWindow* frame = a->frameWidget();
    frame->activateWindow();
    ASSERT_TRUE(pumpUntil([frame] { return QApplication::activeWindow() == frame; }));
    const fw::EditField& field =
        *(a->*(run->licencePage == 2 ? &assistantaccueil::EditField1 : &assistantaccueil::EditField2));
    // The cast relies on the licence field being a QPlainTextEdit.
    auto* area = static_cast<QPlainTextEdit*>(field.widget());
    QScrollBar* bar = area->verticalScrollBar();
    // A maximum of 0 would mean nothing to scroll, so each step's check would be empty.
    ASSERT_GT(bar->maximum(), 0) << "a licence longer than the area";
    // A click inside the viewport, 20 px from its corner, puts the focus into the text.
    QTest::mouseClick(area->viewport(), Qt::LeftButton, {}, QPoint(20, 20));
    ASSERT_TRUE(pumpUntil([area] { return area->hasFocus(); }));
    const fw::String text = field.Text();

    // The steps run in order and each is judged against the value before it: Page Down from 0 goes
    // lower, Ctrl+End reaches the maximum, Page Up from there goes higher, and Ctrl+Home returns
    // to 0.
    enum Where { Top, Lower, Bottom, Higher };
    const struct {
        const char* what;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        Where where;
    } steps[] = {
        {"Page Down", Qt::Key_PageDown, Qt::NoModifier, Lower},
        {"Ctrl+End", Qt::Key_End, Qt::ControlModifier, Bottom},
        {"Page Up", Qt::Key_PageUp, Qt::NoModifier, Higher},
        {"Ctrl+Home", Qt::Key_Home, Qt::ControlModifier, Top},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        const int before = bar->value();
        // Keys go to whatever holds the focus, so a step that moved the focus elsewhere would fail
        // at the check below.
        QTest::keyClick(QApplication::focusWidget(), step.key, step.modifiers);
        switch (step.where) {
        case Top:
            EXPECT_EQ(bar->value(), 0);
            break;
        case Lower:
            EXPECT_GT(bar->value(), before);
            break;
        case Bottom:
            EXPECT_EQ(bar->value(), bar->maximum());
            break;
        case Higher:
            EXPECT_LT(bar->value(), before);
            break;
        }
        EXPECT_TRUE(area->hasFocus());
        // The text stays as it was, so no key edits the licence.
        EXPECT_EQ(field.Text(), text);
    }
}

TEST_F(WelcomeAssistant, ReturnOnTheThanksPagePressesItsButton)
{
    class assistantaccueil* a = toLicence(kFrench);
    a->PushButton5->Push();
    m_answers = {folder("f")};
    a->PushButton2->Push();
    a->PushButton9->Push();
    // Page 4 is French's last page: licence page 2 plus two.
    ASSERT_EQ(a->PagePanel1->Value(), 4);
    QTest::keyClick(a->frameWidget(), Qt::Key_Return);
    EXPECT_TRUE(a->isClosed());
    EXPECT_TRUE(Mainwin()->Visible());
}

TEST_F(WelcomeAssistant, PathTheSettingsCannotHoldKeepsTheFolderPage)
{
    class assistantaccueil* a = toLicence(kFrench);
    a->PushButton5->Push();
    // A path of 301 characters, "/" followed by 300 x's.
    m_answers = {"/" + std::string(300, 'x')};
    a->PushButton2->Push();
    ASSERT_EQ(m_messages.size(), 1u);
    // The run is French, so the message is in French.
    EXPECT_NE(m_messages[0].find("trop long"), std::string::npos);
    EXPECT_FALSE(a->PushButton9->Enabled());
    // The rejected path never reaches the main window's download field.
    EXPECT_EQ(Mainwin()->CheminDownload->Text(), "");
}
