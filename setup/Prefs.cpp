/*
 * Shows a two-page preferences window whose toolbar flips PagePanel1 between a General page
 * (downloads folder, update check at launch) and a Languages page. No setting is kept here. Each
 * handler writes straight into fields of mainwinState(). Three fields placed outside the window
 * carry state the other way: EditField1 holds the update flag, unixpath the picked folder path and
 * LangLunavelt the language. LangLunavelt's text drives both relabel and which language popup
 * shows, so Event_Open, which fills it from the main window, sets the window's language. A folder
 * choice flows from the chooser through run and unixpath_TextChange to TimerFolder.
 */
#include "setup/Prefs.h"

#include "components/Design.h"
#include "components/FadeTransition.h"
#include "framework/Lifetimes.h"
#include "setup/DownloadsFolderChoice.h"
#include "shell/MainwinState.h"

#include "kit/Kit.h"

void Prefs::Layout()
{
    // The 373 width matches PagePanel1's frame, so EditField1, unixpath and LangLunavelt, placed
    // from x 400 onward, fall past the right edge.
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

    design::panel(PagePanel1, this, {.name = "PagePanel1", .at = {0, 0, 373, 176}, .pages = 2});
    // Each Page holds PagePanel1's pointer, so the panel has to be built before any control placed
    // on one of its pages.
    const design::Page general = {PagePanel1.get(), 0};
    const design::Page languages = {PagePanel1.get(), 1};

    design::label(StaticText3, this,
                  {.name = "StaticText3",
                   .at = {20, 16, 333, 18},
                   .text = "Enregistrer les téléchargements dans :",
                   .page = general});
    design::button(PushButton1, this,
                   {.name = "PushButton1", .at = {20, 40, 90, 24}, .caption = "Choisir", .size = 11, .page = general});
    design::label(
        StaticText4, this,
        {.name = "StaticText4", .at = {118, 44, 235, 18}, .text = "Chemin du dossier", .size = 11, .page = general});
    design::control(Separator1, this, {.name = "Separator1", .at = {20, 78, 333, 4}, .page = general});
    design::checkBox(CheckBox1, this,
                     {.name = "CheckBox1",
                      .at = {20, 94, 340, 20},
                      .caption = "Vérifier les mises à jour au démarrage de Lunavelt",
                      .value = true,
                      .page = general});

    design::label(
        StaticText2, this,
        {.name = "StaticText2", .at = {95, 38, 258, 18}, .text = "Choisissez la langue :", .page = languages});
    // PagePanel2 stacks the two popups in one frame, one per page, so only one shows at a time.
    // The page is chosen so that the visible popup lists the current language first: page 0 for
    // French, page 1 for English.
    design::panel(PagePanel2, this, {.name = "PagePanel2", .at = {95, 65, 170, 20}, .pages = 2, .page = languages});
    design::popup(PopupMenu2, this,
                  {.name = "PopupMenu2",
                   .at = {95, 65, 170, 20},
                   .rows = {"Français", "English"},
                   .page = {PagePanel2.get(), 0}});
    design::popup(PopupMenu3, this,
                  {.name = "PopupMenu3",
                   .at = {95, 65, 170, 20},
                   .rows = {"English", "Français"},
                   .page = {PagePanel2.get(), 1}});
    design::label(StaticText5, this,
                  {.name = "StaticText5",
                   .at = {20, 104, 333, 40},
                   .text = "Il est conseillé de relancer Lunavelt après cette opération.",
                   .size = 11,
                   .bold = true,
                   .align = 2,
                   .multiline = true,
                   .page = languages});

    // hidden state lies outside the window, where the user neither sees nor reaches it
    design::field(EditField1, this, {.name = "EditField1", .at = {400, 200, 80, 22}, .visible = false});
    design::field(unixpath, this, {.name = "unixpath", .at = {490, 200, 80, 22}});
    design::field(LangLunavelt, this, {.name = "LangLunavelt", .at = {580, 200, 80, 22}});

    // TimerFolder starts in mode 0 with period 500. unixpath_TextChange switches it to mode 1, and
    // its Action is what creates the folder.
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

// Reads the window's own LangLunavelt field, not the main window, so titles and chooser language
// follow what Event_Open last copied in.
bool Prefs::english() const { return isEnglish(LangLunavelt->Text()); }

void Prefs::EditField1_Open()
{
    // the box is set before its handler could write anything back: the flag stays as stored
    EditField1->setText(mainwinState()->EditField1->Text());
}

// EditField1 mirrors the main window's flag, and CheckBox1_Action would write that flag back. The
// handler is therefore moved out around setValue and put back afterwards.
void Prefs::EditField1_TextChange()
{
    const std::function<void()> action = std::move(CheckBox1->Action);
    // Only text equal to "update" checks the box; "noupdate" or anything else unchecks it.
    CheckBox1->setValue(fw::textEquals(EditField1->Text(), "update"));
    CheckBox1->Action = action;
}

void Prefs::StaticText4_Open()
{
    // The help tag repeats the whole path, so a path cut off by the 235-wide label can still be
    // read.
    StaticText4->setText(mainwinState()->CheminDownload->Text());
    StaticText4->setHelpTag(StaticText4->Text());
}

void Prefs::Event_Open()
{
    // StaticText4 is filled here as well as by its own Open handler. Setting LangLunavelt last
    // relabels the window through LangLunavelt_TextChange.
    StaticText4_Open();
    LangLunavelt->setText(mainwinState()->checklangage->Text());
}

void Prefs::LangLunavelt_TextChange()
{
    // For example, when the main window's checklangage reads "English", the labels turn English
    // and PagePanel2 shows page 1, where PopupMenu3 lists English first.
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
    // The FadeTransition is created before the page and title change, and Perform(1.0) is called
    // after them. An item named neither ToolItem1 nor ToolItem2 changes nothing but still gets the
    // fade.
    auto fade = std::make_shared<FadeTransition>(this);
    if (fw::textEquals(item->Name, "ToolItem1")) {
        PagePanel1->setValue(0);
        // Pushed states are set in pairs, so only the item for the shown page appears pushed.
        ToolbarPREF1->ToolItem1->setPushed(true);
        ToolbarPREF1->ToolItem2->setPushed(false);
        // This replaces the single blank title set in Layout. The language comes from
        // LangLunavelt.
        setTitle(english() ? "Preferences : General" : "Préférences : Générale");
    } else if (fw::textEquals(item->Name, "ToolItem2")) {
        PagePanel1->setValue(1);
        ToolbarPREF1->ToolItem2->setPushed(true);
        ToolbarPREF1->ToolItem1->setPushed(false);
        setTitle(english() ? "Preferences : Languages" : "Préférences : Langues");
    }
    fade->Perform(1.0);
}

// Writes the flag that EditField1_Open later copies back into this window.
void Prefs::CheckBox1_Action() { mainwinState()->EditField1->setText(CheckBox1->Value() ? "update" : "noupdate"); }

// The two tests are independent, and text matching neither row changes nothing. After a choice,
// PagePanel2 shows the popup whose first row is the chosen language, and the main window runs its
// matching transition.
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
    // The guard is taken before the modal chooser because the window can be closed while it runs.
    // A cancelled chooser gives an invalid item, and either case leaves every setting unchanged.
    const fw::WindowGuard guard(this);
    const fw::FolderItem f = downloadsfolder::choose(*this, english());
    if (!f.IsValid() || !guard.open())
        return;
    run(f);
}

// Setting unixpath fires unixpath_TextChange, which decides whether the path is kept.
void Prefs::run(const fw::FolderItem& f) { unixpath->setText(kit::UnixpathMBS(f)); }

void Prefs::unixpath_TextChange()
{
    // the field takes text from outside the chooser too (an accessibility client): a path the
    // settings would keep cut never becomes the downloads folder
    if (!downloadsfolder::keepable(unixpath->Text(), english()))
        return;
    // The main window's field is written before the label, and TimerFolder is switched on last, so
    // the folder is created only for a path that passed keepable.
    mainwinState()->CheminDownload->setText(unixpath->Text());
    StaticText4->setText(unixpath->Text());
    StaticText4->setHelpTag(unixpath->Text());
    TimerFolder->setMode(1);
}

// Creates the folder named by unixpath's current text at the time the timer acts.
void Prefs::TimerFolder_Action() { downloadsfolder::create(unixpath->Text()); }

void Prefs::AddMenuHandlers()
{
    AddMenuHandler("FenêtreFermer", [this] { return _FenêtreFermer_Action(); });
}

// Bound to the "FenêtreFermer" menu entry by AddMenuHandlers; it only closes this window.
bool Prefs::_FenêtreFermer_Action()
{
    Close();
    return false;
}

void Prefs::relabel(bool toEnglish)
{
    // Each row pairs a setter with its French and English text, so one loop relabels every
    // control.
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

// The function named Prefs hides the class name, so the return type needs the class keyword.
class Prefs* Prefs() { return fw::implicitInstance<class Prefs>(); }
