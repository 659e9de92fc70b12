/*
 * Checks how the program's windows look in French and in English, using a fixture that writes
 * settings, starts the program and then opens each window. The first suite opens one window per
 * row, steps through the listed values of its first page panel, and fails for every visible static
 * text that is shortened, after checking that such a text carries its whole text as tooltip. The
 * second suite draws the submission window's drop hint at rest or during a simulated drag and
 * compares each pixel the hint changes with the same pixel drawn without the hint. Setting
 * LUNAVELT_SHOTS to a folder also saves each grabbed window there as a PNG.
 */
#include "support/CaseName.h"
#include "support/ProgramFixture.h"

#include "catalogue/Mainwin.h"
#include "catalogue/printwind.h"
#include "downloads/CheckForUpdate.h"
#include "framework/Application.h"
#include "framework/Controls.h"
#include "framework/ListBox.h"
#include "framework/Window.h"
#include "mail/envoisficheemail.h"
#include "mail/sendDemoWindow.h"
#include "mail/signalerprobleme.h"
#include "setup/Prefs.h"
#include "setup/assistant.h"
#include "setup/assistantaccueil.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QImage>
#include <QMainWindow>
#include <QMimeData>
#include <QPixmap>
#include <QWidget>

#include <cmath>
#include <cstdlib>

namespace {

class Looks : public ProgramFixture {
protected:
    // Settings are written before startProgram so the program starts in the chosen language; it
    // must run before any window of the row is opened.
    void start(const char* language)
    {
        writeSettings({.launchCheck = "noupdate", .language = language, .downloadsFolder = std::nullopt});
        startProgram();
        Mainwin()->ListBox1->setListIndex(0);
    }

    // Every shown text of the window either fits its box or shows shortened with the whole
    // text as its tooltip; with LUNAVELT_SHOTS set, the window is saved there as a picture.
    void look(fw::Window* w, const std::string& shot, std::vector<std::string>& cut)
    {
        // A failing ASSERT here leaves only look, so the calling test goes on with the next page.
        w->Show();
        ASSERT_TRUE(pumpUntil([w] { return w->frameWidget()->isVisible(); }));
        processEvents(); // the layout requests the showing posted
        if (const char* dir = std::getenv("LUNAVELT_SHOTS"))
            w->frameWidget()->grab().save(QString::fromStdString(std::string(dir) + "/" + shot + ".png"));
        for (fw::Control* c : w->controls()) {
            auto* t = dynamic_cast<fw::StaticText*>(c);
            // Only visible, non-empty static texts that report being cut are checked; texts that
            // fit are skipped.
            if (!t || !t->widget()->isVisible() || t->Text().empty() || !t->isCut())
                continue;
            EXPECT_EQ(t->widget()->toolTip().toStdString(), fw::textToLines(t->Text()));
            // a dotted rule is drawn longer than its box on purpose
            if (t->Text().find_first_not_of('.') == std::string::npos)
                continue;
            // Each entry reads like `prefs-French-1: Name "text"`, so the failure tells which
            // window, page and control is shortened.
            cut.push_back(shot + ": " + t->Name + " \"" + t->Text() + "\"");
        }
    }
};

} // namespace

namespace {

// One row per window and language; a null result from open fails the row, and empty pages means
// the window is looked at once without touching any panel.
struct LooksCase {
    const char* shot;
    const char* language;
    std::function<fw::Window*()> open;
    std::vector<int> pages; // values of the window's first page panel to look at
};
// The mail and problem windows are opened through their menu commands and then found among the
// live windows by their type.
const LooksCase kLooksCases[] = {
    {"record", "French", [] { return static_cast<fw::Window*>(Mainwin()); }, {}},
    {"record", "English", [] { return static_cast<fw::Window*>(Mainwin()); }, {}},
    {"update-check", "French", [] { return static_cast<fw::Window*>(CheckForUpdate()); }, {}},
    {"update-check", "English", [] { return static_cast<fw::Window*>(CheckForUpdate()); }, {}},
    {"prefs", "French", [] { return static_cast<fw::Window*>(Prefs()); }, {0, 1}},
    {"prefs", "English", [] { return static_cast<fw::Window*>(Prefs()); }, {0, 1}},
    {"welcome", "French", [] { return static_cast<fw::Window*>(assistantaccueil()); }, {0, 1, 2, 3}},
    {"welcome", "English", [] { return static_cast<fw::Window*>(assistantaccueil()); }, {0, 1, 2, 3}},
    {"reinstall", "French", [] { return static_cast<fw::Window*>(assistant()); }, {0, 1, 2}},
    {"reinstall", "English", [] { return static_cast<fw::Window*>(assistant()); }, {0, 1, 2}},
    {"sheet-mail",
     "French",
     [] {
         fw::Application::instance()->dispatchMenu("PartagerEnvoyerlaficheparemail");
         return fw::Window::liveInstance(typeid(class envoisficheemail));
     },
     {}},
    {"problem",
     "English",
     [] {
         fw::Application::instance()->dispatchMenu("SignalerUneprobleme");
         return fw::Window::liveInstance(typeid(class signalerprobleme));
     },
     {}},
    {"submission", "French", [] { return static_cast<fw::Window*>(sendDemoWindow()); }, {0, 1, 2, 3}},
    {"printed-sheet", "French", [] { return static_cast<fw::Window*>(printwind()); }, {}},
    {"printed-sheet", "English", [] { return static_cast<fw::Window*>(printwind()); }, {}},
};

class LooksWindow : public Looks, public ::testing::WithParamInterface<LooksCase> { };

} // namespace

// The texts the design sets at its positions show whole in both languages.
TEST_P(LooksWindow, DesignTextsShowWholeInEveryWindow)
{
    const LooksCase& c = GetParam();
    std::vector<std::string> cut;
    // every text cut short fails the row, once each page is looked at
    const auto report = [&cut] {
        for (const std::string& text : cut)
            ADD_FAILURE() << "shortened: " << text;
    };
    start(c.language);
    fw::Window* w = c.open();
    ASSERT_TRUE(w);
    const std::string name = std::string(c.shot) + "-" + c.language;
    if (c.pages.empty()) {
        look(w, name, cut);
        report();
        return;
    }
    // The first PagePanel in the order controls() returns is the one whose pages are stepped
    // through.
    fw::PagePanel* panel = nullptr;
    for (fw::Control* ctl : w->controls()) {
        if ((panel = dynamic_cast<fw::PagePanel*>(ctl)))
            break;
    }
    ASSERT_TRUE(panel);
    for (int page : c.pages) {
        // Values past the panel's count are skipped without failing: pages {0, 1, 2, 3} on a
        // three-page panel look at 0, 1 and 2 only.
        if (page >= panel->PanelCount())
            continue;
        panel->setValue(page);
        look(w, name + "-" + std::to_string(page), cut);
    }
    report();
}

// The test name joins shot and language, for example "prefs French", passed through caseName.
INSTANTIATE_TEST_SUITE_P(Looks, LooksWindow, ::testing::ValuesIn(kLooksCases),
                         [](const ::testing::TestParamInfo<LooksCase>& info) {
                             return caseName(std::string(info.param.shot) + " " + info.param.language);
                         });

namespace {

// Relative luminance of an sRGB colour as used by the WCAG contrast formula: each channel is
// linearised, then weighted; white gives 1.0 and black 0.0.
double luminance(QRgb c)
{
    auto channel = [](int v) {
        const double s = v / 255.0;
        return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(c)) + 0.7152 * channel(qGreen(c)) + 0.0722 * channel(qBlue(c));
}

// The ratio does not depend on argument order and runs from 1 for equal colours to 21 for white
// against black: (1.0 + 0.05) / (0.0 + 0.05) = 21.
double contrast(QRgb a, QRgb b)
{
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The text is the hint the window must show in that language and drag state; the check fails the
// row at once if it differs.
struct HintCase {
    const char* language;
    bool dragging;
    const char* text;
};

class DropHint : public Looks, public ::testing::WithParamInterface<HintCase> { };

} // namespace

// The submission window's hint is read against what is drawn under it: the white hint of a drag
// on the near-white backdrop could not be. Each pixel the text changes is compared with the same
// pixel without the text; a large text needs a contrast of 3:1.
TEST_P(DropHint, TextStandsOutFromWhatIsUnderIt)
{
    const HintCase& k = GetParam();
    start(k.language);
    class sendDemoWindow* w = ::sendDemoWindow();
    w->Show();
    ASSERT_TRUE(pumpUntil([w] { return w->frameWidget()->isVisible(); }));
    QMimeData mime;
    mime.setText("some text");
    if (k.dragging) {
        // A text payload dropped at (120, 120) is enough to make the window enter its drag state,
        // which also shows Canvas1.
        QDragEnterEvent enter(QPoint(120, 120), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w->contentWidget(), &enter);
    }
    ASSERT_EQ(w->StaticText12->Text(), k.text);
    EXPECT_EQ(w->Canvas1->Visible(), k.dragging);
    // Lets the repaints posted by the drag and the text change land before the window is grabbed.
    processEvents();
    // the hint's design place
    EXPECT_EQ(w->StaticText12->Left(), 55);
    EXPECT_EQ(w->StaticText12->Top(), 183);
    EXPECT_EQ(w->StaticText12->Width(), 368);
    EXPECT_EQ(w->StaticText12->Height(), 99);
    EXPECT_FALSE(w->StaticText12->isCut());

    // Both grabs are converted to RGB32 so equal colours compare equal pixel by pixel.
    const QImage withText = w->contentWidget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    if (const char* dir = std::getenv("LUNAVELT_SHOTS"))
        withText.save(QString::fromStdString(std::string(dir) + "/drop-hint-" + k.language +
                                             (k.dragging ? "-dragging" : "-resting") + ".png"));
    // The second grab shows what lies under the hint; the text is put back right after.
    w->StaticText12->setText("");
    const QImage without = w->contentWidget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    w->StaticText12->setText(k.text);
    ASSERT_EQ(withText.size(), without.size());

    int ink = 0, readable = 0;
    for (int y = 0; y < withText.height(); ++y) {
        for (int x = 0; x < withText.width(); ++x) {
            const QRgb a = withText.pixel(x, y), b = without.pixel(x, y);
            // Pixels the hint leaves unchanged do not count as ink.
            if (a == b)
                continue;
            ++ink;
            if (contrast(a, b) >= 3.0)
                ++readable;
        }
    }
    // the glyphs' cores stand out; their anti-aliased edges may not
    EXPECT_GT(ink, 500) << "the hint draws almost nothing that shows";
    // More than a quarter of the ink must reach 3:1: with 2000 changed pixels, at least 501 must
    // stand out.
    EXPECT_GT(readable, ink / 4) << readable << " of " << ink << " changed pixels stand out";
    if (k.dragging) {
        // Ends the drag started above so the window does not stay in its drag state.
        QDragLeaveEvent leave;
        QApplication::sendEvent(w->contentWidget(), &leave);
    }
}

INSTANTIATE_TEST_SUITE_P(Looks, DropHint,
                         ::testing::Values(HintCase{"French", false, "Déplacez l'application ici"},
                                           HintCase{"French", true, "Lâchez maintenant l'application"},
                                           HintCase{"English", true, "Drop the application"}),
                         [](const ::testing::TestParamInfo<HintCase>& info) {
                             // Names read like "FrenchResting" or "EnglishDragging".
                             return std::string(info.param.language) + (info.param.dragging ? "Dragging" : "Resting");
                         });
