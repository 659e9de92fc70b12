#pragma once

#include "components/BorderWindow.h"
#include "components/PlasticButtonClass.h"
#include "components/SearchFieldToolbarItem.h"

#include "app/Toolbars.h"

#include "framework/Controls.h"
#include "framework/FolderItem.h"
#include "framework/HTMLViewer.h"
#include "framework/ListBox.h"
#include "framework/Timer.h"

#include <cstdint>
#include <memory>
#include <vector>

// The main window: the catalogue browser and the store of the program's shared state.
class Mainwin : public BorderWindow {
public:
    using String = fw::String;
    using StringArray = std::vector<String>;

    Mainwin();
    ~Mainwin() override;

    // Controls, in creation order.
    // shared: the search field's registry keeps it for as long as its toolbar item exists
    std::shared_ptr<SearchFieldToolbarItem> SearchFieldToolbarItem1;
    std::unique_ptr<fw::StaticText> NameText, VersionText, FrDescText, RemarqueText1;
    std::unique_ptr<Toolbar1> Toolbar11;
    std::unique_ptr<fw::StaticText> RemarqueText;
    std::unique_ptr<fw::Canvas> Canvas11;
    std::unique_ptr<fw::StaticText> RemarqueText11;
    std::unique_ptr<fw::Separator> Separator3;
    std::unique_ptr<fw::CheckBox> EnBox, FrBox, AllBox, ItBox;
    std::unique_ptr<fw::Timer> Timer1;
    std::unique_ptr<fw::PagePanel> PagePanel1;
    std::unique_ptr<fw::ListBox> ListBox1;
    std::unique_ptr<fw::PushButton> PushButton1;
    std::unique_ptr<fw::ListBox> ListBoxFav;
    std::unique_ptr<fw::Canvas> Canvas15, Canvas8;
    std::unique_ptr<fw::StaticText> freewarecount;
    std::unique_ptr<fw::PagePanel> PagePanel2;
    std::unique_ptr<PlasticButtonClass> ShowWebsiteBTN1, ShowCaptureBTN1, DownloadBTN1;
    std::unique_ptr<PlasticButtonClass> ShowWebsiteBTN2, ShowCaptureBTN2, DownloadBTN2;
    std::unique_ptr<fw::PopupMenu> ChangeCat1, ChangeCat;
    std::unique_ptr<fw::Canvas> Canvas10;
    std::unique_ptr<fw::EditField> EditField1;
    std::unique_ptr<fw::Timer> checkupdate;
    std::unique_ptr<fw::EditField> checklangage;
    std::unique_ptr<fw::Timer> Timer2;
    std::unique_ptr<fw::EditField> CheminDownload, Categorie, CatText;
    std::unique_ptr<fw::Timer> Timer3;
    std::unique_ptr<fw::PopupMenu> AnimMethodMenu; // hidden, unread
    std::unique_ptr<fw::Canvas> Canvas13;
    std::unique_ptr<fw::StaticText> StaticText18;
    std::unique_ptr<fw::Canvas> Canvas16;
    std::unique_ptr<fw::StaticText> StaticText17;
    std::unique_ptr<fw::Canvas> Canvas9;
    std::unique_ptr<fw::HTMLViewer> HTMLViewer1;
    std::unique_ptr<fw::ProgressWheel> ProgressWheel1;
    std::unique_ptr<fw::StaticText> OSText, StaticText7;
    std::unique_ptr<fw::Canvas> Canvas5;
    std::unique_ptr<fw::StaticText> BinarText, StaticText9;
    std::unique_ptr<fw::Canvas> Canvas6;
    std::unique_ptr<fw::StaticText> test, StaticText10;
    std::unique_ptr<fw::Canvas> Canvas1;
    std::unique_ptr<fw::StaticText> StaticText11, MarkText;
    std::unique_ptr<fw::Canvas> Canvas2, Canvas17, StarSoft;
    std::unique_ptr<fw::StaticText> CatText2, StaticText1;
    std::unique_ptr<fw::Canvas> Canvas3, Lang_it, Lang_All, Lang_fr, lang_en;
    std::unique_ptr<fw::StaticText> StaticText8;
    std::unique_ptr<fw::Canvas> Canvas14;
    std::unique_ptr<fw::Slider> sldTop, sldBottom;
    std::unique_ptr<fw::Canvas> Canvas18;
    std::unique_ptr<fw::StaticText> StaticText6, StaticText14;
    std::unique_ptr<fw::ProgressBar> ProgressBar1;

    // The catalogue model: one record is one index into the 18 arrays.
    StringArray Binar, Cat;
    String date;
    StringArray DownLink, EnglishDesc, FrenchDesc, Icon;
    std::vector<bool> LangAll, LangEn, LangFr, LangIt;
    std::vector<int32_t> Mark;
    StringArray Names, OS, Remarque, ScreenLink, Size, Version, WebLink;
    // The displayed record.
    String DownLinkText, ScreenText, SizeText, WebLinkText, IconText;
    bool IsOpen = false;

    void FormatLB(const StringArray* A, const String& a, const StringArray* B, const String& b);
    void ParseBDD(const fw::FolderItem& file);
    void SearchCatNames();
    void LoadFav();
    void EnglishMultilingue();
    void FrenchMultilingue();
    void TransitionEN();
    void TransitionFR();

    // Handlers.
    void SearchFieldToolbarItem1_Cancel();
    void SearchFieldToolbarItem1_TextChanged();
    void ListBox1_Open();
    bool ListBox1_CellBackgroundPaint(fw::Graphics& g, int32_t row, int32_t column);
    bool ListBox1_CellTextPaint(fw::Graphics& g, int32_t row, int32_t, int32_t, int32_t);
    void ChangeCat1_Open();
    void ChangeCat1_Change();
    void ChangeCat_Open();
    void ChangeCat_Change();
    void EditField1_Open();
    void EditField1_TextChange();
    void checklangage_TextChange();
    void Timer2_Action();
    void CheminDownload_TextChange();
    void Categorie_TextChange();
    void CatText_TextChange();
    void Timer3_Action();
    bool Canvas10_MouseDown(int32_t x, int32_t y);
    bool Canvas13_MouseDown(int32_t x, int32_t y);
    bool StaticText18_MouseDown(int32_t x, int32_t y);
    bool StaticText17_MouseDown(int32_t x, int32_t y);
    void sldTop_ValueChanged();
    void sldBottom_ValueChanged();
    void PushButton1_Action();
    void ListBoxFav_CellAction(int32_t row, int32_t column);

    void Event_Open() override;
    void Event_Close() override;
    bool Event_KeyDown(const String& key) override;
    // The border window's MouseDown event (the window's own mouse-down is taken by the border).
    bool MouseDownEvent(int32_t x, int32_t y) override;
    void AddMenuHandlers();

    // Where the settings and the favourites live.
    static fw::FolderItem settingsFile();
    static fw::FolderItem favouritesFile();

protected:
    void SaveFav();
    void Layout() override;
    void CreateControls() override;

private:
    // Shows the record's details in place of the welcome picture.
    void RenduVisible();
    void _CreateControls0();
    void _CreateControls1();
    void showCatalogueTab();
    void showFavouritesPage(bool fromLabel);
    void updateCount();
    bool m_favouritesLoaded = false;
};

Mainwin* Mainwin();

// The interface is English when the language text equals "English", whatever its case.
bool isEnglish(const fw::String& language);
