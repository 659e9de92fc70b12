/*
 * Builds and drives the screenshot window. Layout sets the frame, and _CreateControls0 places a
 * web viewer under a heading row and wires the controls' events to the handlers below.
 * showScreenshot shows the instance that ShowScreen() returns and loads an address into its
 * viewer. While a page loads, the viewer's begin, progress and complete events show, advance and
 * hide the progress bar. On open, the window copies the main window's name and language texts, and
 * the hidden language field's change sets the title in English or French.
 */
#include "catalogue/ShowScreen.h"

#include "catalogue/Mainwin.h"
#include "components/Design.h"
#include "shell/ServerSettings.h"

void ShowScreen::Layout()
{
    Resizable = true;
    setSize(570, 476);
    FrameKind = Document;
    Placement = 2;
    setTitle("Capture");
    CloseButton = true;
    MinimizeButton = true;
}

void ShowScreen::CreateControls() { _CreateControls0(); }

void ShowScreen::_CreateControls0()
{
    // The viewer takes the full width under the 38-pixel heading row and is locked right and
    // bottom.
    design::control(HTMLViewer1, this, {.name = "HTMLViewer1", .at = {0, 38, 570, 422}});
    HTMLViewer1->LockRight = HTMLViewer1->LockBottom = true;
    HTMLViewer1->setFramesPictures();

    // The heading is unlocked left and top and locked right, so its position follows the right
    // edge rather than the left.
    design::label(NameText, this,
                  {.name = "NameText", .at = {325, 7, 232, 20}, .text = "Unknown", .bold = true, .align = 3});
    NameText->LockLeft = false;
    NameText->LockTop = false;
    NameText->LockRight = true;

    design::control(Separator1, this, {.name = "Separator1", .at = {-10, 27, 590, 20}});
    Separator1->LockRight = true;

    design::control(Separator2, this, {.name = "Separator2", .at = {-15, 458, 590, 4}});
    Separator2->LockTop = false;
    Separator2->LockRight = Separator2->LockBottom = true;

    // Hidden until a page begins to load; the document events alone show and hide it.
    design::control(ProgressBar1, this, {.name = "ProgressBar1", .at = {8, 9, 100, 20}, .visible = false});
    ProgressBar1->LockLeft = ProgressBar1->LockTop = false;
    ProgressBar1->setMaximum(100);
    ProgressBar1->setValue(0);

    // Hidden: it holds the language text only so that its TextChange handler retitles the window.
    design::field(LangLunavelt, this, {.name = "LangLunavelt", .at = {240, 6, 80, 22}, .visible = false});
    LangLunavelt->LockLeft = LangLunavelt->LockTop = false;

    // the viewer takes the Edit menu's commands while it has the focus
    for (const char* item : {"EditCopy", "EditPaste", "EditSelectAll", "EditCut", "EditClear"}) {
        // Each handler keeps its own copy of the command name. It returns true only when the
        // viewer has focus and editCommand accepts the command.
        AddMenuHandler(item, [this, name = fw::String(item)] {
            return HTMLViewer1->hasFocus() && HTMLViewer1->editCommand(name);
        });
    }

    // Events are bound after all controls exist, so no handler can reach a control that is still
    // null.
    NameText->Open = [this] { NameText_Open(); };
    LangLunavelt->TextChange = [this] { LangLunavelt_TextChange(); };
    HTMLViewer1->DocumentBegin = [this](const String& url) { HTMLViewer1_DocumentBegin(url); };
    HTMLViewer1->DocumentProgressChanged = [this](const String& url, int32_t p) {
        HTMLViewer1_DocumentProgressChanged(url, p);
    };
    HTMLViewer1->DocumentComplete = [this](const String& url) { HTMLViewer1_DocumentComplete(url); };
    AddMenuHandlers();
}

void ShowScreen::NameText_Open() { NameText->setText(Mainwin()->NameText->Text()); }

void ShowScreen::LangLunavelt_TextChange()
{
    // Any text isEnglish does not accept gives the French title.
    if (isEnglish(LangLunavelt->Text()))
        Englishmultilingue();
    else
        frenchmultilingue();
}

void ShowScreen::HTMLViewer1_DocumentBegin(const String&)
{
    // The bar is reset before it is shown, so it never shows a value left over from an earlier
    // page.
    ProgressBar1->setValue(0);
    ProgressBar1->setVisible(true);
}

void ShowScreen::HTMLViewer1_DocumentProgressChanged(const String&, int32_t percent)
{
    // an unknown percentage draws the bar as indeterminate
    ProgressBar1->setMaximum(percent == -1 ? 0 : 100);
    ProgressBar1->setValue(percent);
}

void ShowScreen::HTMLViewer1_DocumentComplete(const String&) { ProgressBar1->setVisible(false); }

void ShowScreen::AddMenuHandlers()
{
    AddMenuHandler("FenêtreFermer", [this] { return _FenêtreFermer_Action(); });
}

// Setting the hidden field's text is what fires LangLunavelt_TextChange, which sets the title for
// the language.
void ShowScreen::Event_Open() { LangLunavelt->setText(Mainwin()->checklangage->Text()); }

bool ShowScreen::_FenêtreFermer_Action()
{
    Close();
    return false;
}

void ShowScreen::Englishmultilingue() { setTitle("Screenshot"); }

void ShowScreen::frenchmultilingue() { setTitle("Capture d'écran"); }

class ShowScreen* ShowScreen() { return fw::implicitInstance<class ShowScreen>(); }

void showScreenshot(const fw::String& url)
{
    ShowScreen()->Show();
    // the viewer loads only http and https addresses; anything else leaves it as it was. A
    // catalogue from a public server is public content: what it names may not reach this
    // machine or its network
    ShowScreen()->HTMLViewer1->LoadURL(url, ServerSettings::webServerIsPublic());
}
