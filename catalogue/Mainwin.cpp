#include "catalogue/Mainwin.h"
#include "catalogue/MainwinShared.h"

#include "carbon/Carbon.h"
#include "components/AnimationEasing.h"
#include "components/FadeTransition.h"
#include "downloads/CheckForUpdate.h"
#include "framework/Application.h"
#include "framework/KeyText.h"
#include "framework/Streams.h"
#include "framework/System.h"
#include "setup/assistantaccueil.h"
#include "shell/AboutWindows.h"
#include "shell/MenuBars.h"
#include "shell/Pictures.h"

#include <cmath>
#include <initializer_list>

using namespace mainwin;

namespace {

const fw::Color kGrey = fw::RGB(72, 72, 72);

template <class T> T* make(std::unique_ptr<T>& slot, fw::Window* w, const char* name)
{
    slot = std::make_unique<T>(w);
    slot->Name = name;
    return slot.get();
}

void label(fw::StaticText* t, int l, int top, int w, int h, const char* text, double size, bool bold = false,
           int align = 0, bool grey = false, bool visible = true, bool multiline = false)
{
    t->setBounds(l, top, w, h);
    t->style.TextSize = size;
    t->style.Bold = bold;
    t->style.TextAlign = align;
    if (grey)
        t->style.TextColor = kGrey;
    t->Multiline = multiline;
    t->applyStyle();
    t->setText(text);
    t->setVisible(visible);
}

void canvas(fw::Canvas* c, int l, int t, int w, int h, const fw::PicturePtr& pic, bool visible = true)
{
    if (pic)
        c->setBackdrop(pic);
    c->setBounds(l, t, w, h);
    c->setVisible(visible);
}

void hiddenField(fw::EditField* f, int l, int t, int w, const char* text)
{
    f->setBounds(l, t, w, 22);
    f->setVisible(false);
    // design text, set before any handler is bound
    f->setText(text);
}

// The image buttons of the bottom bar: design values, hidden until a record is shown.
void captionButton(PlasticButtonClass* b, int l, int t, int w, const char* caption)
{
    b->setBounds(l, t, w, 25);
    b->setVisible(false);
    b->Caption = caption;
    b->TextFont = "SmallSystem";
    b->TextSize = 11;
    b->TextColor = fw::RGB(0, 0, 0);
}

void installButtonSlices()
{
    PlasticButtonClass::Slices s;
    s.Left = PBButtonLeft;
    s.LeftMask = PBButtonLeftMask;
    s.LeftPress = PBButtonLeftPress;
    s.Middle = PBButtonMiddle;
    s.MiddleMask = PBButtonMiddleMask;
    s.MiddlePress = PBButtonMiddlePress;
    s.Right = PBButtonRight;
    s.RightMask = PBButtonRightMask;
    s.RightPress = PBButtonRightPress;
    PlasticButtonClass::setSlices(s);
}

} // namespace

class Mainwin* Mainwin() { return fw::implicitInstance<class Mainwin>(); }

void Mainwin::makeReachable()
{
    // the windows below reach the main window through its shared state
    MainwinState::setAccessor([](bool liveOnly) -> MainwinState* {
        if (liveOnly)
            return static_cast<class Mainwin*>(fw::Window::liveInstance(typeid(class Mainwin)));
        return ::Mainwin();
    });
}

Mainwin::Mainwin() = default;

Mainwin::~Mainwin() = default;

fw::FolderItem Mainwin::settingsFile()
{
    return fw::SpecialFolder::Preferences().Child("com.tallowmarch.checkpref.plist");
}

fw::FolderItem Mainwin::favouritesFile()
{
    return fw::SpecialFolder::Preferences().Child("TallowmarchLunaveltFavoris");
}

void Mainwin::Layout()
{
    // the welcome backdrop is chosen by language on open, before the window shows: no picture
    // is decoded here that the window may never show
    setSize(800, 599);
    FrameKind = Document;
    Resizable = false;
    CloseButton = true;
    MinimizeButton = true;
    Placement = 2;
    setTitle("");
    MenuBarVisible = true;
}

void Mainwin::CreateControls()
{
    _CreateControls0();
    _CreateControls1();
}

void Mainwin::_CreateControls0()
{
    SearchFieldToolbarItem1 = SearchFieldToolbarItem::New();
    SearchFieldToolbarItem1->MaxWidth = 400;
    SearchFieldToolbarItem1->MinWidth = 150;
    SearchFieldToolbarItem1->setCaption("Recherche");
    SearchFieldToolbarItem1->setText("");
    SearchFieldToolbarItem1->setCancelButton(true);
    SearchFieldToolbarItem1->setDescriptiveText("");
    SearchFieldToolbarItem1->setEnabled(true);
    SearchFieldToolbarItem1->setOverflowMenuItemEnabled(true);
    SearchFieldToolbarItem1->setHelpTag("");
    SearchFieldToolbarItem1->setSearchIcon(false);
    SearchFieldToolbarItem1->Cancel = [this] { SearchFieldToolbarItem1_Cancel(); };
    SearchFieldToolbarItem1->TextChanged = [this] { SearchFieldToolbarItem1_TextChanged(); };

    label(make(NameText, this, "NameText"), 202, 213, 206, 28, "Aucun", 16, true, 2, false, false, true);
    label(make(VersionText, this, "VersionText"), 202, 232, 207, 20, "Aucun", 11, false, 2, false, false);
    label(make(FrDescText, this, "FrDescText"), 425, 33, 368, 379, "Aucune", 11, false, 0, true, false, true);
    label(make(RemarqueText1, this, "RemarqueText1"), 424, 428, 100, 20, "Remarque(s) :", 11, true, 0, true, false);

    Toolbar11 = std::make_unique<Toolbar1>(this);
    Toolbar11->Name = "Toolbar11";

    label(make(RemarqueText, this, "RemarqueText"), 425, 452, 368, 49, "Aucune", 11, false, 0, true, false, true);
    canvas(make(Canvas11, this, "Canvas11"), 605, 454, 12, 12, flechepimtessaroMask(), false);
    Canvas11->setParentControl(RemarqueText.get());
    label(make(RemarqueText11, this, "RemarqueText11"), 425, 8, 100, 20, "Description : ", 13, true, 0, true, false);
    make(Separator3, this, "Separator3")->setBounds(425, 421, 368, 11);
    Separator3->setVisible(false);

    const int boxX[] = {451, 476, 498, 522};
    const int boxY[] = {503, 504, 504, 504};
    std::unique_ptr<fw::CheckBox>* boxes[] = {&EnBox, &FrBox, &AllBox, &ItBox};
    const char* boxNames[] = {"EnBox", "FrBox", "AllBox", "ItBox"};
    for (int i = 0; i < 4; ++i) {
        fw::CheckBox* b = make(*boxes[i], this, boxNames[i]);
        b->setBounds(boxX[i], boxY[i], 25, 20);
        b->setVisible(false);
    }

    Timer1 = std::make_unique<fw::Timer>();
    Timer1->setPeriod(100);

    PagePanel1 = std::make_unique<fw::PagePanel>(this, 2);
    PagePanel1->Name = "PagePanel1";
    PagePanel1->setBounds(-18, 10, 226, 536);

    fw::ListBox* list = make(ListBox1, this, "ListBox1");
    list->setBounds(-2, 16, 199, 514);
    list->style.TextSize = 12;
    list->applyStyle();
    list->setPage(PagePanel1.get(), 0);

    fw::PushButton* remove = make(PushButton1, this, "PushButton1");
    remove->setBounds(-16, 509, 224, 20);
    remove->setCaption("Supprimer de la liste");
    remove->style.TextSize = 11;
    remove->applyStyle();
    remove->setEnabled(false);
    remove->setPage(PagePanel1.get(), 1);

    fw::ListBox* fav = make(ListBoxFav, this, "ListBoxFav");
    fav->setBounds(-2, 16, 199, 494);
    fav->setPage(PagePanel1.get(), 1);

    canvas(make(Canvas15, this, "Canvas15"), 196, 457, 1, 72, fondcadre001());
    Canvas15->setPage(PagePanel1.get(), 0);
    canvas(make(Canvas8, this, "Canvas8"), -1, 529, 1274, 48, barre2bas());

    label(make(freewarecount, this, "freewarecount"), 4, 578, 192, 20, "ERROR NBR", 11, false, 2, true);

    PagePanel2 = std::make_unique<fw::PagePanel>(this, 2);
    PagePanel2->Name = "PagePanel2";
    PagePanel2->setBounds(-1, 529, 802, 48);

    installButtonSlices();
    captionButton(make(ShowWebsiteBTN1, this, "ShowWebsiteBTN1"), 212, 542, 160, "Site du developpeur");
    captionButton(make(ShowCaptureBTN1, this, "ShowCaptureBTN1"), 551, 542, 115, "Capture d'écran");
    captionButton(make(DownloadBTN1, this, "DownloadBTN1"), 682, 542, 111, "Télécharger");
    captionButton(make(ShowWebsiteBTN2, this, "ShowWebsiteBTN2"), 212, 542, 160, "Developer's website");
    captionButton(make(ShowCaptureBTN2, this, "ShowCaptureBTN2"), 551, 542, 115, "Screenshot");
    captionButton(make(DownloadBTN2, this, "DownloadBTN2"), 682, 542, 111, "Download");
    for (PlasticButtonClass* b : {ShowWebsiteBTN1.get(), ShowCaptureBTN1.get(), DownloadBTN1.get()})
        b->setPage(PagePanel2.get(), 0);
    for (PlasticButtonClass* b : {ShowWebsiteBTN2.get(), ShowCaptureBTN2.get(), DownloadBTN2.get()})
        b->setPage(PagePanel2.get(), 1);

    auto categories = [this](std::unique_ptr<fw::PopupMenu>& slot, const char* name, bool english, int page) {
        fw::PopupMenu* menu = make(slot, this, name);
        menu->setBounds(32, 546, 134, 25);
        for (const CategoryRow& row : kCategories)
            menu->AddRow(english ? row.english : row.french);
        menu->setListIndex(0);
        menu->style.TextSize = 11;
        menu->applyStyle();
        menu->setPage(PagePanel2.get(), page);
    };
    categories(ChangeCat1, "ChangeCat1", true, 1);
    categories(ChangeCat, "ChangeCat", false, 0);

    canvas(make(Canvas10, this, "Canvas10"), -46, 16, 224, 513, nullptr);
    Canvas10->MouseDown = [this](int x, int y) { return Canvas10_MouseDown(x, y); };
    TCPSocket1 = std::make_unique<fw::HTTPSocket>();

    hiddenField(make(EditField1, this, "EditField1"), 866, 390, 80, "update");
    checkupdate = std::make_unique<fw::Timer>();
    checkupdate->setPeriod(1000);
    hiddenField(make(checklangage, this, "checklangage"), 866, 425, 80, "");
    Timer2 = std::make_unique<fw::Timer>();
    Timer2->setPeriod(500);
    hiddenField(make(CheminDownload, this, "CheminDownload"), 866, 453, 110, "");
    hiddenField(make(Categorie, this, "Categorie"), 1004, 455, 80, "Tous");
    hiddenField(make(CatText, this, "CatText"), 1004, 425, 80, "");
    Timer3 = std::make_unique<fw::Timer>();
    Timer3->setPeriod(500);
    fw::PopupMenu* anim = make(AnimMethodMenu, this, "AnimMethodMenu");
    anim->setBounds(0, 0, 100, 20);
    anim->setVisible(false);
    for (const char* name : AnimationEasing::DisplayNames())
        anim->AddRow(name);
    anim->setListIndex(0);

    canvas(make(Canvas13, this, "Canvas13"), 94, 0, 102, 17, TBListFR2());
    label(make(StaticText18, this, "StaticText18"), 96, -2, 100, 20, "Mes favoris", 10, false, 2);
    canvas(make(Canvas16, this, "Canvas16"), 0, 0, 94, 17, TBListFR1());
    label(make(StaticText17, this, "StaticText17"), 1, -2, 93, 20, "Gratuiciels", 10, false, 2);
    // the tabs' labels are tabs for the keyboard too, and each names its list
    StaticText17->setPressable(fw::StaticText::PressRole::PageTab);
    StaticText18->setPressable(fw::StaticText::PressRole::PageTab);
    ListBox1->setLabel(StaticText17.get());
    ListBoxFav->setLabel(StaticText18.get());
    canvas(make(Canvas9, this, "Canvas9"), 394, 582, 13, 13, connexionbaseOuiMask());

    fw::HTMLViewer* viewer = make(HTMLViewer1, this, "HTMLViewer1");
    viewer->setBounds(242, 12, 150, 140);
    viewer->setVisible(false);
    viewer->setEnabled(false);
    viewer->setFramesPictures();
    // the record's icon: nothing in it for the keyboard
    viewer->setTabStop(false);
    make(ProgressWheel1, this, "ProgressWheel1")->setBounds(288, 69, 37, 36);
    ProgressWheel1->setVisible(false);
    ProgressWheel1->setParentControl(HTMLViewer1.get());
    label(make(OSText, this, "OSText"), 245, 337, 162, 14, "Aucune", 11, false, 0, false, false, true);

    // handlers, bound once the design values are in place
    ListBox1->Open = [this] { ListBox1_Open(); };
    ListBox1->CellBackgroundPaint = [this](fw::Graphics& g, int row, int col) {
        return ListBox1_CellBackgroundPaint(g, row, col);
    };
    ListBox1->CellTextPaint = [this](fw::Graphics& g, int row, int col, int x, int y) {
        return ListBox1_CellTextPaint(g, row, col, x, y);
    };
    PushButton1->Action = [this] { PushButton1_Action(); };
    ListBoxFav->CellAction = [this](int row, int col) { ListBoxFav_CellAction(row, col); };
    ChangeCat1->Open = [this] { ChangeCat1_Open(); };
    ChangeCat1->Change = [this] { ChangeCat1_Change(); };
    ChangeCat->Open = [this] { ChangeCat_Open(); };
    ChangeCat->Change = [this] { ChangeCat_Change(); };
    EditField1->Open = [this] { EditField1_Open(); };
    EditField1->TextChange = [this] { EditField1_TextChange(); };
    checklangage->TextChange = [this] { checklangage_TextChange(); };
    Timer2->Action = [this] { Timer2_Action(); };
    CheminDownload->TextChange = [this] { CheminDownload_TextChange(); };
    Categorie->TextChange = [this] { Categorie_TextChange(); };
    CatText->TextChange = [this] { CatText_TextChange(); };
    Timer3->Action = [this] { Timer3_Action(); };
    Canvas13->MouseDown = [this](int x, int y) { return Canvas13_MouseDown(x, y); };
    StaticText18->MouseDown = [this](int x, int y) { return StaticText18_MouseDown(x, y); };
    StaticText17->MouseDown = [this](int x, int y) { return StaticText17_MouseDown(x, y); };
    bindUpdateHandlers();
}

void Mainwin::_CreateControls1()
{
    label(make(StaticText7, this, "StaticText7"), 245, 320, 103, 20, "Compatibilité :", 11, true, 0, false, false);
    canvas(make(Canvas5, this, "Canvas5"), 212, 325, 22, 24, OSCompatibility(), false);
    label(make(BinarText, this, "BinarText"), 245, 368, 162, 20, "Aucune", 11, false, 0, false, false);
    label(make(StaticText9, this, "StaticText9"), 245, 354, 88, 20, "Architecture :", 11, true, 0, false, false);
    canvas(make(Canvas6, this, "Canvas6"), 212, 360, 22, 24, iconearchitMask(), false);
    label(make(test, this, "test"), 245, 404, 162, 20, "...", 11, false, 0, false, false);
    label(make(StaticText10, this, "StaticText10"), 245, 391, 103, 20, "Poids du fichier :", 11, true, 0, false, false);
    canvas(make(Canvas1, this, "Canvas1"), 212, 397, 22, 22, icondownMask(), false);
    label(make(StaticText11, this, "StaticText11"), 245, 426, 41, 20, "Note :", 11, true, 0, false, false);
    label(make(MarkText, this, "MarkText"), 245, 440, 23, 20, "0/5", 11, false, 0, false, false);
    canvas(make(Canvas2, this, "Canvas2"), 212, 434, 22, 22, iconstarMask(), false);
    canvas(make(Canvas17, this, "Canvas17"), 321, 441, 86, 20, rondstarMask(), false);
    canvas(make(StarSoft, this, "StarSoft"), 321, 438, 100, 20, nullptr, false);
    label(make(CatText2, this, "CatText2"), 245, 476, 117, 20, "Aucune", 11, false, 0, false, false);
    label(make(StaticText1, this, "StaticText1"), 245, 463, 68, 20, "Catégorie :", 11, true, 0, false, false);
    canvas(make(Canvas3, this, "Canvas3"), 212, 469, 22, 22, iconeCatMask(), false);
    canvas(make(Lang_it, this, "Lang_it"), 375, 503, 24, 24, It(), false);
    canvas(make(Lang_All, this, "Lang_All"), 349, 503, 24, 24, All(), false);
    canvas(make(Lang_fr, this, "Lang_fr"), 323, 503, 24, 24, Fr(), false);
    canvas(make(lang_en, this, "lang_en"), 297, 503, 24, 24, En(), false);
    label(make(StaticText8, this, "StaticText8"), 218, 505, 63, 20, "Langages :", 11, true, 0, false, false);
    canvas(make(Canvas14, this, "Canvas14"), 196, -2, 1, 72, fondcadre001());

    fw::Slider* top = make(sldTop, this, "sldTop");
    top->setBounds(832, 124, 100, 16);
    top->setValue(0);
    fw::Slider* bottom = make(sldBottom, this, "sldBottom");
    bottom->setBounds(822, 501, 100, 16);
    bottom->setValue(23);

    canvas(make(Canvas18, this, "Canvas18"), 411, 447, 198, 35, nullptr);
    label(make(StaticText6, this, "StaticText6"), 788, 662, 296, 20, "ERROR Date", 11, false, 3, true);
    label(make(StaticText14, this, "StaticText14"), 506, 578, 144, 20, "Mise à jour de la base :", 11, false, 0, true,
          false);
    fw::ProgressBar* bar = make(ProgressBar1, this, "ProgressBar1");
    bar->setBounds(637, 581, 147, 15);
    bar->setMaximum(100);
    bar->setValue(0);
    bar->setVisible(false);

    sldTop->ValueChanged = [this] { sldTop_ValueChanged(); };
    sldBottom->ValueChanged = [this] { sldBottom_ValueChanged(); };
    bindRecordHandlers();
    bindCommandHandlers();
}

// Start-up

void Mainwin::EditField1_Open() { checkupdate->setMode(1); }

void Mainwin::Event_Open()
{
    carbon::ChangeWindowAttributes(carbon::windowRefOf(this), carbon::kWindowUnifiedLookAttributes, 0);

    int32_t systemVersion = 0;
    if (fw::System::Gestalt("sysv", systemVersion) && systemVersion >= 0x1050) {
        SetBorder(sldTop->Value(), sldBottom->Value());
        Canvas8->setHeight(48);
    } else {
        Canvas8->setHeight(78);
    }

    LoadSettings();

    SearchFieldToolbarItem1->Append(this);
    SearchFieldToolbarItem1->setSearchIcon(true);

    const fw::FolderItem catalogue = catalogueFile();
    if (catalogue.IsValid()) {
        ParseBDD(catalogue);
        LoadFav();
    }

    About1()->Close();

    if (checklangage->Text().empty())
        assistantaccueil()->Show();

    Timer2->setMode(1);

    if (!CheminDownload->Text().empty())
        fw::FolderItem(downloadsFolderPath(CheminDownload->Text())).CreateAsFolder();

    removeStaleTemporaryFiles();

    setBackdrop(isEnglish(checklangage->Text()) ? fondbienvenueEN() : fondbienvenueFR());

    // the keys start in the catalogue: the arrows move through the records
    ListBox1->SetFocus();
}

Mainwin::StringArray Mainwin::savedSettings()
{
    StringArray saved;
    const fw::FolderItem prefs = settingsFile();
    if (prefs.IsValid() && prefs.Exists()) {
        if (auto in = prefs.OpenAsBinaryFile(false)) {
            while (saved.size() < 3 && !in->EOF_())
                saved.push_back(in->ReadPString());
            (void)in->Close();
        }
    }
    return saved;
}

void Mainwin::LoadSettings()
{
    // a short file leaves the fields it does not reach as they are
    const StringArray saved = savedSettings();
    fw::EditField* const fields[] = {EditField1.get(), checklangage.get(), CheminDownload.get()};
    for (std::size_t i = 0; i < saved.size(); ++i)
        fields[i]->setText(saved[i]);
}

void Mainwin::prepareAhead()
{
    const fw::FolderItem catalogue = catalogueFile();
    if (catalogue.IsValid())
        catalogue::Catalogue::readAhead(catalogue.NativePath());
    const StringArray saved = savedSettings();
    const bool english = saved.size() > 1 && isEnglish(saved[1]);
    // the backdrop first, the largest; then in the order the window asks for them
    pictures::decodeAhead({english ? fondbienvenueEN : fondbienvenueFR,
                           AddFav,
                           AddFavMask,
                           addFreeware,
                           addFreewareMask,
                           ToolbarPrintMask,
                           ToolbarPrintBlanc,
                           BurnMask,
                           BurnBlanc,
                           UpdateLunaveltMask,
                           UpdateLunavelticoneBlanc,
                           flechepimtessaroMask,
                           flechepimtessaroBlanc,
                           fondcadre001,
                           barre2bas,
                           TBListFR2,
                           TBListFR1,
                           connexionbaseOuiMask,
                           connexionbaseOuiBlanc,
                           OSCompatibility,
                           iconearchitMask,
                           iconearchitBlanc,
                           icondownMask,
                           icondownBlanc,
                           iconstarMask,
                           iconestarBlanc,
                           rondstarMask,
                           rondstarblanc,
                           iconeCatMask,
                           iconeCatBlanc,
                           It,
                           FlagMask,
                           All,
                           Fr,
                           En,
                           PBButtonLeft,
                           PBButtonLeftMask,
                           PBButtonMiddle,
                           PBButtonMiddleMask,
                           PBButtonRight,
                           PBButtonRightMask,
                           OSCompatibilityMask},
                          2);
}

void Mainwin::Event_Close()
{
    // a check still waiting for the server ends with the window
    m_versionQuery->Disconnect();
    // a settings change of the last half second is not lost to the quit
    if (Timer3->Mode() == 1) {
        Timer3->setMode(0);
        Timer3_Action();
    }
    SaveFav();
    if (fw::Application* app = fw::Application::instance())
        app->Quit(0);
}

// Clicks on the background outside the border strips: not consumed.
bool Mainwin::MouseDownEvent(int32_t, int32_t) { return false; }

// Settings

void Mainwin::EditField1_TextChange() { Timer3->setMode(1); }
void Mainwin::CheminDownload_TextChange() { Timer3->setMode(1); }

void Mainwin::Timer3_Action()
{
    const fw::FolderItem file = settingsFile();
    if (!file.IsValid())
        return;
    auto out = file.CreateBinaryFile("text");
    bool written = false;
    if (out) {
        out->WritePString(EditField1->Text());
        out->WritePString(checklangage->Text());
        out->WritePString(CheminDownload->Text());
        written = out->Close();
    }
    reportWrite(SavedFile::Settings, written, file);
}

// What a killed run was writing stays beside its target, and a burn would take it along.
// One instance runs per user, so no temporary file of ours is in use at start.
void Mainwin::removeStaleTemporaryFiles()
{
    if (!CheminDownload->Text().empty())
        fw::removeStaleTemporaryFiles(fw::FolderItem(downloadsFolderPath(CheminDownload->Text())));
    fw::removeStaleTemporaryFiles(fw::SpecialFolder::Desktop());
    fw::removeStaleTemporaryFiles(bundledCatalogueFile().Parent());
    fw::removeStaleTemporaryFiles(userCatalogueFile().Parent());
    fw::removeStaleTemporaryFiles(settingsFile().Parent(), {settingsFile().Name(), favouritesFile().Name()});
}

void Mainwin::reportWrite(SavedFile which, bool written, const fw::FolderItem& file)
{
    bool& told = which == SavedFile::Settings ? m_settingsWriteTold : m_favouritesWriteTold;
    if (written || told) {
        told = told && !written;
        return;
    }
    // once: the file is written after every change, and each would ask again
    told = true;
    const bool english = isEnglish(checklangage->Text());
    String text;
    if (which == SavedFile::Settings)
        text = english ? "Your settings could not be saved in this file:\r"
                       : "Vos réglages n'ont pas pu être enregistrés dans ce fichier :\r";
    else
        text = english ? "Your favourites could not be saved in this file:\r"
                       : "Vos favoris n'ont pas pu être enregistrés dans ce fichier :\r";
    text += file.NativePath() + "\r\r";
    text += english ? "The folder may be read-only or the disk full. What the file held before is kept; "
                      "your changes stay in use until you quit."
                    : "Le dossier est peut-être protégé en écriture ou le disque plein. Le contenu précédent du "
                      "fichier est conservé ; vos changements restent en usage jusqu'à ce que vous quittiez.";
    fw::MsgBox(text);
}

// Catalogue model

// List and filters

// Look of the catalogue list

bool Mainwin::Event_KeyDown(const String& key)
{
    if (key.empty())
        return false;
    const int c = static_cast<unsigned char>(key[0]);
    if (c == fw::kDownArrowKey) {
        if (ListBox1->ListIndex() < ListBox1->ListCount() - 1) {
            ListBox1->setListIndex(ListBox1->ListIndex() + 1);
            return true;
        }
        return false;
    }
    if (c == fw::kUpArrowKey) {
        if (ListBox1->ListIndex() > 0) {
            ListBox1->setListIndex(ListBox1->ListIndex() - 1);
            return true;
        }
        return false;
    }
    return false;
}

// Tabs

void Mainwin::showCatalogueTab()
{
    PagePanel1->setValue(0);
    Canvas16->setBackdrop(TBListFR1());
    Canvas13->setBackdrop(TBListFR2());
    ChangeCat->setVisible(true);
    ChangeCat1->setVisible(true);
    // with no catalogue row chosen there is nothing to add
    Toolbar11->ToolItem3->setEnabled(ListBox1->ListIndex() >= 0);
}

void Mainwin::showFavouritesPage(bool fromLabel)
{
    PagePanel1->setValue(1);
    Canvas16->setBackdrop(TBListFR3());
    Canvas13->setBackdrop(TBListFR4());
    if (fromLabel) {
        ChangeCat->setVisible(false);
        ChangeCat1->setVisible(false);
        Toolbar11->ToolItem3->setEnabled(false);
    }
}

bool Mainwin::StaticText17_MouseDown(int32_t, int32_t)
{
    showCatalogueTab();
    return false;
}

bool Mainwin::StaticText18_MouseDown(int32_t, int32_t)
{
    showFavouritesPage(true);
    return false;
}

bool Mainwin::Canvas13_MouseDown(int32_t, int32_t)
{
    showFavouritesPage(false);
    return false;
}

void Mainwin::sldTop_ValueChanged() { SetBorder(sldTop->Value(), sldBottom->Value()); }
void Mainwin::sldBottom_ValueChanged() { SetBorder(sldTop->Value(), sldBottom->Value()); }

// Favourites

// Language
