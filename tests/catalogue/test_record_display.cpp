#include "support/CaseName.h"
#include "support/HttpTestServer.h"
#include "support/ProgramFixture.h"
#include "support/TestData.h"

#include "catalogue/Mainwin.h"
#include "catalogue/ShowScreen.h"
#include "framework/HTMLViewer.h"
#include "framework/Timer.h"
#include "shell/Pictures.h"
#include "shell/ServerSettings.h"

#include <httplib.h>

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QFocusEvent>
#include <QImage>
#include <QTest>
#include <QWidget>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <initializer_list>
#include <optional>
#include <thread>
#include <tuple>

namespace {

// Every field of a record; addresses point nowhere outside this machine.
struct Rec {
    std::string name;
    std::string mark = "3";
    std::string all = "non", en = "non", fr = "non", it = "non";
    std::string screen = "Aucun";
    std::string remark = "Aucune";
    std::string icon = "sans icone"; // the file holds no empty text
    std::string cat = "Jeux";
    std::string version = "1.0";
};

std::string escaped(const std::string& s)
{
    std::string out;
    for (char c : s)
        out += c == '&' ? std::string("&amp;") : c == '<' ? std::string("&lt;") : std::string(1, c);
    return out;
}

std::string catalogue(const std::vector<Rec>& recs)
{
    std::string body = "<key>date</key><string>2026-01-01</string>";
    for (const Rec& r : recs) {
        const std::string v[18] = {"Binar " + r.name,
                                   r.cat,
                                   "http://127.0.0.1:9/" + r.name + ".dmg",
                                   "English " + r.name,
                                   "Français " + r.name,
                                   r.icon,
                                   r.all,
                                   r.en,
                                   r.fr,
                                   r.it,
                                   r.mark,
                                   "editor",
                                   "OS " + r.name,
                                   r.remark,
                                   r.screen,
                                   "Size " + r.name,
                                   r.version,
                                   "http://127.0.0.1:9/" + r.name};
        body += "<key>" + escaped(r.name) + "</key><dict>";
        for (int i = 0; i < 18; ++i)
            body += "<key>k</key><string>" + escaped(v[i]) + "</string>";
        body += "</dict>";
    }
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>" + body + "</dict></plist>\n";
}

// no catalogue check at launch: its message would mix with what these tests watch
const std::string kFrench = bytesOf({.launchCheck = "noupdate", .language = "French"});
const std::string kEnglish = bytesOf({.launchCheck = "noupdate", .language = "English"});

class RecordDisplay : public ProgramFixture {
protected:
    void start(const std::string& settings, const std::vector<Rec>& recs)
    {
        writeSettings(settings);
        writeCatalogue(catalogue(recs));
        startProgram();
        ASSERT_EQ(Mainwin()->ListBox1->ListCount(), static_cast<int>(recs.size()));
    }
};

// A red square served on 127.0.0.1, slowly enough that the wheel can be seen turning.
class IconSite {
public:
    IconSite()
    {
        const QByteArray png = pngBytes(32, 32);
        m_png.assign(png.constData(), static_cast<std::size_t>(png.size()));
        m_http.handle("/icon.png", [this](const httplib::Request&, httplib::Response& res) {
            ++requests;
            std::this_thread::sleep_for(std::chrono::milliseconds(delayMs.load()));
            res.set_content(m_png, "image/png");
            ++answered;
        });
    }
    ~IconSite() { m_http.stop(); }
    std::string icon() const { return m_http.url("/icon.png"); }
    std::atomic<int> requests{0};
    // Replies on their way: the handler has returned.
    std::atomic<int> answered{0};
    std::atomic<int> delayMs{150};

private:
    HttpTestServer m_http;
    std::string m_png;
};

// The still pictures a fade lays over a window, while they show.
int fadeOverlays()
{
    int n = 0;
    for (QWidget* w : QApplication::allWidgets())
        if (w->objectName() == QStringLiteral("kitOverlayWindow") && w->isVisible())
            ++n;
    return n;
}

bool showsRed(QWidget* w)
{
    const QImage img = w->grab().toImage();
    for (int y = 0; y < img.height(); y += 2)
        for (int x = 0; x < img.width(); x += 2)
            if (img.pixelColor(x, y) == QColor(Qt::red))
                return true;
    return false;
}

} // namespace

namespace {
class RecordDisplayLanguage : public RecordDisplay, public ::testing::WithParamInterface<bool> { };
} // namespace

TEST_P(RecordDisplayLanguage, EachRecordInEachLanguage)
{
    const bool english = GetParam();
    const std::vector<Rec> recs = {
        {.name = "Alpha",
         .mark = "1",
         .en = "oui",
         .screen = "http://127.0.0.1:9/a.png",
         .remark = "EN PARTENARIAT AVEC PIM-TESSARO.",
         .cat = "Musiques & Vidéos"},
        {.name = "Bravo", .mark = "2", .fr = "OUI", .screen = "aucun", .remark = "En partenariat avec Pim-Tessaro. "},
        {.name = "Charlie", .mark = "3", .all = "Oui", .screen = " Aucun"},
        {.name = "Delta", .mark = "4", .it = "oui", .screen = "ftp://127.0.0.1/d.png"},
        {.name = "Echo", .mark = "5", .all = "oui", .en = "oui", .fr = "oui", .it = "oui"},
        {.name = "Foxtrot", .mark = "0"},
        {.name = "Golf", .mark = "4"},
        {.name = "Hotel", .mark = "-2"},
        {.name = "India", .mark = "5"},
        {.name = "Juliett", .mark = "12"},
        {.name = "alpha", .mark = "5", .all = "oui", .version = "9.9"},
    };
    struct Case {
        int row;
        const char* shows; // the record whose fields appear
        const char* mark;
        fw::PicturePtr (*stars)(); // nullptr: no star picture at all
        bool en, fr, all, it;
        bool screenshot, partner;
    };
    // in this order: each row starts from what the row before left on screen
    const Case cases[] = {
        {0, "Alpha", "1/5", Star1, true, false, false, false, true, true},
        {1, "Bravo", "2/5", Star2, false, true, false, false, false, false},
        {2, "Charlie", "3/5", Star3, false, false, true, false, true, false},
        {3, "Delta", "4/5", Star4, false, false, false, true, true, false},
        {4, "Echo", "5/5", Star5, true, true, true, true, false, false},
        {5, "Foxtrot", "0/5", nullptr, false, false, false, false, false, false},
        {6, "Golf", "4/5", Star4, false, false, false, false, false, false},
        {7, "Hotel", "-2/5", nullptr, false, false, false, false, false, false},
        {8, "India", "5/5", Star5, false, false, false, false, false, false},
        {9, "Juliett", "12/5", nullptr, false, false, false, false, false, false},
        // a name equal but for case shows the first record of that name
        {10, "Alpha", "1/5", Star1, true, false, false, false, true, true},
    };
    start(english ? kEnglish : kFrench, recs);
    class Mainwin* w = Mainwin();
    EXPECT_TRUE(w->Canvas10->Visible());
    EXPECT_FALSE(w->NameText->Visible());
    EXPECT_FALSE(w->Toolbar11->ToolItem3->Enabled());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        const std::string n = c.shows;
        w->ListBox1->setListIndex(c.row);
        EXPECT_EQ(w->NameText->Text(), n);
        EXPECT_EQ(w->VersionText->Text(), "1.0");
        EXPECT_EQ(w->OSText->Text(), "OS " + n);
        EXPECT_EQ(w->BinarText->Text(), "Binar " + n);
        EXPECT_EQ(w->test->Text(), "Size " + n);
        EXPECT_EQ(w->SizeText, "Size " + n);
        EXPECT_EQ(w->DownLinkText, "http://127.0.0.1:9/" + n + ".dmg");
        EXPECT_EQ(w->WebLinkText, "http://127.0.0.1:9/" + n);
        EXPECT_EQ(w->FrDescText->Text(), (english ? "English " : "Français ") + n);
        EXPECT_EQ(w->CatText->Text(), n == "Alpha" ? "Musiques & Vidéos" : "Jeux");
        EXPECT_EQ(w->CatText2->Text(),
                  n == "Alpha" ? (english ? "Musics & Videos" : "Musiques & Vidéos") : (english ? "Games" : "Jeux"));
        EXPECT_EQ(w->MarkText->Text(), c.mark);
        EXPECT_TRUE(w->StarSoft->Visible());
        if (c.stars) {
            EXPECT_EQ(w->StarSoft->Backdrop(), c.stars());
            EXPECT_TRUE(c.stars()->HasMask());
        } else {
            EXPECT_EQ(w->StarSoft->Backdrop(), nullptr);
        }
        EXPECT_EQ(w->lang_en->Visible(), c.en);
        EXPECT_EQ(w->Lang_fr->Visible(), c.fr);
        EXPECT_EQ(w->Lang_All->Visible(), c.all);
        EXPECT_EQ(w->Lang_it->Visible(), c.it);
        EXPECT_EQ(w->EnBox->Value(), c.en);
        EXPECT_EQ(w->ShowCaptureBTN1->Enabled(), c.screenshot);
        EXPECT_EQ(w->ShowCaptureBTN2->Enabled(), c.screenshot);
        EXPECT_EQ(w->Canvas11->Visible(), c.partner);
        // the pane replaced the welcome picture
        EXPECT_FALSE(w->Canvas10->Visible());
        EXPECT_FALSE(w->Canvas18->Visible());
        EXPECT_EQ(w->Backdrop(), fondgris());
        const std::vector<fw::Control*> revealed = {w->DownloadBTN1.get(),    w->DownloadBTN2.get(),
                                                    w->ShowWebsiteBTN1.get(), w->Canvas17.get(),
                                                    w->HTMLViewer1.get(),     w->RemarqueText.get()};
        for (fw::Control* c : revealed)
            EXPECT_TRUE(c->Visible()) << c->Name;
        EXPECT_TRUE(w->Toolbar11->ToolItem3->Enabled());
        EXPECT_FALSE(w->PushButton1->Enabled());
        // every selection applies the language once more
        EXPECT_EQ(w->PagePanel2->Value(), english ? 1 : 0);
    }
    EXPECT_EQ(w->Title(),
              english ? "Tallowmarch Lunavelt - The freeware for all !"
                      : "Tallowmarch Lunavelt - Le gratuiciel pour tous !");
    EXPECT_TRUE(m_messages.empty());
}

INSTANTIATE_TEST_SUITE_P(RecordDisplay, RecordDisplayLanguage, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "English" : "French");
                         });

TEST_F(RecordDisplay, ClearedSelectionOrUnsetLanguageKeepsWhatIsShown)
{
    start(kFrench, {{.name = "Alpha", .mark = "5"}, {.name = "Bravo", .mark = "2"}, {.name = "Charlie", .mark = "1"}});
    class Mainwin* w = Mainwin();
    w->ListBox1->setListIndex(0);
    ASSERT_EQ(w->NameText->Text(), "Alpha");

    // no row selected: the details stay
    w->ListBox1->setListIndex(-1);
    w->Categorie->setText("Jeux");
    EXPECT_EQ(w->ListBox1->ListIndex(), -1);
    EXPECT_EQ(w->NameText->Text(), "Alpha");
    EXPECT_EQ(w->StarSoft->Backdrop(), Star5());

    // no language chosen: the description and the window's texts stay, the rest follows
    w->checklangage->setText("");
    w->setTitle("untouched");
    w->ListBox1->setListIndex(1);
    EXPECT_EQ(w->NameText->Text(), "Bravo");
    EXPECT_EQ(w->MarkText->Text(), "2/5");
    EXPECT_EQ(w->FrDescText->Text(), "Français Alpha");
    EXPECT_EQ(w->Title(), "untouched");
}

TEST_F(RecordDisplay, PressOnTheWelcomePanelRevealsTheEmptyPaneOnce)
{
    start(kFrench, {{.name = "Alpha"}});
    class Mainwin* w = Mainwin();
    w->Show();
    ASSERT_TRUE(w->Canvas10->Visible());
    fw::Timer::setTimeScale(0.05); // the fade's steps
    QTest::mouseClick(w->Canvas10->widget(), Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
    EXPECT_FALSE(w->Canvas10->Visible());
    EXPECT_EQ(w->Backdrop(), fondgris());
    EXPECT_TRUE(w->NameText->Visible());
    EXPECT_EQ(w->NameText->Text(), "Aucun");
    EXPECT_EQ(w->OSText->Text(), "Aucune");
    EXPECT_EQ(w->MarkText->Text(), "0/5");
    EXPECT_EQ(w->test->Text(), "...");
    EXPECT_EQ(w->DownLinkText, "");
    // no record, so none of its commands: nothing to download, no site, no screenshot
    EXPECT_FALSE(w->ShowCaptureBTN1->Visible());
    EXPECT_FALSE(w->DownloadBTN1->Visible());
    EXPECT_FALSE(w->ShowWebsiteBTN1->Visible());
    EXPECT_FALSE(w->lang_en->Visible());
    // the fade runs on and ends without touching the pane
    EXPECT_TRUE(pumpUntil([] { return fadeOverlays() == 0; }));
    EXPECT_FALSE(w->Canvas10->Visible());
    EXPECT_TRUE(w->NameText->Visible());
}

TEST_F(RecordDisplay, IconIsLoadedOnlyFromWebAddresses)
{
    IconSite site;
    start(kFrench,
          {{.name = "Web", .icon = site.icon()},
           {.name = "Local", .icon = "file:///etc/hostname"},
           {.name = "Relative", .icon = "icon.png"}});
    class Mainwin* w = Mainwin();
    w->Show();
    QWidget* viewer = w->HTMLViewer1->widget();

    w->ListBox1->setListIndex(0);
    EXPECT_EQ(w->IconText, site.icon());
    EXPECT_TRUE(w->ProgressWheel1->Visible());
    ASSERT_TRUE(pumpUntil([&] { return !w->ProgressWheel1->Visible(); }));
    EXPECT_EQ(site.requests.load(), 1);
    EXPECT_TRUE(pumpUntil([&] { return showsRed(viewer); }));

    for (int row : {1, 2}) {
        SCOPED_TRACE(row);
        w->ListBox1->setListIndex(0);
        ASSERT_TRUE(pumpUntil([&] { return !w->ProgressWheel1->Visible() && showsRed(viewer); }));
        const int before = site.requests.load();
        w->ListBox1->setListIndex(row);
        EXPECT_FALSE(w->ProgressWheel1->Visible());
        EXPECT_TRUE(pumpUntil([&] { return !showsRed(viewer); }));
        pumpFor(300); // a request for this record would reach the site meanwhile
        // nothing fetched, and the previous record's icon is gone
        EXPECT_EQ(site.requests.load(), before);
        EXPECT_FALSE(showsRed(viewer));
        EXPECT_EQ(w->HTMLViewer1->URL(), "");
    }

    // the same record again loads its icon again
    const int before = site.requests.load();
    w->ListBox1->setListIndex(0);
    w->ListBox1->setListIndex(0);
    ASSERT_TRUE(pumpUntil([&] { return !w->ProgressWheel1->Visible() && site.requests.load() >= before + 1; }));

    // a load still running when a record without a web icon is chosen does not land later
    site.delayMs = 400;
    w->ListBox1->setListIndex(2);
    processEvents();
    const int asked = site.requests.load();
    w->ListBox1->setListIndex(0);
    ASSERT_TRUE(pumpUntil([&] { return site.requests.load() > asked; }));
    w->ListBox1->setListIndex(1);
    ASSERT_TRUE(pumpUntil([&] { return site.answered.load() == site.requests.load(); }));
    pumpFor(100); // the reply that was on its way must not land
    EXPECT_FALSE(showsRed(viewer));
    EXPECT_FALSE(w->ProgressWheel1->Visible());
}

// However the list gets the keyboard focus, no record is chosen for the user: the welcome panel
// stays until a row is chosen, and the keys still start from the first row.
TEST_F(RecordDisplay, FocusAloneSelectsNoRow)
{
    start(kFrench, {{.name = "Alpha"}, {.name = "Bravo"}});
    class Mainwin* w = Mainwin();
    w->Show();
    const Qt::FocusReason reasons[] = {Qt::ActiveWindowFocusReason, Qt::TabFocusReason,   Qt::PopupFocusReason,
                                       Qt::OtherFocusReason,        Qt::MouseFocusReason, Qt::BacktabFocusReason};
    for (fw::ListBox* list : {w->ListBox1.get(), w->ListBoxFav.get()}) {
        list->AddRow("Alpha"); // the favourites need a row too
        for (Qt::FocusReason reason : reasons) {
            SCOPED_TRACE(list->Name + " reason " + std::to_string(reason));
            QWidget* view = list->widget();
            QFocusEvent out(QEvent::FocusOut, reason);
            QCoreApplication::sendEvent(view, &out);
            QFocusEvent in(QEvent::FocusIn, reason);
            QCoreApplication::sendEvent(view, &in);
            EXPECT_EQ(list->ListIndex(), -1);
            EXPECT_TRUE(w->Canvas10->Visible());
            EXPECT_FALSE(w->NameText->Visible());
            EXPECT_FALSE(w->PushButton1->Enabled());
        }
    }
    w->ListBox1->widget()->setFocus(Qt::ActiveWindowFocusReason);
    QTest::keyClick(w->ListBox1->widget(), Qt::Key_Down);
    EXPECT_EQ(w->ListBox1->ListIndex(), 0);
    EXPECT_EQ(w->NameText->Text(), "Alpha");
}

// The welcome panel lies over the list: a press on a row chooses that row, a press below the
// rows shows the empty sheet.
TEST_F(RecordDisplay, PressOnTheWelcomePanelOverARowChoosesIt)
{
    start(kFrench, {{.name = "Alpha"}, {.name = "Bravo", .mark = "4"}});
    class Mainwin* w = Mainwin();
    w->Show();
    w->SearchFieldToolbarItem1->SetFocus(); // where the user clicked first
    ASSERT_TRUE(w->Canvas10->Visible());
    // row 1 of the list, in the panel's coordinates
    const int x = w->ListBox1->Left() - w->Canvas10->Left() + 40;
    const int y = w->ListBox1->Top() - w->Canvas10->Top() + 30;
    QTest::mouseClick(w->Canvas10->widget(), Qt::LeftButton, Qt::NoModifier, QPoint(x, y));
    EXPECT_FALSE(w->Canvas10->Visible());
    EXPECT_EQ(w->ListBox1->ListIndex(), 1);
    EXPECT_EQ(w->NameText->Text(), "Bravo");
    EXPECT_EQ(w->MarkText->Text(), "4/5");
    EXPECT_TRUE(w->Toolbar11->ToolItem3->Enabled());
}

// A star picture that cannot be read draws nothing; the other ratings still draw theirs.
TEST_F(RecordDisplay, UnreadableStarPictureDrawsNothing)
{
    writeFile(resourcesPath() + "/Star3.jpg", "not a picture");
    QFile::remove(QString::fromStdString(resourcesPath() + "/Star2Mask.jpg"));
    start(kFrench, {{.name = "Three", .mark = "3"}, {.name = "Two", .mark = "2"}, {.name = "Four", .mark = "4"}});
    class Mainwin* w = Mainwin();
    w->ListBox1->setListIndex(2);
    EXPECT_EQ(w->StarSoft->Backdrop(), Star4());
    w->ListBox1->setListIndex(0);
    EXPECT_EQ(w->MarkText->Text(), "3/5");
    EXPECT_EQ(w->StarSoft->Backdrop(), nullptr);
    w->ListBox1->setListIndex(1);
    EXPECT_EQ(w->StarSoft->Backdrop(), Star2()) << "a missing mask leaves the stars unmasked";
    EXPECT_TRUE(w->StarSoft->Visible());
}

namespace {

// An address a record names for its icon or its screenshot page.
struct CatalogueAddressCase {
    const char* what;
    bool publicCatalogue; // the catalogue's server stands for a public one
    bool onPublicServer; // the address is the public server's, else a local one's
    bool byName; // "localhost" in place of 127.0.0.1
    bool fetched;
};

const CatalogueAddressCase kCatalogueAddresses[] = {
    {"public catalogue names local server", true, false, false, false},
    {"public catalogue names local server by name", true, false, true, false},
    {"public catalogue names public server", true, true, false, true},
    // local servers among themselves stay free, as a local page's pictures do
    {"local catalogue names local server", false, false, false, true},
};

class CatalogueAddresses : public RecordDisplay,
                           public ::testing::WithParamInterface<std::tuple<CatalogueAddressCase, bool>> { };

} // namespace

// A catalogue from a public server is public content: what it names is held to the guard of
// a public page's links. An icon at a local address was fetched from a public server's catalogue.
TEST_P(CatalogueAddresses, ReachTheLocalNetworkOnlyFromALocalCatalogue)
{
    const CatalogueAddressCase& k = std::get<0>(GetParam());
    const bool screenshot = std::get<1>(GetParam());
    HttpTestServer site; // the catalogue's server
    HttpTestServer lan;
    for (HttpTestServer* s : {&site, &lan})
        s->serve("/shot", {Reply::Whole, "<html><body>shot</body></html>", 200, "text/html"});
    std::optional<PublicTestServers> guard;
    if (k.publicCatalogue)
        guard.emplace(std::initializer_list<const HttpTestServer*>{&site});
    setenv("LUNAVELT_WEB_SERVER", site.url().c_str(), 1);
    ServerSettings::reload();
    std::string address = (k.onPublicServer ? site : lan).url("/shot");
    if (k.byName)
        address.replace(address.find("127.0.0.1"), 9, "localhost");
    start(kFrench, {{.name = "Alpha", .screen = screenshot ? address : "Aucun", .icon = screenshot ? "-" : address}});
    class Mainwin* w = Mainwin();
    w->Show();
    w->ListBox1->setListIndex(0);
    if (screenshot)
        w->ShowCaptureBTN1_Action();
    // the viewer has ended the load, refused or not
    ASSERT_TRUE(
        pumpUntil([&] { return screenshot ? !ShowScreen()->ProgressBar1->Visible() : !w->ProgressWheel1->Visible(); }));
    EXPECT_EQ((k.onPublicServer ? site : lan).requests() > 0, k.fetched) << address;
}

INSTANTIATE_TEST_SUITE_P(RecordDisplay, CatalogueAddresses,
                         ::testing::Combine(::testing::ValuesIn(kCatalogueAddresses), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<CatalogueAddresses::ParamType>& info) {
                             return caseName(std::string(std::get<0>(info.param).what) +
                                             (std::get<1>(info.param) ? " screenshot" : " icon"));
                         });
