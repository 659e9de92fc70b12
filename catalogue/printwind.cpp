#include "catalogue/printwind.h"

#include "catalogue/Mainwin.h"
#include "catalogue/loadprint.h"
#include "framework/Lifetimes.h"
#include "framework/Printing.h"

#include <typeinfo>

namespace {

struct LabelDesign {
    std::unique_ptr<fw::StaticText> printwind::*member;
    const char* name;
    int left, top, width, height;
    const char* font;
    double size; // 0 = the font's default size
    bool bold;
    bool multiline;
    int align;
    const char* text;
};

const char* const kDots = "...................................................................................."
                          "...................................................................................."
                          "....................................................";

// The sheet as it lies on the page, in creation order.
const LabelDesign kSheet[] = {
    {&printwind::StaticText1, "StaticText1", 12, 7, 307, 28, "System", 15, true, false, 0,
     "Fiche technique Lunavelt :"},
    {&printwind::StaticText2, "StaticText2", 219, 12, 265, 20, "System", 0, false, false, 0, "..."},
    {&printwind::StaticText3, "StaticText3", 12, 542, 103, 20, "System", 11, true, false, 0, "Compatibilité :"},
    {&printwind::OSText, "OSText", 104, 545, 181, 18, "System", 11, false, true, 0, "Aucune"},
    {&printwind::StaticText4, "StaticText4", 293, 542, 88, 20, "System", 11, true, false, 0, "Architecture :"},
    {&printwind::BinarText, "BinarText", 378, 542, 149, 20, "System", 11, false, false, 0, "Aucune"},
    {&printwind::MarkText, "MarkText", 213, 563, 23, 20, "System", 11, false, false, 0, "0/5"},
    {&printwind::StaticText7, "StaticText7", 251, 563, 68, 20, "System", 11, true, false, 0, "Catégorie :"},
    {&printwind::CatText, "CatText", 320, 563, 117, 20, "System", 11, false, false, 0, "Aucune"},
    {&printwind::test, "test", 115, 563, 100, 20, "System", 11, false, false, 0, "..."},
    {&printwind::StaticText5, "StaticText5", 174, 563, 41, 20, "System", 11, true, false, 0, "Note :"},
    {&printwind::StaticText8, "StaticText8", 12, 563, 103, 20, "System", 11, true, false, 0, "Poids du fichier :"},
    {&printwind::RemarqueText11, "RemarqueText11", 12, 55, 100, 20, "System", 13, true, false, 0, "Description : "},
    {&printwind::FrDescText, "FrDescText", 14, 77, 532, 447, "System", 11, false, true, 0, "Aucune"},
    {&printwind::RemarqueText, "RemarqueText", 12, 615, 534, 49, "System", 11, false, true, 0, "Aucune"},
    {&printwind::RemarqueText1, "RemarqueText1", 12, 595, 100, 20, "System", 11, true, false, 0, "Remarque(s) :"},
    {&printwind::StaticText9, "StaticText9", 0, 38, 558, 10, "Geneva", 9, false, false, 0, kDots},
    {&printwind::StaticText10, "StaticText10", 0, 529, 558, 10, "Geneva", 9, false, false, 0, kDots},
    {&printwind::StaticText11, "StaticText11", 0, 584, 558, 10, "Geneva", 9, false, false, 0, kDots},
    {&printwind::CatText1, "CatText1", 0, 762, 558, 20, "System", 11, false, false, 2, "Tallowmarch Lunavelt"},
};

template <class T> T* liveOnly() { return static_cast<T*>(fw::Window::liveInstance(typeid(T))); }

} // namespace

void printwind::Layout()
{
    setSize(558, 790);
    FrameKind = Document;
    setTitle("");
    Resizable = false;
    setVisible(false);
}

void printwind::CreateControls() { _CreateControls0(); }

void printwind::_CreateControls0()
{
    for (const LabelDesign& d : kSheet) {
        auto& slot = this->*d.member;
        slot = std::make_unique<fw::StaticText>(this);
        slot->Name = d.name;
        slot->setBounds(d.left, d.top, d.width, d.height);
        slot->style.TextFont = d.font;
        slot->style.TextSize = d.size;
        slot->style.Bold = d.bold;
        slot->style.TextAlign = d.align;
        slot->Multiline = d.multiline;
        slot->applyStyle();
        slot->setText(d.text);
    }
    // the rating's caption lies inside the right end of the file size label
    StaticText5->setParentControl(test.get());

    Timer1 = std::make_unique<fw::Timer>();
    Timer1->setPeriod(2000);
    Timer1->setMode(1);

    LangLunavelt = std::make_unique<fw::EditField>(this);
    LangLunavelt->Name = "LangLunavelt";
    LangLunavelt->setBounds(777, 289, 80, 22);

    Timer1->Action = [this] { Timer1_Action(); };
    LangLunavelt->TextChange = [this] { LangLunavelt_TextChange(); };
}

void printwind::Event_Open()
{
    class Mainwin* m = Mainwin();
    LangLunavelt->setText(m->checklangage->Text());
    StaticText2->setText(m->NameText->Text() + " " + m->VersionText->Text());
    OSText->setText(m->OSText->Text());
    BinarText->setText(m->BinarText->Text());
    test->setText(m->test->Text());
    MarkText->setText(m->MarkText->Text());
    // the catalogue's own (French) category name, whatever the interface language
    CatText->setText(m->CatText->Text());
    FrDescText->setText(m->FrDescText->Text());
    RemarqueText->setText(m->RemarqueText->Text());
    setVisible(false);
    Timer1->setMode(1);
}

void printwind::Timer1_Action()
{
    const fw::WindowGuard guard(this);
    Print();
    // closed meanwhile, it still takes the wait window with it
    if (!guard.exists())
        return;
    // the wait window takes the sheet with it as it closes
    if (class loadprint* wait = liveOnly<class loadprint>())
        wait->Close();
    else
        Close();
}

void printwind::Print()
{
    const fw::WindowGuard guard(this);
    fw::PrinterSetup setup;
    if (!setup.PageSetupDialog() || !guard.open())
        return;
    std::unique_ptr<fw::PrintGraphics> g = fw::OpenPrinterDialog(setup);
    if (!g || !guard.open())
        return;
    DrawInto(*g, 0, 0);
    // letting go of the graphics sends the page
}

void printwind::LangLunavelt_TextChange()
{
    if (isEnglish(LangLunavelt->Text()))
        Englishmultilingue();
    else
        frenchmultilingue();
}

void printwind::Englishmultilingue()
{
    StaticText1->setText("Lunavelt's technical sheet :");
    RemarqueText11->setText("Description :");
    StaticText3->setText("Compatibility :");
    StaticText4->setText("Platform : ");
    StaticText8->setText("File size :");
    StaticText5->setText("Note :");
    StaticText7->setText("Categorie :");
    RemarqueText1->setText("Notice(s) :");
}

void printwind::frenchmultilingue()
{
    StaticText1->setText("Fiche Technique Lunavelt :");
    RemarqueText11->setText("Description :");
    StaticText3->setText("Compatibilité :");
    StaticText4->setText("Architecture :");
    StaticText8->setText("Poids du fichier :");
    StaticText5->setText("Note :");
    StaticText7->setText("Catégorie :");
    RemarqueText1->setText("Remarque(s) :");
}

class printwind* printwind() { return fw::implicitInstance<class printwind>(); }

void printTechnicalSheet()
{
    // the accessor opens the sheet filled and hidden; showing it would only flash it on screen
    printwind();
    loadprint()->Show();
    printwind()->setVisible(false);
}
