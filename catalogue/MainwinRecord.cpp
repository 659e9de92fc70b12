// The shown record and the welcome panel.

#include "catalogue/Mainwin.h"
#include "catalogue/MainwinShared.h"

#include "components/FadeTransition.h"
#include "framework/System.h"
#include "shell/Pictures.h"
#include "shell/ServerSettings.h"

#include <initializer_list>

using namespace mainwin;
using String = fw::String;

namespace {

struct StarRow {
    const char* mark;
    fw::PicturePtr (*mask)();
    fw::PicturePtr (*stars)();
};

const StarRow kStars[] = {
    {"1/5", star1Mask, Star1}, {"2/5", Star2Mask, Star2}, {"3/5", Star3Mask, Star3},
    {"4/5", Star4Mask, Star4}, {"5/5", Star5Mask, Star5},
};

// Gives a canvas its picture with the mask drawn in; the picture is shared, so every user sees the mask.
void maskedBackdrop(fw::Canvas& c, const fw::PicturePtr& pic, const fw::PicturePtr& mask)
{
    if (!pic)
        return;
    if (mask)
        pic->Mask()->graphics().DrawPicture(mask, 0, 0);
    c.setBackdrop(pic);
}

} // namespace

void Mainwin::bindRecordHandlers()
{
    ListBox1->Change = [this] { ListBox1_Change(); };
    ListBoxFav->Change = [this] { ListBoxFav_Change(); };
    ListBox1->MouseDown = [this](int x, int y) { return ListBox1_MouseDown(x, y); };
    EnBox->Action = [this] { EnBox_Action(); };
    FrBox->Action = [this] { FrBox_Action(); };
    AllBox->Action = [this] { AllBox_Action(); };
    ItBox->Action = [this] { ItBox_Action(); };
    HTMLViewer1->DocumentBegin = [this](const String& url) { HTMLViewer1_DocumentBegin(url); };
    HTMLViewer1->DocumentComplete = [this](const String& url) { HTMLViewer1_DocumentComplete(url); };
    Canvas5->Open = [this] { Canvas5_Open(); };
    Canvas6->Open = [this] { Canvas6_Open(); };
    lang_en->Open = [this] { lang_en_Open(); };
    Lang_fr->Open = [this] { Lang_fr_Open(); };
    Lang_All->Open = [this] { Lang_All_Open(); };
    Lang_it->Open = [this] { Lang_it_Open(); };
}

void Mainwin::ListBox1_Change()
{
    if (showSelectedRecord(*ListBox1))
        Toolbar11->ToolItem3->setEnabled(true);
}

void Mainwin::ListBoxFav_Change()
{
    if (showSelectedRecord(*ListBoxFav))
        PushButton1->setEnabled(true);
}

bool Mainwin::showSelectedRecord(fw::ListBox& list)
{
    if (list.ListIndex() < 0) {
        ListBox1->Refresh();
        return false;
    }
    const String name = list.Cell(list.ListIndex(), 0);
    int found = -1;
    for (std::size_t i = 0; i < Names.size(); ++i) {
        if (fw::textEquals(name, Names[i])) {
            found = static_cast<int>(i);
            break;
        }
    }
    if (found < 0) {
        // a favourite whose record left the catalogue: show an empty record, not the last one
        showNoRecord();
        return true;
    }
    const std::size_t k = static_cast<std::size_t>(found);

    const String language = checklangage->Text();
    if (isEnglish(language)) {
        FrDescText->setText(EnglishDesc[k]);
        EnglishMultilingue();
    }
    if (fw::textEquals(language, "French")) {
        FrDescText->setText(FrenchDesc[k]);
        FrenchMultilingue();
    }
    NameText->setText(Names[k]);
    CatText->setText(Cat[k]);
    BinarText->setText(Binar[k]);
    DownLinkText = DownLink[k];
    IconText = Icon[k];
    loadIcon();
    AllBox->setValue(LangAll[k]);
    EnBox->setValue(LangEn[k]);
    FrBox->setValue(LangFr[k]);
    ItBox->setValue(LangIt[k]);
    MarkText->setText(fw::Str(Mark[k]) + "/5");
    showStars();
    OSText->setText(OS[k]);
    RemarqueText->setText(Remarque[k]);
    ScreenText = ScreenLink[k];
    const bool screenshot = !fw::textEquals(ScreenText, "Aucun");
    // the buttons' own Enable/Disable also redraw them in the matching look
    for (PlasticButtonClass* b : {ShowCaptureBTN1.get(), ShowCaptureBTN2.get()})
        screenshot ? b->Enable() : b->Disable();
    Canvas11->setVisible(fw::textEquals(RemarqueText->Text(), "En partenariat avec Pim-Tessaro."));
    RenduVisible();
    showRecordCommands(true);
    SizeText = Size[k];
    VersionText->setText(Version[k]);
    WebLinkText = WebLink[k];
    test->setText(SizeText);
    return true;
}

void Mainwin::showNoRecord()
{
    const String language = checklangage->Text();
    if (isEnglish(language))
        EnglishMultilingue();
    if (fw::textEquals(language, "French"))
        FrenchMultilingue();
    FrDescText->setText("Aucune");
    NameText->setText("Aucun");
    CatText->setText("");
    // the category label keeps unknown categories in English: set it outright
    CatText2->setText("Aucune");
    BinarText->setText("Aucune");
    DownLinkText = "";
    IconText = "";
    loadIcon();
    AllBox->setValue(false);
    EnBox->setValue(false);
    FrBox->setValue(false);
    ItBox->setValue(false);
    MarkText->setText("0/5");
    showStars();
    OSText->setText("Aucune");
    RemarqueText->setText("Aucune");
    ScreenText = "";
    ShowCaptureBTN1->Disable();
    ShowCaptureBTN2->Disable();
    Canvas11->setVisible(false);
    RenduVisible();
    showRecordCommands(false);
    SizeText = "";
    VersionText->setText("Aucun");
    WebLinkText = "";
    test->setText("...");
}

void Mainwin::loadIcon()
{
    if (fw::isWebAddress(IconText)) {
        // a catalogue from a public server is public content: what it names may not reach this
        // machine or its network
        HTMLViewer1->LoadURL(IconText, ServerSettings::webServerIsPublic());
        return;
    }
    // an address that is not fetched must not leave the previous record's icon in view
    HTMLViewer1->LoadPage("");
    ProgressWheel1->setVisible(false);
}

void Mainwin::showStars()
{
    for (const StarRow& row : kStars) {
        if (fw::textEquals(MarkText->Text(), row.mark)) {
            // a picture that cannot be read draws nothing
            const fw::PicturePtr stars = row.stars();
            StarSoft->setVisible(false);
            if (stars) {
                if (const fw::PicturePtr mask = row.mask())
                    stars->Mask()->graphics().DrawPicture(mask, 0, 0);
            }
            StarSoft->setBackdrop(stars);
            StarSoft->setVisible(true);
            return;
        }
    }
    // no rating to draw: the previous record's stars must not stay
    StarSoft->setBackdrop(nullptr);
}

bool Mainwin::ListBox1_MouseDown(int32_t, int32_t)
{
    DownloadBTN1->Refresh();
    DownloadBTN2->Refresh();
    return false;
}

void Mainwin::EnBox_Action() { lang_en->setVisible(EnBox->Value()); }
void Mainwin::FrBox_Action() { Lang_fr->setVisible(FrBox->Value()); }
void Mainwin::AllBox_Action() { Lang_All->setVisible(AllBox->Value()); }
void Mainwin::ItBox_Action() { Lang_it->setVisible(ItBox->Value()); }

void Mainwin::HTMLViewer1_DocumentBegin(const String&) { ProgressWheel1->setVisible(true); }
void Mainwin::HTMLViewer1_DocumentComplete(const String&) { ProgressWheel1->setVisible(false); }

void Mainwin::Canvas5_Open() { maskedBackdrop(*Canvas5, OSCompatibility(), OSCompatibilityMask()); }
void Mainwin::Canvas6_Open() { maskedBackdrop(*Canvas6, iconearchitMask(), iconearchitBlanc()); }
void Mainwin::lang_en_Open() { maskedBackdrop(*lang_en, En(), FlagMask()); }
void Mainwin::Lang_fr_Open() { maskedBackdrop(*Lang_fr, Fr(), FlagMask()); }
void Mainwin::Lang_All_Open() { maskedBackdrop(*Lang_All, All(), FlagMask()); }
void Mainwin::Lang_it_Open() { maskedBackdrop(*Lang_it, It(), FlagMask()); }

void Mainwin::showRecordCommands(bool shown)
{
    // the record's commands are offered only with a record: without one the download would
    // fetch nothing and the site button open no address, as before the first record
    for (fw::Control* c :
         std::initializer_list<fw::Control*>{ShowWebsiteBTN2.get(), ShowCaptureBTN2.get(), DownloadBTN2.get(),
                                             ShowWebsiteBTN1.get(), ShowCaptureBTN1.get(), DownloadBTN1.get()})
        c->setVisible(shown);
}

bool Mainwin::Canvas10_MouseDown(int32_t x, int32_t y)
{
    // the window changes under a picture of itself, which then fades away
    auto fade = std::make_shared<FadeTransition>(this);
    RenduVisible();
    // the panel lies over the list column: a press on a row of the list shown chooses that row,
    // and the list takes the keys as a click on it would
    fw::ListBox* list = PagePanel1->Value() == 0 ? ListBox1.get() : ListBoxFav.get();
    const int row = list->RowFromXY(x + Canvas10->Left() - list->Left(), y + Canvas10->Top() - list->Top());
    list->SetFocus();
    if (row >= 0)
        list->setListIndex(row);
    fade->Perform(1.0);
    return false;
}

void Mainwin::RenduVisible()
{
    for (fw::Control* c : std::initializer_list<fw::Control*>{
             NameText.get(),    VersionText.get(),   HTMLViewer1.get(),  RemarqueText11.get(), FrDescText.get(),
             Separator3.get(),  RemarqueText1.get(), RemarqueText.get(), Canvas6.get(),        Canvas1.get(),
             Canvas2.get(),     Canvas3.get(),       Canvas5.get(),      CatText2.get(),       StaticText7.get(),
             StaticText8.get(), OSText.get(),        StaticText9.get(),  BinarText.get(),      StaticText10.get(),
             test.get(),        StaticText11.get(),  MarkText.get(),     StarSoft.get(),       StaticText1.get()})
        c->setVisible(true);
    Canvas10->setVisible(false);
    setBackdrop(fondgris());
    StarSoft->setVisible(true);
    HTMLViewer1->setVisible(true);
    Canvas17->setVisible(true);
    Canvas18->setVisible(false);
}
