/*
 * Builds and prints the technical sheet. It is a hidden, fixed-size document window whose labels
 * are laid out from the kSheet table and filled from Mainwin's fields when it opens. Print sends
 * it to the printer when Timer1 fires. printTechnicalSheet opens the sheet through its accessor,
 * then shows the loadprint wait window. After printing, Timer1_Action closes the wait window,
 * whose Event_Close closes the sheet in turn. An edit field placed beyond the window's width
 * carries the interface language and switches the captions between English and French.
 */
#include "catalogue/printwind.h"

#include "catalogue/Mainwin.h"
#include "catalogue/loadprint.h"
#include "components/Design.h"
#include "framework/Lifetimes.h"
#include "framework/Printing.h"

#include <typeinfo>

namespace {

// Ties one label's design to the printwind member that receives it, so _CreateControls0 can build
// every label in one loop.
struct SheetLabel {
    std::unique_ptr<fw::StaticText> printwind::*member;
    design::Label design;
};

// A row of dots that StaticText9, StaticText10 and StaticText11 draw as rules across the full
// sheet width.
const char* const kDots = "...................................................................................."
                          "...................................................................................."
                          "....................................................";

// The sheet as it lies on the page, in creation order.
const SheetLabel kSheet[] = {
    {&printwind::StaticText1,
     {.name = "StaticText1", .at = {12, 7, 307, 28}, .text = "Fiche technique Lunavelt :", .size = 15, .bold = true}},
    {&printwind::StaticText2, {.name = "StaticText2", .at = {219, 12, 265, 20}, .text = "..."}},
    {&printwind::StaticText3,
     {.name = "StaticText3", .at = {12, 542, 103, 20}, .text = "Compatibilité :", .size = 11, .bold = true}},
    {&printwind::OSText,
     {.name = "OSText", .at = {104, 545, 181, 18}, .text = "Aucune", .size = 11, .multiline = true}},
    {&printwind::StaticText4,
     {.name = "StaticText4", .at = {293, 542, 88, 20}, .text = "Architecture :", .size = 11, .bold = true}},
    {&printwind::BinarText, {.name = "BinarText", .at = {378, 542, 149, 20}, .text = "Aucune", .size = 11}},
    {&printwind::MarkText, {.name = "MarkText", .at = {213, 563, 23, 20}, .text = "0/5", .size = 11}},
    {&printwind::StaticText7,
     {.name = "StaticText7", .at = {251, 563, 68, 20}, .text = "Catégorie :", .size = 11, .bold = true}},
    {&printwind::CatText, {.name = "CatText", .at = {320, 563, 117, 20}, .text = "Aucune", .size = 11}},
    {&printwind::test, {.name = "test", .at = {115, 563, 100, 20}, .text = "...", .size = 11}},
    {&printwind::StaticText5,
     {.name = "StaticText5", .at = {174, 563, 41, 20}, .text = "Note :", .size = 11, .bold = true}},
    {&printwind::StaticText8,
     {.name = "StaticText8", .at = {12, 563, 103, 20}, .text = "Poids du fichier :", .size = 11, .bold = true}},
    {&printwind::RemarqueText11,
     {.name = "RemarqueText11", .at = {12, 55, 100, 20}, .text = "Description : ", .size = 13, .bold = true}},
    {&printwind::FrDescText,
     {.name = "FrDescText", .at = {14, 77, 532, 447}, .text = "Aucune", .size = 11, .multiline = true}},
    {&printwind::RemarqueText,
     {.name = "RemarqueText", .at = {12, 615, 534, 49}, .text = "Aucune", .size = 11, .multiline = true}},
    {&printwind::RemarqueText1,
     {.name = "RemarqueText1", .at = {12, 595, 100, 20}, .text = "Remarque(s) :", .size = 11, .bold = true}},
    {&printwind::StaticText9,
     {.name = "StaticText9", .at = {0, 38, 558, 10}, .text = kDots, .font = "Geneva", .size = 9}},
    {&printwind::StaticText10,
     {.name = "StaticText10", .at = {0, 529, 558, 10}, .text = kDots, .font = "Geneva", .size = 9}},
    {&printwind::StaticText11,
     {.name = "StaticText11", .at = {0, 584, 558, 10}, .text = kDots, .font = "Geneva", .size = 9}},
    {&printwind::CatText1,
     {.name = "CatText1", .at = {0, 762, 558, 20}, .text = "Tallowmarch Lunavelt", .size = 11, .align = 2}},
};

// Looks up a live window of type T and gives null when there is none, instead of calling the
// accessor, which would create one.
template <class T> T* liveOnly() { return static_cast<T*>(fw::Window::liveInstance(typeid(T))); }

} // namespace

void printwind::Layout()
{
    // 558 by 790 holds the kSheet layout: the rules span x 0 to 558, and the footer at y 762 with
    // height 20 ends at 782.
    setSize(558, 790);
    FrameKind = Document;
    setTitle("");
    Resizable = false;
    setVisible(false);
}

void printwind::CreateControls() { _CreateControls0(); }

void printwind::_CreateControls0()
{
    // Every member named in kSheet is created here, so both test and StaticText5 exist before
    // StaticText5 is moved inside test.
    for (const SheetLabel& row : kSheet)
        design::label(this->*row.member, this, row.design);
    // the rating's caption lies inside the right end of the file size label
    StaticText5->setParentControl(test.get());

    Timer1 = std::make_unique<fw::Timer>();
    Timer1->setPeriod(2000);
    Timer1->setMode(1);

    // Its x of 777 lies beyond the 558-wide window, so the field stays off the sheet while it
    // carries the language text.
    design::field(LangLunavelt, this, {.name = "LangLunavelt", .at = {777, 289, 80, 22}});

    Timer1->Action = [this] { Timer1_Action(); };
    LangLunavelt->TextChange = [this] { LangLunavelt_TextChange(); };
}

void printwind::Event_Open()
{
    // Copies what Mainwin currently shows, so Mainwin must already hold the entry to print.
    // StaticText2 joins name and version with a space: name X and version 2 give X 2.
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
    // Re-hides the sheet and gives Timer1 the same mode it got at creation, once the sheet is
    // filled.
    setVisible(false);
    Timer1->setMode(1);
}

void printwind::Timer1_Action()
{
    // Print runs modal dialogs during which the sheet may be closed; the guard tells afterwards
    // whether this window still exists.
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
    // The guard is asked again after each dialog returns, so a sheet closed while a dialog was up
    // is not drawn. A false page setup or a null graphics ends here with nothing printed.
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

// Replaces only the captions; values copied from Mainwin, such as CatText, stay as they are.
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
    // The wait window stays up until Timer1_Action closes it. The sheet is hidden again after it,
    // so only the wait window is seen.
    loadprint()->Show();
    printwind()->setVisible(false);
}
