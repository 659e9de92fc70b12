#pragma once

#include "components/PlasticButtonClass.h"
#include "components/SearchFieldToolbarItem.h"

#include "catalogue/core/Catalogue.h"
#include "shell/MainwinState.h"
#include "shell/Toolbars.h"

#include "framework/Controls.h"
#include "framework/FolderItem.h"
#include "framework/HTMLViewer.h"
#include "framework/HTTPSocket.h"
#include "framework/ListBox.h"
#include "framework/Timer.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace kit {
class DRTrackMBS;
}

// The main window: the catalogue browser and the store of the program's shared state.
class Mainwin : public MainwinState {
    // first, so the column names below refer to it from the start
    catalogue::Catalogue m_catalogue;

public:
    using String = fw::String;
    using StringArray = std::vector<String>;

    Mainwin();
    ~Mainwin() override;

    // Controls, in creation order.
    // shared: the search field's registry keeps it for as long as its toolbar item exists
    std::shared_ptr<SearchFieldToolbarItem> SearchFieldToolbarItem1;
    std::unique_ptr<fw::StaticText> RemarqueText1; // after NameText, VersionText, FrDescText
    std::unique_ptr<Toolbar1> Toolbar11;
    std::unique_ptr<fw::Canvas> Canvas11;
    std::unique_ptr<fw::StaticText> RemarqueText11;
    std::unique_ptr<fw::Separator> Separator3;
    std::unique_ptr<fw::CheckBox> EnBox, FrBox, AllBox, ItBox;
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
    std::unique_ptr<fw::HTTPSocket> TCPSocket1;
    std::unique_ptr<fw::Timer> checkupdate;
    std::unique_ptr<fw::Timer> Timer2;
    std::unique_ptr<fw::EditField> Categorie;
    std::unique_ptr<fw::Timer> Timer3;
    std::unique_ptr<fw::PopupMenu> AnimMethodMenu; // hidden, unread
    std::unique_ptr<fw::Canvas> Canvas13;
    std::unique_ptr<fw::StaticText> StaticText18;
    std::unique_ptr<fw::Canvas> Canvas16;
    std::unique_ptr<fw::StaticText> StaticText17;
    std::unique_ptr<fw::HTMLViewer> HTMLViewer1;
    std::unique_ptr<fw::ProgressWheel> ProgressWheel1;
    std::unique_ptr<fw::StaticText> StaticText7;
    std::unique_ptr<fw::Canvas> Canvas5;
    std::unique_ptr<fw::StaticText> StaticText9;
    std::unique_ptr<fw::Canvas> Canvas6;
    std::unique_ptr<fw::StaticText> StaticText10;
    std::unique_ptr<fw::Canvas> Canvas1;
    std::unique_ptr<fw::StaticText> StaticText11;
    std::unique_ptr<fw::Canvas> Canvas2, Canvas17, StarSoft;
    std::unique_ptr<fw::StaticText> StaticText1;
    std::unique_ptr<fw::Canvas> Canvas3, Lang_it, Lang_All, Lang_fr, lang_en;
    std::unique_ptr<fw::StaticText> StaticText8;
    std::unique_ptr<fw::Canvas> Canvas14;
    std::unique_ptr<fw::Slider> sldTop, sldBottom;
    std::unique_ptr<fw::Canvas> Canvas18;
    std::unique_ptr<fw::StaticText> StaticText6, StaticText14;
    std::unique_ptr<fw::ProgressBar> ProgressBar1;

    // The catalogue model: one record is one index into the 18 arrays, held by the core.
    using Column = catalogue::TextColumn;
    const Column& Binar = m_catalogue.Binar;
    const Column& Cat = m_catalogue.Cat;
    const String& date = m_catalogue.date;
    const Column& DownLink = m_catalogue.DownLink;
    const Column& EnglishDesc = m_catalogue.EnglishDesc;
    const Column& FrenchDesc = m_catalogue.FrenchDesc;
    const Column& Icon = m_catalogue.Icon;
    const std::vector<bool>& LangAll = m_catalogue.LangAll;
    const std::vector<bool>& LangEn = m_catalogue.LangEn;
    const std::vector<bool>& LangFr = m_catalogue.LangFr;
    const std::vector<bool>& LangIt = m_catalogue.LangIt;
    const std::vector<int32_t>& Mark = m_catalogue.Mark;
    const Column& Names = m_catalogue.Names;
    const Column& OS = m_catalogue.OS;
    const Column& Remarque = m_catalogue.Remarque;
    const Column& ScreenLink = m_catalogue.ScreenLink;
    const Column& Size = m_catalogue.Size;
    const Column& Version = m_catalogue.Version;
    const Column& WebLink = m_catalogue.WebLink;
    const catalogue::Catalogue& model() const { return m_catalogue; }

    void FormatLB(const Column* A, const String& a, const Column* B, const String& b);
    void ParseBDD(const fw::FolderItem& file);
    void SearchCatNames();
    void LoadFav();
    // The settings file into the fields that hold the settings.
    void LoadSettings();
    // Starts on worker threads what the window needs when it opens: its catalogue and the
    // pictures it shows first. Called before the window is built.
    static void prepareAhead();
    // The interface language the settings file holds; "" when none was chosen yet.
    static String savedLanguage();
    // Tells the windows below how to reach this one; the program does it as it starts.
    static void makeReachable();
    void EnglishMultilingue();
    void FrenchMultilingue();
    void TransitionEN() override;
    void TransitionFR() override;
    // Burning the downloads folder to a disc or a disc image.
    std::shared_ptr<kit::DRTrackMBS> CreateTrack();
    void PushToolbarBurn();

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
    // Commands: the toolbar, the record buttons, the two click zones and the menu items.
    void Toolbar11_Action(fw::ToolItem* item);
    void ShowWebsiteBTN1_Action();
    void ShowCaptureBTN1_Action();
    void DownloadBTN1_Action();
    void ShowWebsiteBTN2_Action();
    void ShowCaptureBTN2_Action();
    void DownloadBTN2_Action();
    bool Canvas11_MouseDown(int32_t x, int32_t y);
    bool Canvas18_MouseDown(int32_t x, int32_t y);
    bool _FichierImprimer_Action();
    bool _PartagerEnvoyerlaficheparemail_Action();
    bool _FenêtreFermer_Action();
    bool _RechercherlesmisesàjoursRechercherunemiseàjourpourLunavelt_Action();
    bool _SignalerUneprobleme_Action();
    bool _SignalerUnemiseajour_Action();
    bool _PartagerGraverlesgratuicielstéléchargés_Action();
    void ListBoxFav_CellAction(int32_t row, int32_t column);
    void ListBox1_Change();
    void ListBoxFav_Change();
    bool ListBox1_MouseDown(int32_t x, int32_t y);
    void EnBox_Action();
    void FrBox_Action();
    void AllBox_Action();
    void ItBox_Action();
    void HTMLViewer1_DocumentBegin(const String& url);
    void HTMLViewer1_DocumentComplete(const String& url);
    void Canvas5_Open();
    void Canvas6_Open();
    void lang_en_Open();
    void Lang_fr_Open();
    void Lang_All_Open();
    void Lang_it_Open();
    // The favourites branch of the toolbar: adds the catalogue row selected in ListBox1.
    void addFavourite();

    void Event_Open() override;
    void Event_Close() override;
    bool Event_KeyDown(const String& key) override;
    // The border window's MouseDown event (the window's own mouse-down is taken by the border).
    bool MouseDownEvent(int32_t x, int32_t y) override;
    void AddMenuHandlers();
    void bindCommandHandlers();

    // Where the settings and the favourites live.
    static fw::FolderItem settingsFile();
    static fw::FolderItem favouritesFile();

    // Catalogue update. Inside Mainwin, Download() is this method; the download
    // window's accessor is ::Download().
    // The catalogue read: the bundled file, or the user's copy when that is the newer.
    static fw::FolderItem catalogueFile();
    // The texts of the settings file in their order (update check, language, downloads
    // folder); a short file gives fewer. `read`: whether the file was read or is absent.
    static StringArray savedSettings(bool* read = nullptr);
    void Download();
    void checkupdate_Action();
    bool _RechercherlesmisesàjoursRechercherunemiseàjourpourlabasededonnées_Action();
    void TCPSocket1_ReceiveProgress(int32_t bytesReceived, int32_t totalBytes, const String& newData);
    void TCPSocket1_DownloadComplete(const String& url, int32_t httpStatus, const fw::InternetHeaders& headers,
                                     const fw::FolderItem& file);
    void Timer1_Action();
    // A catalogue download runs (this window's or the re-installation's), or its reload is still to come.
    bool catalogueUpdateRunning() const override;
    void setCatalogueReinstalling(bool running) override { m_reinstalling = running; }
    String interfaceLanguage() const override;
    // A version check (at launch or from the menu) waits for the server's answer.
    bool catalogueCheckRunning() const;
    // Inactivity time-out of the version query and of the catalogue download (80 s).
    void setUpdateTimeout(int seconds) { m_updateTimeout = seconds; }

protected:
    void SaveFav();
    // Shows the record's details in place of the welcome picture.
    void RenduVisible();
    void Layout() override;
    void CreateControls() override;

private:
    void bindRecordHandlers();
    // false when the list has no selected row
    bool showSelectedRecord(fw::ListBox& list);
    // The sheet as before any record: "Aucun" and no command of a record.
    void showNoRecord();
    // The six buttons of a record: download, developer's site, screenshot, in both languages.
    void showRecordCommands(bool shown);
    void loadIcon();
    void showStars();
    void _CreateControls0();
    void _CreateControls1();
    void showCatalogueTab();
    // Both category pop-up menus on the row of the category in force, raising no change.
    void showCategoryInMenus();
    bool m_followingCategory = false;
    void showFavouritesPage(bool fromLabel);
    void updateCount();
    bool m_favouritesLoaded = false;
    // favourites added or removed this run: where their file was refused, they cannot be kept
    bool m_favouritesChanged = false;
    // Tells the user of a failed write once, until a write of the same file goes through again.
    // `refused`: the file was refused at the start, and is left as it is; `tooLong`: a text is
    // longer than the file can hold, and was not saved cut.
    enum class SavedFile { Settings, Favourites };
    void reportWrite(SavedFile which, bool written, const fw::FolderItem& file,
                     fw::RegularFile::Refusal refused = fw::RegularFile::Refusal::None, bool tooLong = false);
    // why the start did not read the favourites
    fw::RegularFile::Refusal m_favouritesRefusal = fw::RegularFile::Refusal::None;
    bool m_settingsWriteTold = false;
    void removeStaleTemporaryFiles();
    bool m_favouritesWriteTold = false;

    void bindUpdateHandlers();
    void TCPSocket1_Error(int32_t code);
    void catalogueDownloadFailed();
    void announceDownload();
    // The menu check while the download runs: the user is told, and may stop it.
    void offerToStopDownload();
    // The version file, without holding the window: then runs after its answer, with
    // whether a whole 2xx body came.
    void queryCatalogueVersion(std::function<void(bool answered, const String& version)> then);
    void launchCheckAnswered(bool answered, const String& version);
    void menuCheckAnswered(bool answered, const String& version);
    std::unique_ptr<fw::HTTPSocket> m_versionQuery = std::make_unique<fw::HTTPSocket>();
    int m_updateTimeout = 80;
    bool m_announcing = false;
    bool m_failureWaiting = false;
    bool m_reloadPending = false;
    bool m_reinstalling = false;
};

Mainwin* Mainwin();
