#include "catalogue/ShowScreen.h"

#include "catalogue/Mainwin.h"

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
    HTMLViewer1 = std::make_unique<fw::HTMLViewer>(this);
    HTMLViewer1->Name = "HTMLViewer1";
    HTMLViewer1->setBounds(0, 38, 570, 422);
    HTMLViewer1->LockRight = HTMLViewer1->LockBottom = true;
    HTMLViewer1->setFramesPictures();

    NameText = std::make_unique<fw::StaticText>(this);
    NameText->Name = "NameText";
    NameText->setBounds(325, 7, 232, 20);
    NameText->LockLeft = false;
    NameText->LockTop = false;
    NameText->LockRight = true;
    NameText->style.Bold = true;
    NameText->style.TextAlign = 3;
    NameText->applyStyle();
    NameText->setText("Unknown");

    Separator1 = std::make_unique<fw::Separator>(this);
    Separator1->Name = "Separator1";
    Separator1->setBounds(-10, 27, 590, 20);
    Separator1->LockRight = true;

    Separator2 = std::make_unique<fw::Separator>(this);
    Separator2->Name = "Separator2";
    Separator2->setBounds(-15, 458, 590, 4);
    Separator2->LockTop = false;
    Separator2->LockRight = Separator2->LockBottom = true;

    ProgressBar1 = std::make_unique<fw::ProgressBar>(this);
    ProgressBar1->Name = "ProgressBar1";
    ProgressBar1->setBounds(8, 9, 100, 20);
    ProgressBar1->LockLeft = ProgressBar1->LockTop = false;
    ProgressBar1->setMaximum(100);
    ProgressBar1->setValue(0);
    ProgressBar1->setVisible(false);

    LangLunavelt = std::make_unique<fw::EditField>(this);
    LangLunavelt->Name = "LangLunavelt";
    LangLunavelt->setBounds(240, 6, 80, 22);
    LangLunavelt->LockLeft = LangLunavelt->LockTop = false;
    LangLunavelt->setVisible(false);

    // the viewer takes the Edit menu's commands while it has the focus
    for (const char* item : {"EditCopy", "EditPaste", "EditSelectAll", "EditCut", "EditClear"}) {
        AddMenuHandler(item, [this, name = fw::String(item)] {
            return HTMLViewer1->hasFocus() && HTMLViewer1->editCommand(name);
        });
    }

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
    if (isEnglish(LangLunavelt->Text()))
        Englishmultilingue();
    else
        frenchmultilingue();
}

void ShowScreen::HTMLViewer1_DocumentBegin(const String&)
{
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
    // the viewer loads only http and https addresses; anything else leaves it as it was
    ShowScreen()->HTMLViewer1->LoadURL(url);
}
