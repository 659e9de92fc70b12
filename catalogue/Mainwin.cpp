/*
 * Builds the catalogue's main window, loads its saved state when it opens, and keeps that state on
 * disk while it runs. CreateControls makes the controls in two passes and binds their handlers.
 * Event_Open then fills three hidden fields from the settings file, reads the catalogue and
 * favourites, and picks the backdrop. Each text change of EditField1 or CheminDownload starts
 * Timer3, whose action writes all three fields back; reportWrite tells the user once per file when
 * such a write fails, and Event_Close flushes a pending write before quitting. The tab labels and
 * Canvas13 switch PagePanel1 between the catalogue list and the favourites list.
 */
#include "catalogue/Mainwin.h"
#include "catalogue/MainwinShared.h"

#include "carbon/Carbon.h"
#include "components/AnimationEasing.h"
#include "components/Design.h"
#include "components/FadeTransition.h"
#include "downloads/CheckForUpdate.h"
#include "framework/Application.h"
#include "framework/KeyText.h"
#include "framework/Printing.h"
#include "framework/Streams.h"
#include "framework/System.h"
#include "kit/DiscBurning.h"
#include "setup/assistantaccueil.h"
#include "shell/AboutWindows.h"
#include "shell/MenuBars.h"
#include "shell/Pictures.h"

#include <cmath>
#include <cstdio>
#include <initializer_list>

using namespace mainwin;

namespace {

// Grey used for the description, remarks, date and counter labels, so they read as secondary to
// the bold headings.
const fw::Color kGrey = fw::RGB(72, 72, 72);

// Gives PlasticButtonClass the nine pictures it draws buttons from: left, middle and right, each
// as plain, mask and pressed. _CreateControls0 calls it just before it makes the first plastic
// button.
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
    // The slices are set on the class through a static call, not on any one button.
    PlasticButtonClass::setSlices(s);
}

} // namespace

// Returns the window's implicit instance; makeReachable's accessor falls back to this when it is
// not limited to a live window.
class Mainwin* Mainwin() { return fw::implicitInstance<class Mainwin>(); }

// Registers how MainwinState reaches this window. With liveOnly the accessor returns only a window
// that is already live, which may be null. Otherwise it returns the implicit instance through
// ::Mainwin().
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

// Holds three length-prefixed strings, in the order EditField1, checklangage, CheminDownload, as
// savedSettings reads them and Timer3_Action writes them.
fw::FolderItem Mainwin::settingsFile()
{
    return fw::SpecialFolder::Preferences().Child("com.tallowmarch.checkpref.plist");
}

// The favourites file sits in the same Preferences folder, so removeStaleTemporaryFiles clears
// leftovers of both with one pass over that folder.
fw::FolderItem Mainwin::favouritesFile()
{
    return fw::SpecialFolder::Preferences().Child("TallowmarchLunaveltFavoris");
}

void Mainwin::Layout()
{
    // the welcome backdrop is chosen by language on open, before the window shows: no picture
    // is decoded here that the window may never show
    setSize(800, 599);
    // A fixed 800 by 599 document window. With Resizable off, the absolute control positions below
    // stay valid.
    FrameKind = Document;
    Resizable = false;
    CloseButton = true;
    MinimizeButton = true;
    Placement = 2;
    setTitle("");
    MenuBarVisible = true;
}

// _CreateControls0 runs first. It makes the lists, panels, hidden fields and timers that the
// handlers and Event_Open use; _CreateControls1 adds the record detail labels and the border
// sliders.
void Mainwin::CreateControls()
{
    _CreateControls0();
    _CreateControls1();
}

void Mainwin::_CreateControls0()
{
    // The search item starts with its icon off and is not yet on the window. Event_Open appends it
    // and turns the icon on once the settings are loaded.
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

    // These record labels start hidden with placeholder text.
    design::label(NameText, this,
                  {.name = "NameText",
                   .at = {202, 213, 206, 28},
                   .text = "Aucun",
                   .size = 16,
                   .bold = true,
                   .align = 2,
                   .multiline = true,
                   .visible = false});
    design::label(
        VersionText, this,
        {.name = "VersionText", .at = {202, 232, 207, 20}, .text = "Aucun", .size = 11, .align = 2, .visible = false});
    design::label(FrDescText, this,
                  {.name = "FrDescText",
                   .at = {425, 33, 368, 379},
                   .text = "Aucune",
                   .size = 11,
                   .color = kGrey,
                   .multiline = true,
                   .visible = false});
    design::label(RemarqueText1, this,
                  {.name = "RemarqueText1",
                   .at = {424, 428, 100, 20},
                   .text = "Remarque(s) :",
                   .size = 11,
                   .bold = true,
                   .color = kGrey,
                   .visible = false});

    // The toolbar is owned here. The tab functions enable and disable its ToolItem3.
    Toolbar11 = std::make_unique<Toolbar1>(this);
    Toolbar11->Name = "Toolbar11";

    design::label(RemarqueText, this,
                  {.name = "RemarqueText",
                   .at = {425, 452, 368, 49},
                   .text = "Aucune",
                   .size = 11,
                   .color = kGrey,
                   .multiline = true,
                   .visible = false});
    design::picture(
        Canvas11, this,
        {.name = "Canvas11", .at = {605, 454, 12, 12}, .backdrop = flechepimtessaroMask(), .visible = false});
    // Parenting puts the arrow picture inside the remarks label, so the two move and hide
    // together.
    Canvas11->setParentControl(RemarqueText.get());
    design::label(RemarqueText11, this,
                  {.name = "RemarqueText11",
                   .at = {425, 8, 100, 20},
                   .text = "Description : ",
                   .size = 13,
                   .bold = true,
                   .color = kGrey,
                   .visible = false});
    design::control(Separator3, this, {.name = "Separator3", .at = {425, 421, 368, 11}, .visible = false});
    design::checkBox(EnBox, this, {.name = "EnBox", .at = {451, 503, 25, 20}, .visible = false});
    design::checkBox(FrBox, this, {.name = "FrBox", .at = {476, 504, 25, 20}, .visible = false});
    design::checkBox(AllBox, this, {.name = "AllBox", .at = {498, 504, 25, 20}, .visible = false});
    design::checkBox(ItBox, this, {.name = "ItBox", .at = {522, 504, 25, 20}, .visible = false});

    Timer1 = std::make_unique<fw::Timer>();
    Timer1->setPeriod(100);

    // Page 0 holds the catalogue list and page 1 holds the favourites list with its delete button.
    // The negative x puts the panel's frame partly off the window's left edge.
    design::panel(PagePanel1, this, {.name = "PagePanel1", .at = {-18, 10, 226, 536}, .pages = 2});
    design::control(ListBox1, this, {.name = "ListBox1", .at = {-2, 16, 199, 514}, .page = {PagePanel1.get(), 0}});
    ListBox1->style.TextSize = 12;
    ListBox1->applyStyle();
    design::button(PushButton1, this,
                   {.name = "PushButton1",
                    .at = {-16, 509, 224, 20},
                    .caption = "Supprimer de la liste",
                    .size = 11,
                    .enabled = false,
                    .page = {PagePanel1.get(), 1}});
    // Favourites are 494 high against the catalogue's 514. Starting at 16, the list ends at 510,
    // where PushButton1 sits at 509 on the same page.
    design::control(ListBoxFav, this, {.name = "ListBoxFav", .at = {-2, 16, 199, 494}, .page = {PagePanel1.get(), 1}});
    design::picture(
        Canvas15, this,
        {.name = "Canvas15", .at = {196, 457, 1, 72}, .backdrop = fondcadre001(), .page = {PagePanel1.get(), 0}});
    design::picture(Canvas8, this, {.name = "Canvas8", .at = {-1, 529, 1274, 48}, .backdrop = barre2bas()});

    design::label(freewarecount, this,
                  {.name = "freewarecount",
                   .at = {4, 578, 192, 20},
                   .text = "ERROR NBR",
                   .size = 11,
                   .align = 2,
                   .color = kGrey});

    // Page 0 holds the French buttons and the French category popup, and page 1 holds their
    // English twins at the same places. Choosing a page switches the language of the whole bar at
    // once.
    design::panel(PagePanel2, this, {.name = "PagePanel2", .at = {-1, 529, 802, 48}, .pages = 2});

    installButtonSlices();
    design::plasticButton(ShowWebsiteBTN1, this,
                          {.name = "ShowWebsiteBTN1",
                           .at = {212, 542, 160, 25},
                           .caption = "Site du developpeur",
                           .visible = false,
                           .page = {PagePanel2.get(), 0}});
    design::plasticButton(ShowCaptureBTN1, this,
                          {.name = "ShowCaptureBTN1",
                           .at = {551, 542, 115, 25},
                           .caption = "Capture d'écran",
                           .visible = false,
                           .page = {PagePanel2.get(), 0}});
    design::plasticButton(DownloadBTN1, this,
                          {.name = "DownloadBTN1",
                           .at = {682, 542, 111, 25},
                           .caption = "Télécharger",
                           .visible = false,
                           .page = {PagePanel2.get(), 0}});
    design::plasticButton(ShowWebsiteBTN2, this,
                          {.name = "ShowWebsiteBTN2",
                           .at = {212, 542, 160, 25},
                           .caption = "Developer's website",
                           .visible = false,
                           .page = {PagePanel2.get(), 1}});
    design::plasticButton(ShowCaptureBTN2, this,
                          {.name = "ShowCaptureBTN2",
                           .at = {551, 542, 115, 25},
                           .caption = "Screenshot",
                           .visible = false,
                           .page = {PagePanel2.get(), 1}});
    design::plasticButton(DownloadBTN2, this,
                          {.name = "DownloadBTN2",
                           .at = {682, 542, 111, 25},
                           .caption = "Download",
                           .visible = false,
                           .page = {PagePanel2.get(), 1}});
    // Both popups are built from the same kCategories rows in the same order. A row index
    // therefore names the same category in the French and the English popup.
    auto categories = [](bool english) {
        std::vector<fw::String> rows;
        for (const CategoryRow& row : kCategories)
            rows.push_back(english ? row.english : row.french);
        return rows;
    };
    design::popup(ChangeCat1, this,
                  {.name = "ChangeCat1",
                   .at = {32, 546, 134, 25},
                   .rows = categories(true),
                   .size = 11,
                   .page = {PagePanel2.get(), 1}});
    design::popup(ChangeCat, this,
                  {.name = "ChangeCat",
                   .at = {32, 546, 134, 25},
                   .rows = categories(false),
                   .size = 11,
                   .page = {PagePanel2.get(), 0}});

    // Canvas10 lies over the left list area and takes mouse downs through Canvas10_MouseDown.
    design::picture(Canvas10, this, {.name = "Canvas10", .at = {-46, 16, 224, 513}});
    Canvas10->MouseDown = [this](int x, int y) { return Canvas10_MouseDown(x, y); };
    TCPSocket1 = std::make_unique<fw::HTTPSocket>();

    // EditField1 is the first saved string. Its text change starts Timer3, so the settings are
    // written about half a second later.
    design::field(EditField1, this,
                  {.name = "EditField1", .at = {866, 390, 80, 22}, .text = "update", .visible = false});
    // EditField1_Open puts this 1000 ms timer in mode 1 when the field opens.
    checkupdate = std::make_unique<fw::Timer>();
    checkupdate->setPeriod(1000);
    // checklangage is the second saved string. Event_Open shows the welcome assistant when it is
    // empty, and isEnglish decides from it which language the backdrop and the messages use.
    design::field(checklangage, this, {.name = "checklangage", .at = {866, 425, 80, 22}, .text = "", .visible = false});
    Timer2 = std::make_unique<fw::Timer>();
    Timer2->setPeriod(500);
    // CheminDownload is the third saved string. When it is set, Event_Open creates the downloads
    // folder from it and removeStaleTemporaryFiles clears that folder.
    design::field(CheminDownload, this,
                  {.name = "CheminDownload", .at = {866, 453, 110, 22}, .text = "", .visible = false});
    design::field(Categorie, this, {.name = "Categorie", .at = {1004, 455, 80, 22}, .text = "Tous", .visible = false});
    design::field(CatText, this, {.name = "CatText", .at = {1004, 425, 80, 22}, .text = "", .visible = false});
    // Timer3 gathers settings changes. Each change sets mode 1, and Event_Close treats mode 1 as a
    // write still waiting and runs it at once.
    Timer3 = std::make_unique<fw::Timer>();
    Timer3->setPeriod(500);
    // The hidden popup lists the easing names in the order DisplayNames gives them.
    const auto easings = AnimationEasing::DisplayNames();
    design::popup(
        AnimMethodMenu, this,
        {.name = "AnimMethodMenu", .at = {0, 0, 100, 20}, .rows = {easings.begin(), easings.end()}, .visible = false});

    design::picture(Canvas13, this, {.name = "Canvas13", .at = {94, 0, 102, 17}, .backdrop = TBListFR2()});
    design::label(StaticText18, this,
                  {.name = "StaticText18", .at = {96, -2, 100, 20}, .text = "Mes favoris", .size = 10, .align = 2});
    design::picture(Canvas16, this, {.name = "Canvas16", .at = {0, 0, 94, 17}, .backdrop = TBListFR1()});
    design::label(StaticText17, this,
                  {.name = "StaticText17", .at = {1, -2, 93, 20}, .text = "Gratuiciels", .size = 10, .align = 2});
    // the tabs' labels are tabs for the keyboard too, and each names its list
    StaticText17->setPressable(fw::StaticText::PressRole::PageTab);
    StaticText18->setPressable(fw::StaticText::PressRole::PageTab);
    // Each list is named by the tab label above it, so the label that switches to the list also
    // identifies it.
    ListBox1->setLabel(StaticText17.get());
    ListBoxFav->setLabel(StaticText18.get());
    design::picture(Canvas9, this, {.name = "Canvas9", .at = {394, 582, 13, 13}, .backdrop = connexionbaseOuiMask()});

    design::control(HTMLViewer1, this,
                    {.name = "HTMLViewer1", .at = {242, 12, 150, 140}, .visible = false, .enabled = false});
    HTMLViewer1->setFramesPictures();
    // the record's icon: nothing in it for the keyboard
    HTMLViewer1->setTabStop(false);
    design::control(ProgressWheel1, this, {.name = "ProgressWheel1", .at = {288, 69, 37, 36}, .visible = false});
    // The progress wheel is parented to the record viewer, so it shows inside the viewer's area.
    ProgressWheel1->setParentControl(HTMLViewer1.get());
    design::label(OSText, this,
                  {.name = "OSText",
                   .at = {245, 337, 162, 14},
                   .text = "Aucune",
                   .size = 11,
                   .multiline = true,
                   .visible = false});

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
    design::label(StaticText7, this,
                  {.name = "StaticText7",
                   .at = {245, 320, 103, 20},
                   .text = "Compatibilité :",
                   .size = 11,
                   .bold = true,
                   .visible = false});
    design::picture(Canvas5, this,
                    {.name = "Canvas5", .at = {212, 325, 22, 24}, .backdrop = OSCompatibility(), .visible = false});
    design::label(BinarText, this,
                  {.name = "BinarText", .at = {245, 368, 162, 20}, .text = "Aucune", .size = 11, .visible = false});
    design::label(StaticText9, this,
                  {.name = "StaticText9",
                   .at = {245, 354, 88, 20},
                   .text = "Architecture :",
                   .size = 11,
                   .bold = true,
                   .visible = false});
    design::picture(Canvas6, this,
                    {.name = "Canvas6", .at = {212, 360, 22, 24}, .backdrop = iconearchitMask(), .visible = false});
    design::label(test, this, {.name = "test", .at = {245, 404, 162, 20}, .text = "...", .size = 11, .visible = false});
    design::label(StaticText10, this,
                  {.name = "StaticText10",
                   .at = {245, 391, 103, 20},
                   .text = "Poids du fichier :",
                   .size = 11,
                   .bold = true,
                   .visible = false});
    design::picture(Canvas1, this,
                    {.name = "Canvas1", .at = {212, 397, 22, 22}, .backdrop = icondownMask(), .visible = false});
    design::label(StaticText11, this,
                  {.name = "StaticText11",
                   .at = {245, 426, 41, 20},
                   .text = "Note :",
                   .size = 11,
                   .bold = true,
                   .visible = false});
    design::label(MarkText, this,
                  {.name = "MarkText", .at = {245, 440, 23, 20}, .text = "0/5", .size = 11, .visible = false});
    design::picture(Canvas2, this,
                    {.name = "Canvas2", .at = {212, 434, 22, 22}, .backdrop = iconstarMask(), .visible = false});
    design::picture(Canvas17, this,
                    {.name = "Canvas17", .at = {321, 441, 86, 20}, .backdrop = rondstarMask(), .visible = false});
    design::picture(StarSoft, this, {.name = "StarSoft", .at = {321, 438, 100, 20}, .visible = false});
    design::label(CatText2, this,
                  {.name = "CatText2", .at = {245, 476, 117, 20}, .text = "Aucune", .size = 11, .visible = false});
    design::label(StaticText1, this,
                  {.name = "StaticText1",
                   .at = {245, 463, 68, 20},
                   .text = "Catégorie :",
                   .size = 11,
                   .bold = true,
                   .visible = false});
    design::picture(Canvas3, this,
                    {.name = "Canvas3", .at = {212, 469, 22, 22}, .backdrop = iconeCatMask(), .visible = false});
    design::picture(Lang_it, this, {.name = "Lang_it", .at = {375, 503, 24, 24}, .backdrop = It(), .visible = false});
    design::picture(Lang_All, this,
                    {.name = "Lang_All", .at = {349, 503, 24, 24}, .backdrop = All(), .visible = false});
    design::picture(Lang_fr, this, {.name = "Lang_fr", .at = {323, 503, 24, 24}, .backdrop = Fr(), .visible = false});
    design::picture(lang_en, this, {.name = "lang_en", .at = {297, 503, 24, 24}, .backdrop = En(), .visible = false});
    design::label(StaticText8, this,
                  {.name = "StaticText8",
                   .at = {218, 505, 63, 20},
                   .text = "Langages :",
                   .size = 11,
                   .bold = true,
                   .visible = false});
    design::picture(Canvas14, this, {.name = "Canvas14", .at = {196, -2, 1, 72}, .backdrop = fondcadre001()});

    // The border sliders sit outside the 800-wide window. They hold the top and bottom border
    // values (0 and 23) that Event_Open and the slider handlers pass to SetBorder.
    design::control(sldTop, this, {.name = "sldTop", .at = {832, 124, 100, 16}})->setValue(0);
    design::control(sldBottom, this, {.name = "sldBottom", .at = {822, 501, 100, 16}})->setValue(23);

    design::picture(Canvas18, this, {.name = "Canvas18", .at = {411, 447, 198, 35}});
    design::label(StaticText6, this,
                  {.name = "StaticText6",
                   .at = {788, 662, 296, 20},
                   .text = "ERROR Date",
                   .size = 11,
                   .align = 3,
                   .color = kGrey});
    design::label(StaticText14, this,
                  {.name = "StaticText14",
                   .at = {506, 578, 144, 20},
                   .text = "Mise à jour de la base :",
                   .size = 11,
                   .color = kGrey,
                   .visible = false});
    // The database update progress runs from 0 to 100 and starts hidden with its label.
    design::control(ProgressBar1, this, {.name = "ProgressBar1", .at = {637, 581, 147, 15}, .visible = false});
    ProgressBar1->setMaximum(100);
    ProgressBar1->setValue(0);

    sldTop->ValueChanged = [this] { sldTop_ValueChanged(); };
    sldBottom->ValueChanged = [this] { sldBottom_ValueChanged(); };
    bindRecordHandlers();
    bindCommandHandlers();
}

// Start-up

void Mainwin::EditField1_Open() { checkupdate->setMode(1); }

// LoadSettings must come before the steps that read checklangage and CheminDownload: the assistant
// check, the downloads folder, the stale file removal and the backdrop choice. Without it, each
// would see only the design text.
void Mainwin::Event_Open()
{
    carbon::ChangeWindowAttributes(carbon::windowRefOf(this), carbon::kWindowUnifiedLookAttributes, 0);

    int32_t systemVersion = 0;
    // When Gestalt answers and the version is at least the compared value, the sliders set the
    // border and the bottom bar is 48 high. Otherwise there is no SetBorder call and the bar is 78
    // high.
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
    // With no valid catalogue file, neither the catalogue nor the favourites are loaded, and both
    // lists stay as created.
    if (catalogue.IsValid()) {
        ParseBDD(catalogue);
        LoadFav();
    }

    About1()->Close();

    // An empty language means no settings ever named one, so the welcome assistant opens.
    if (checklangage->Text().empty())
        assistantaccueil()->Show();

    Timer2->setMode(1);

    // The downloads folder is created from the saved path only when a path was saved.
    if (!CheminDownload->Text().empty())
        fw::FolderItem(downloadsFolderPath(CheminDownload->Text())).CreateAsFolder();

    removeStaleTemporaryFiles();

    // The backdrop is chosen here, after the language is loaded. It is the same picture
    // prepareAhead decodes from savedLanguage, so a decode done ahead is the one used.
    setBackdrop(isEnglish(checklangage->Text()) ? fondbienvenueEN() : fondbienvenueFR());

    // the keys start in the catalogue: the arrows move through the records
    ListBox1->SetFocus();
}

// Reads up to three strings from the settings file. *read is false only when the file exists but
// was refused: too large, unreadable, or not a plain file nor a link to one. A missing file or an
// invalid path still counts as read, with an empty result.
Mainwin::StringArray Mainwin::savedSettings(bool* read)
{
    StringArray saved;
    const fw::FolderItem prefs = settingsFile();
    bool wasRead = !prefs.IsValid();
    if (!wasRead) {
        // a link to a file of the user's is read through; one that leads to no file yet is as
        // no file
        fw::RegularFile::Refusal why = fw::RegularFile::Refusal::None;
        if (auto in = prefs.OpenOwnBinaryFile(kSettingsBytes, fw::RegularFile::Links::ToRegularFile, &why)) {
            // Reading stops after three strings or at end of file. A file with two strings gives
            // two, and bytes after the third string are ignored.
            while (saved.size() < 3 && !in->EOF_())
                saved.push_back(in->ReadPString());
            (void)in->Close();
        }
        // The refusal is judged from why, not from whether the open returned a file, so a missing
        // file reads as an empty file.
        wasRead = why == fw::RegularFile::Refusal::None || why == fw::RegularFile::Refusal::Missing;
    }
    if (read)
        *read = wasRead;
    return saved;
}

fw::String Mainwin::savedLanguage()
{
    const StringArray saved = savedSettings();
    // The second saved string is the language. A file with fewer than two strings gives an empty
    // String, which isEnglish then judges.
    return saved.size() > 1 ? saved[1] : String();
}

void Mainwin::LoadSettings()
{
    // a short file leaves the fields it does not reach as they are
    const StringArray saved = savedSettings();
    // The fields are in the order Timer3_Action writes them. saved holds at most three strings, so
    // fields[i] never runs past the array. With two saved strings, CheminDownload keeps its design
    // text "".
    fw::EditField* const fields[] = {EditField1.get(), checklangage.get(), CheminDownload.get()};
    for (std::size_t i = 0; i < saved.size(); ++i)
        fields[i]->setText(saved[i]);
}

// Reads the catalogue and decodes pictures ahead of the window. It takes the language from the
// file through savedLanguage, not from checklangage, so it does not depend on LoadSettings having
// filled the fields.
void Mainwin::prepareAhead()
{
    const fw::FolderItem catalogue = catalogueFile();
    if (catalogue.IsValid())
        catalogue::Catalogue::readAhead(catalogue.NativePath());
    const bool english = isEnglish(savedLanguage());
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

// The order is: stop a pending version check, flush a pending settings write, save the favourites,
// then ask the application to quit.
void Mainwin::Event_Close()
{
    // a check still waiting for the server ends with the window
    m_versionQuery->Disconnect();
    // a settings change of the last half second is not lost to the quit
    if (Timer3->Mode() == 1) {
        // Mode is set to 0 before the action runs, which stops the timer so the write is not
        // repeated after the flush.
        Timer3->setMode(0);
        Timer3_Action();
    }
    SaveFav();
    // Quitting is skipped when there is no application instance.
    if (fw::Application* app = fw::Application::instance())
        app->Quit(0);
}

// Clicks on the background outside the border strips: not consumed.
bool Mainwin::MouseDownEvent(int32_t, int32_t) { return false; }

// Settings

void Mainwin::EditField1_TextChange() { Timer3->setMode(1); }
void Mainwin::CheminDownload_TextChange() { Timer3->setMode(1); }

// Writes all three fields as length-prefixed strings, or nothing. If any field is longer than
// kSettingsTextBytes, fits is false and no file is opened. reportWrite then gets tooLong and the
// old file stays as it was.
void Mainwin::Timer3_Action()
{
    const fw::FolderItem file = settingsFile();
    if (!file.IsValid())
        return;
    // A text longer than a length byte can say is never saved cut: the file keeps what it held.
    const bool fits = EditField1->Text().size() <= kSettingsTextBytes &&
        checklangage->Text().size() <= kSettingsTextBytes && CheminDownload->Text().size() <= kSettingsTextBytes;
    // A link to a file of the user's is written through and stays. A file the start refused
    // counts as none, and the fields replace it: the name itself, so what a refused link leads
    // to is never written.
    auto out = fits ? file.CreateOwnBinaryFile(fw::RegularFile::Links::ToRegularFile, kSettingsBytes) : nullptr;
    bool written = false;
    if (out) {
        out->WritePString(EditField1->Text());
        out->WritePString(checklangage->Text());
        out->WritePString(CheminDownload->Text());
        // written is the result of Close, so a failure that only shows on closing still counts as
        // not written.
        written = out->Close();
    }
    // The refusal is always None here. A write that failed for a reason other than length is
    // explained from the state of the target and its folder.
    reportWrite(SavedFile::Settings, written, file, fw::RegularFile::Refusal::None, !fits);
}

// What a killed run was writing stays beside its target, and a burn would take it along.
// Another run with its own settings may share these folders: what it is writing is held, and
// stays.
void Mainwin::removeStaleTemporaryFiles()
{
    // The downloads folder is cleared only when a path was saved.
    if (!CheminDownload->Text().empty())
        fw::removeStaleTemporaryFiles(fw::FolderItem(downloadsFolderPath(CheminDownload->Text())));
    fw::removeStaleTemporaryFiles(fw::SpecialFolder::Desktop());
    fw::removeStaleTemporaryFiles(bundledCatalogueFile().Parent());
    fw::removeStaleTemporaryFiles(userCatalogueFile().Parent());
    // a disc image may have been on its way to any folder: the burn noted where
    kit::removeUnfinishedImages();
    // and a PDF to any folder
    fw::removeUnfinishedPrints();
    // In the preferences folder, the call is given the names of the four files this program keeps
    // there: settings, favourites and the two unfinished-work records.
    fw::removeStaleTemporaryFiles(settingsFile().Parent(),
                                  {settingsFile().Name(), favouritesFile().Name(), kit::unfinishedImagesRecord().Name(),
                                   fw::unfinishedPrintsRecord().Name()});
    // and beside the files the settings and the favourites link to
    for (const fw::FolderItem& linked :
         {settingsFile().OwnFileWrittenAt(kSettingsBytes), favouritesFile().OwnFileWrittenAt(kFavouritesBytes)}) {
        // A linked file in the preferences folder itself is skipped, since the call above already
        // covers that folder.
        if (linked.IsValid() && !(linked.Parent() == settingsFile().Parent()))
            fw::removeStaleTemporaryFiles(linked.Parent(), {linked.Name()});
    }
}

namespace {

// Why the start left a file unread, as the box says it.
fw::String refusalWords(fw::RegularFile::Refusal refused, bool english)
{
    // Any refusal without its own case, not only one for a file that is not plain, gets the
    // not-a-plain-file words.
    switch (refused) {
    case fw::RegularFile::Refusal::TooLarge:
        return english ? "it is larger than such a file can be" : "il est plus grand que ne peut l'être un tel fichier";
    case fw::RegularFile::Refusal::Unreadable:
        return english ? "it could not be read" : "il n'a pas pu être lu";
    default:
        return english ? "it is neither a plain file nor a link to one"
                       : "ce n'est ni un fichier ordinaire ni un lien vers un tel fichier";
    }
}

} // namespace

// Tells the user of a failed write at most once per file until a write of that file succeeds.
// Fail: box, told set. Fail again: silent. Succeed: told cleared. Fail: box again. A write to the
// other file has its own flag.
void Mainwin::reportWrite(SavedFile which, bool written, const fw::FolderItem& file, fw::RegularFile::Refusal refused,
                          bool tooLong)
{
    bool& told = which == SavedFile::Settings ? m_settingsWriteTold : m_favouritesWriteTold;
    // A success, or a failure already reported, only updates the flag. Success clears it; a
    // repeated failure leaves it set.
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
        text = english ? "Your favorites could not be saved in this file:\r"
                       : "Vos favoris n'ont pas pu être enregistrés dans ce fichier :\r";
    text += file.NativePath() + "\r\r";
    // where the write went: the file a link here leads to, or the name itself
    const fw::FolderItem target =
        file.OwnFileWrittenAt(which == SavedFile::Settings ? kSettingsBytes : kFavouritesBytes);
    const fw::FolderItem folder = target.Parent();
    // Checked after the failed write, so an existing plain file here is one the failed write left
    // unchanged.
    const bool hadContent = target.Exists() && !target.Directory();
    if (refused != fw::RegularFile::Refusal::None) {
        text += english
            ? "It was not read at the start: " + refusalWords(refused, english) + ". It is left as it is"
            : "Il n'a pas été lu au démarrage : " + refusalWords(refused, english) + ". Il est laissé tel quel";
    } else {
        // The most specific cause wins: too long, then a missing folder, then a folder in the
        // file's place, then the generic read-only or full disk.
        if (tooLong)
            text += english ? "The path of the downloads folder is too long to be kept (more than 255 bytes). "
                            : "Le chemin du dossier de téléchargement est trop long pour être enregistré (plus de 255 "
                              "octets). ";
        else if (!folder.Directory())
            text += english ? "Its folder does not exist, or is not a folder. "
                            : "Son dossier n'existe pas, ou n'est pas un dossier. ";
        else if (target.Directory())
            text += english ? "A folder is in the way of this file. " : "Un dossier occupe la place de ce fichier. ";
        else
            text += english ? "The folder may be read-only or the disk full. "
                            : "Le dossier est peut-être protégé en écriture ou le disque plein. ";
        if (hadContent)
            text += english ? "What the file held before is kept" : "Le contenu précédent du fichier est conservé";
        else
            text += english ? "Nothing was saved" : "Rien n'a été enregistré";
    }
    const fw::Application* app = fw::Application::instance();
    // During a quit the sentence just ends. The promise that changes stay in use until quitting
    // would no longer hold.
    if (app && app->quitRequested())
        text += ".";
    else
        text += english ? "; your changes stay in use until you quit."
                        : " ; vos changements restent en usage jusqu'à ce que vous quittiez.";
    // a logout or a kill: nobody may be there to answer, and nothing may hold the quit
    if (fw::Application::quitBySignal()) {
        // Each '\r' becomes one space unless the line is empty or already ends in one. For example
        // "file:\r/p\r\rIt" becomes "file: /p It".
        String line;
        for (const char c : text) {
            if (c != '\r')
                line += c;
            else if (!line.empty() && line.back() != ' ')
                line += ' ';
        }
        std::fprintf(stderr, "Lunavelt: %s\n", line.c_str());
        return;
    }
    // Otherwise the message is shown in a box, in the language of checklangage.
    fw::MsgBox(text);
}

// Only the first byte of the key is checked. Down and Up move the catalogue selection and return
// true. At either end they return false so the key passes on. With no selection (-1), Down goes to
// row 0 and Up does nothing.
bool Mainwin::Event_KeyDown(const String& key)
{
    if (key.empty())
        return false;
    const int c = static_cast<unsigned char>(key[0]);
    if (c == fw::kDownArrowKey) {
        // With 5 rows at index 4 the test 4 < 4 fails: nothing moves and false is returned.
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
    // Showing the catalogue brings back both category popups and the active tab pictures.
    PagePanel1->setValue(0);
    Canvas16->setBackdrop(TBListFR1());
    Canvas13->setBackdrop(TBListFR2());
    ChangeCat->setVisible(true);
    ChangeCat1->setVisible(true);
    // with no catalogue row chosen there is nothing to add
    Toolbar11->ToolItem3->setEnabled(ListBox1->ListIndex() >= 0);
}

// Always shows the favourites page and its tab pictures. Only a click on the label hides the
// category popups and disables ToolItem3; a click on Canvas13 leaves them as they were.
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

// Each tab click returns false, so the click is not consumed after the page switch.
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

// Either slider passes both current values, so the border always takes the latest top and bottom
// together.
void Mainwin::sldTop_ValueChanged() { SetBorder(sldTop->Value(), sldBottom->Value()); }
void Mainwin::sldBottom_ValueChanged() { SetBorder(sldTop->Value(), sldBottom->Value()); }
