#include "setup/Prefs.h"

#include "components/FadeTransition.h"
#include "framework/Lifetimes.h"
#include "setup/DownloadsFolderChoice.h"
#include "shell/MainwinState.h"

#include "kit/Kit.h"

namespace {

// Hidden state lies outside the window, where the user neither sees nor reaches it.
void parkHidden(fw::EditField& field, const char* name, int left, bool visible)
{
    field.Name = name;
    field.setBounds(left, 200, 80, 22);
    field.setVisible(visible);
}

} // namespace

void Prefs::Layout()
{
    setSize(373, 181);
    FrameKind = Document;
    Placement = 2;
    Resizable = false;
    CloseButton = true;
    MinimizeButton = true;
    // one blank: the title bar reads empty until the first toolbar click
    setTitle(" ");
}

void Prefs::CreateControls() { _CreateControls0(); }

void Prefs::_CreateControls0()
{
    ToolbarPREF1 = std::make_unique<ToolbarPREF>(this);
    ToolbarPREF1->Name = "ToolbarPREF1";

    PagePanel1 = std::make_unique<fw::PagePanel>(this, 2);
    PagePanel1->Name = "PagePanel1";
    PagePanel1->setBounds(0, 0, 373, 176);

    // General page
    StaticText3 = std::make_unique<fw::StaticText>(this);
    StaticText3->Name = "StaticText3";
    StaticText3->setBounds(20, 16, 333, 18);
    StaticText3->setText("Enregistrer les téléchargements dans :");
    StaticText3->setPage(PagePanel1.get(), 0);

    PushButton1 = std::make_unique<fw::PushButton>(this);
    PushButton1->Name = "PushButton1";
    PushButton1->setBounds(20, 40, 90, 24);
    PushButton1->style.TextSize = 11;
    PushButton1->applyStyle();
    PushButton1->setCaption("Choisir");
    PushButton1->setPage(PagePanel1.get(), 0);

    StaticText4 = std::make_unique<fw::StaticText>(this);
    StaticText4->Name = "StaticText4";
    StaticText4->setBounds(118, 44, 235, 18);
    StaticText4->style.TextSize = 11;
    StaticText4->applyStyle();
    StaticText4->setText("Chemin du dossier");
    StaticText4->setPage(PagePanel1.get(), 0);

    Separator1 = std::make_unique<fw::Separator>(this);
    Separator1->Name = "Separator1";
    Separator1->setBounds(20, 78, 333, 4);
    Separator1->setPage(PagePanel1.get(), 0);

    CheckBox1 = std::make_unique<fw::CheckBox>(this);
    CheckBox1->Name = "CheckBox1";
    CheckBox1->setBounds(20, 94, 340, 20);
    CheckBox1->setCaption("Vérifier les mises à jour au démarrage de Lunavelt");
    CheckBox1->setValue(true);
    CheckBox1->setPage(PagePanel1.get(), 0);

    // Languages page
    StaticText2 = std::make_unique<fw::StaticText>(this);
    StaticText2->Name = "StaticText2";
    StaticText2->setBounds(95, 38, 258, 18);
    StaticText2->setText("Choisissez la langue :");
    StaticText2->setPage(PagePanel1.get(), 1);

    PagePanel2 = std::make_unique<fw::PagePanel>(this, 2);
    PagePanel2->Name = "PagePanel2";
    PagePanel2->setBounds(95, 65, 170, 20);
    PagePanel2->setPage(PagePanel1.get(), 1);

    PopupMenu2 = std::make_unique<fw::PopupMenu>(this);
    PopupMenu2->Name = "PopupMenu2";
    PopupMenu2->setBounds(95, 65, 170, 20);
    PopupMenu2->AddRow("Français");
    PopupMenu2->AddRow("English");
    PopupMenu2->setListIndex(0);
    PopupMenu2->setPage(PagePanel2.get(), 0);

    PopupMenu3 = std::make_unique<fw::PopupMenu>(this);
    PopupMenu3->Name = "PopupMenu3";
    PopupMenu3->setBounds(95, 65, 170, 20);
    PopupMenu3->AddRow("English");
    PopupMenu3->AddRow("Français");
    PopupMenu3->setListIndex(0);
    PopupMenu3->setPage(PagePanel2.get(), 1);

    StaticText5 = std::make_unique<fw::StaticText>(this);
    StaticText5->Name = "StaticText5";
    StaticText5->setBounds(20, 104, 333, 40);
    StaticText5->Multiline = true;
    StaticText5->style.Bold = true;
    StaticText5->style.TextSize = 11;
    StaticText5->style.TextAlign = 2;
    StaticText5->applyStyle();
    StaticText5->setText("Il est conseillé de relancer Lunavelt après cette opération.");
    StaticText5->setPage(PagePanel1.get(), 1);

    EditField1 = std::make_unique<fw::EditField>(this);
    parkHidden(*EditField1, "EditField1", 400, false);
    unixpath = std::make_unique<fw::EditField>(this);
    parkHidden(*unixpath, "unixpath", 490, true);
    LangLunavelt = std::make_unique<fw::EditField>(this);
    parkHidden(*LangLunavelt, "LangLunavelt", 580, true);

    TimerFolder = std::make_unique<fw::Timer>();
    TimerFolder->setMode(0);
    TimerFolder->setPeriod(500);

    // handlers, bound once the design values are in place
    ToolbarPREF1->Action = [this](fw::ToolItem* item) { ToolbarPREF1_Action(item); };
    CheckBox1->Action = [this] { CheckBox1_Action(); };
    PushButton1->Action = [this] { PushButton1_Action(); };
    StaticText4->Open = [this] { StaticText4_Open(); };
    PopupMenu2->Change = [this] { PopupMenu2_Change(); };
    PopupMenu3->Change = [this] { PopupMenu3_Change(); };
    EditField1->Open = [this] { EditField1_Open(); };
    EditField1->TextChange = [this] { EditField1_TextChange(); };
    TimerFolder->Action = [this] { TimerFolder_Action(); };
    unixpath->TextChange = [this] { unixpath_TextChange(); };
    LangLunavelt->TextChange = [this] { LangLunavelt_TextChange(); };
    AddMenuHandlers();
}

bool Prefs::english() const { return isEnglish(LangLunavelt->Text()); }

void Prefs::EditField1_Open()
{
    // the box is set before its handler could write anything back: the flag stays as stored
    EditField1->setText(mainwinState()->EditField1->Text());
}

void Prefs::EditField1_TextChange()
{
    const std::function<void()> action = std::move(CheckBox1->Action);
    CheckBox1->setValue(fw::textEquals(EditField1->Text(), "update"));
    CheckBox1->Action = action;
}

void Prefs::StaticText4_Open()
{
    StaticText4->setText(mainwinState()->CheminDownload->Text());
    StaticText4->setHelpTag(StaticText4->Text());
}

void Prefs::Event_Open()
{
    StaticText4_Open();
    LangLunavelt->setText(mainwinState()->checklangage->Text());
}

void Prefs::LangLunavelt_TextChange()
{
    if (english()) {
        Englishmultilingue();
        PagePanel2->setValue(1);
    } else {
        frenchmultilingue();
        PagePanel2->setValue(0);
    }
}

void Prefs::ToolbarPREF1_Action(fw::ToolItem* item)
{
    auto fade = std::make_shared<FadeTransition>(this);
    if (fw::textEquals(item->Name, "ToolItem1")) {
        PagePanel1->setValue(0);
        ToolbarPREF1->ToolItem1->setPushed(true);
        ToolbarPREF1->ToolItem2->setPushed(false);
        setTitle(english() ? "Preferences : General" : "Préférences : Générale");
    } else if (fw::textEquals(item->Name, "ToolItem2")) {
        PagePanel1->setValue(1);
        ToolbarPREF1->ToolItem2->setPushed(true);
        ToolbarPREF1->ToolItem1->setPushed(false);
        setTitle(english() ? "Preferences : Languages" : "Préférences : Langues");
    }
    fade->Perform(1.0);
}

void Prefs::CheckBox1_Action() { mainwinState()->EditField1->setText(CheckBox1->Value() ? "update" : "noupdate"); }

void Prefs::languageChosen(const fw::PopupMenu& popup)
{
    const String text = popup.Text();
    if (fw::textEquals(text, "Français")) {
        mainwinState()->checklangage->setText("French");
        mainwinState()->TransitionFR();
        PagePanel2->setValue(0);
    }
    if (fw::textEquals(text, "English")) {
        mainwinState()->checklangage->setText("English");
        mainwinState()->TransitionEN();
        PagePanel2->setValue(1);
    }
}

void Prefs::PopupMenu2_Change() { languageChosen(*PopupMenu2); }
void Prefs::PopupMenu3_Change() { languageChosen(*PopupMenu3); }

void Prefs::PushButton1_Action()
{
    const fw::WindowGuard guard(this);
    const fw::FolderItem f = downloadsfolder::choose(*this, english());
    if (!f.IsValid() || !guard.open())
        return;
    run(f);
}

void Prefs::run(const fw::FolderItem& f) { unixpath->setText(kit::UnixpathMBS(f)); }

void Prefs::unixpath_TextChange()
{
    mainwinState()->CheminDownload->setText(unixpath->Text());
    StaticText4->setText(unixpath->Text());
    StaticText4->setHelpTag(unixpath->Text());
    TimerFolder->setMode(1);
}

void Prefs::TimerFolder_Action() { downloadsfolder::create(unixpath->Text()); }

void Prefs::AddMenuHandlers()
{
    AddMenuHandler("FenêtreFermer", [this] { return _FenêtreFermer_Action(); });
}

bool Prefs::_FenêtreFermer_Action()
{
    Close();
    return false;
}

void Prefs::relabel(bool toEnglish)
{
    struct Row {
        std::function<void(const char*)> set;
        const char* french;
        const char* english;
    };
    const Row rows[] = {
        {[this](const char* t) { StaticText3->setText(t); },
         "Enregistrer les téléchargements dans :", "Keep donwloaded files in :"},
        {[this](const char* t) { CheckBox1->setCaption(t); }, "Vérifier les mises à jour au démarrage de Lunavelt",
         "Check for updates at launch"},
        {[this](const char* t) { ToolbarPREF1->ToolItem1->setCaption(t); }, "Générale", "General"},
        {[this](const char* t) { ToolbarPREF1->ToolItem2->setCaption(t); }, "Langues", "Languages"},
        {[this](const char* t) { PushButton1->setCaption(t); }, "Choisir", "Choose"},
        {[this](const char* t) { StaticText2->setText(t); }, "Choisir la langue :", "Choose language :"},
        {[this](const char* t) { StaticText5->setText(t); },
         "Il est conseillé de relancer Lunavelt après cette opération.",
         "It is advised to relaunch Lunavelt after this operation."},
    };
    for (const Row& r : rows)
        r.set(toEnglish ? r.english : r.french);
}

void Prefs::Englishmultilingue() { relabel(true); }

void Prefs::frenchmultilingue() { relabel(false); }

class Prefs* Prefs() { return fw::implicitInstance<class Prefs>(); }
