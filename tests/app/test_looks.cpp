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

#include <QMainWindow>
#include <QPixmap>
#include <QWidget>

#include <cstdlib>

namespace {

class Looks : public ProgramFixture {
protected:
    void start(const char* language)
    {
        writeSettings(std::string("\x08noupdate", 9) + char(std::string(language).size()) + language);
        startProgram();
        Mainwin()->ListBox1->setListIndex(0);
    }

    // Every shown text of the window either fits its box or shows shortened with the whole
    // text as its tooltip; with LUNAVELT_SHOTS set, the window is saved there as a picture.
    void look(fw::Window* w, const std::string& shot, std::vector<std::string>& cut)
    {
        w->Show();
        ASSERT_TRUE(pumpUntil([w] { return w->frameWidget()->isVisible(); }));
        processEvents(); // the layout requests the showing posted
        if (const char* dir = std::getenv("LUNAVELT_SHOTS"))
            w->frameWidget()->grab().save(QString::fromStdString(std::string(dir) + "/" + shot + ".png"));
        for (fw::Control* c : w->controls()) {
            auto* t = dynamic_cast<fw::StaticText*>(c);
            if (!t || !t->widget()->isVisible() || t->Text().empty() || !t->isCut())
                continue;
            EXPECT_EQ(t->widget()->toolTip().toStdString(), fw::textToLines(t->Text()));
            // a dotted rule is drawn longer than its box on purpose
            if (t->Text().find_first_not_of('.') == std::string::npos)
                continue;
            cut.push_back(shot + ": " + t->Name + " \"" + t->Text() + "\"");
        }
    }
};

} // namespace

namespace {

struct LooksCase {
    const char* shot;
    const char* language;
    std::function<fw::Window*()> open;
    std::vector<int> pages; // values of the window's first page panel to look at
};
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
    fw::PagePanel* panel = nullptr;
    for (fw::Control* ctl : w->controls()) {
        if ((panel = dynamic_cast<fw::PagePanel*>(ctl)))
            break;
    }
    ASSERT_TRUE(panel);
    for (int page : c.pages) {
        if (page >= panel->PanelCount())
            continue;
        panel->setValue(page);
        look(w, name + "-" + std::to_string(page), cut);
    }
    report();
}

INSTANTIATE_TEST_SUITE_P(Looks, LooksWindow, ::testing::ValuesIn(kLooksCases),
                         [](const ::testing::TestParamInfo<LooksCase>& info) {
                             return caseName(std::string(info.param.shot) + " " + info.param.language);
                         });
