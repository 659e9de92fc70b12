// The catalogue list through the main window: category pop-ups, the toolbar's search field,
// the count label; and the list column's look: selected-row paint, arrow keys, tabs, layout.

#include "support/ProgramFixture.h"

#include "catalogue/CatalogueXml.h"
#include "catalogue/Mainwin.h"
#include "framework/Application.h"
#include "framework/Toolbar.h"
#include "shell/Pictures.h"

#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPainter>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include <string>
#include <vector>

namespace {

using Names = std::vector<std::string>;

// French, no catalogue check at launch (nothing here may reach for the network).
const std::string kFrench = bytesOf({.launchCheck = "noupdate", .language = "French"});

RecordXml in(const std::string& name, const std::string& cat)
{
    RecordXml r(name);
    r.cat = cat;
    return r;
}

// Names and categories that tell the filters apart: case, accents, near misses of a category.
const RecordXml kRecords[] = {
    in("Gimp", "Imagerie"),
    in("GIMPshop", "imagerie"),
    in("Inkscape", "Imagerie"),
    in("Tux Racer", "Jeux"),
    in("Chess", "JEUX"),
    in("Frozen Bubble", "Jeux "),
    in("Jeux de mots", "Jeux de mots"),
    in("Écho Notes", "Autres"),
    in("Audacity", "Musiques & Vidéos"),
    in("VLC", "MUSIQUES & VIDÉOS"),
    in("Mixxx", "Musiques & Videos"),
    in("Astro Sky", "Astronomie"),
    in("Gimp", "Utilitaires"),
};

std::string catalogue()
{
    std::string body = dateXml("date", "2026-11-02");
    for (const RecordXml& r : kRecords)
        body += recordXml(r);
    // a shown record loads its icon: keep it on this machine
    const std::string web = "https://example.org/icon.png";
    for (std::size_t at = body.find(web); at != std::string::npos; at = body.find(web, at))
        body.replace(at, web.size(), "http://127.0.0.1:9/icon.png");
    return catalogueXml(body);
}

Names allNames()
{
    Names out;
    for (const RecordXml& r : kRecords)
        out.push_back(r.name);
    return out;
}

class ListFilter : public ProgramFixture {
protected:
    void SetUp() override
    {
        ProgramFixture::SetUp();
        writeCatalogue(catalogue());
        writeSettings(kFrench);
        startProgram();
        ASSERT_TRUE(m_messages.empty());
        w = Mainwin();
        field = w->Toolbar11->nativeBar()->findChild<QLineEdit*>();
        ASSERT_NE(field, nullptr);
    }

    // As the user edits the field: every keystroke raises the field's change event.
    void type(const std::string& text)
    {
        if (!field->text().isEmpty()) {
            field->selectAll();
            QTest::keyClick(field, Qt::Key_Backspace);
        }
        for (const QChar c : QString::fromStdString(text)) {
            if (c.unicode() < 0x80)
                QTest::keyClick(field, c.toLatin1());
            else
                QTest::sendKeyEvent(QTest::Click, field, Qt::Key_unknown, QString(c), Qt::NoModifier);
        }
        ASSERT_EQ(w->SearchFieldToolbarItem1->Text(), text);
    }

    void clickCancel()
    {
        QToolButton* cancel = nullptr;
        for (QToolButton* b : field->findChildren<QToolButton*>()) {
            if (b->isVisible() && b->geometry().center().x() > field->width() / 2)
                cancel = b;
        }
        ASSERT_NE(cancel, nullptr);
        QTest::mouseClick(cancel, Qt::LeftButton);
    }

    Names rows() const
    {
        Names out;
        for (int i = 0; i < w->ListBox1->ListCount(); ++i)
            out.push_back(w->ListBox1->List(i));
        return out;
    }

    class Mainwin* w = nullptr;
    QLineEdit* field = nullptr;
};

} // namespace

TEST_F(ListFilter, CategoryAndSearchTextTogether)
{
    struct Case {
        const char* language;
        int popupRow; // in the pop-up of that language
        const char* search;
        Names listed;
    };
    const int tous = 0, autres = 2, imagerie = 5, jeux = 7, musique = 8;
    const Case cases[] = {
        {"French", tous, "", allNames()},
        // containment from the first character, in any letter case
        {"French", tous, "gim", {"Gimp", "GIMPshop", "Gimp"}},
        {"French", tous, "SHOP", {"GIMPshop"}},
        {"French", tous, "x r", {"Tux Racer"}},
        {"French", tous, " ", {"Tux Racer", "Frozen Bubble", "Jeux de mots", "Écho Notes", "Astro Sky"}},
        // accented letters fold with their case, never to the bare letter
        {"French", tous, "éCHO", {"Écho Notes"}},
        {"French", tous, "echo", {}},
        // a category the pop-ups do not know is still found by its name
        {"French", tous, "astro", {"Astro Sky"}},
        // a category is matched whole, in any letter case, never trimmed
        {"French", jeux, "", {"Tux Racer", "Chess"}},
        {"French", jeux, "r", {"Tux Racer"}},
        {"French", jeux, "zzz", {}},
        {"French", imagerie, "ink", {"Inkscape"}},
        {"French", imagerie, "", {"Gimp", "GIMPshop", "Inkscape"}},
        {"French", musique, "", {"Audacity", "VLC"}},
        {"French", autres, "écho", {"Écho Notes"}},
        // the English pop-up writes the French name ("Musiques & vidéos" for row 8)
        {"English", musique, "", {"Audacity", "VLC"}},
        {"English", jeux, "", {"Tux Racer", "Chess"}},
        {"English", imagerie, "GIMP", {"Gimp", "GIMPshop"}},
        {"English", tous, "mots", {"Jeux de mots"}},
        {"english", tous, "nothing like it", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.language) + " / row " + std::to_string(c.popupRow) + " / \"" + c.search + "\"");
        w->checklangage->setText(c.language);
        const bool english = isEnglish(c.language);
        ASSERT_EQ(w->PagePanel2->Value(), english ? 1 : 0);
        type(c.search);
        // the pop-up last: the count follows a category change, never a keystroke
        (english ? w->ChangeCat1 : w->ChangeCat)->setListIndex(c.popupRow);
        EXPECT_EQ(rows(), c.listed);
        EXPECT_EQ(w->freewarecount->Text(),
                  std::to_string(c.listed.size()) + (english ? " freewares references" : " gratuiciels référencés"));
        EXPECT_EQ(w->StaticText6->Text(), "2026-11-02");
    }
}

TEST_F(ListFilter, CountFollowsCategoryChangesAndLoadsNotTheSearch)
{
    const std::string all = std::to_string(std::size(kRecords)) + " gratuiciels référencés";
    ASSERT_EQ(w->freewarecount->Text(), all);

    // typing narrows the list and leaves the count as the load set it
    type("vlc");
    EXPECT_EQ(rows(), Names{"VLC"});
    EXPECT_EQ(w->freewarecount->Text(), all);

    // a category chosen now counts what the list shows, search included
    w->ChangeCat->setListIndex(8);
    EXPECT_EQ(rows(), Names{"VLC"});
    EXPECT_EQ(w->freewarecount->Text(), "1 gratuiciels référencés");

    // the separator row writes no filter: the list and the count stay
    w->ChangeCat->setListIndex(1);
    EXPECT_EQ(w->Categorie->Text(), "Musiques & Vidéos");
    EXPECT_EQ(rows(), Names{"VLC"});

    // the field's cancel clears the text and lists the category again, count untouched
    clickCancel();
    EXPECT_EQ(field->text(), "");
    EXPECT_EQ(rows(), (Names{"Audacity", "VLC"}));
    EXPECT_EQ(w->freewarecount->Text(), "1 gratuiciels référencés");

    // a language switch rewrites neither the count nor the list
    w->checklangage->setText("English");
    EXPECT_EQ(w->freewarecount->Text(), "1 gratuiciels référencés");
    EXPECT_EQ(rows(), (Names{"Audacity", "VLC"}));

    // a reload lists everything although the filters keep their values, and counts in English
    type("gimp");
    w->ParseBDD(fw::FolderItem(resourcesPath() + "/Base/Freeware.xml"));
    EXPECT_EQ(rows(), allNames());
    EXPECT_EQ(w->freewarecount->Text(), std::to_string(std::size(kRecords)) + " freewares references");
    EXPECT_EQ(w->Categorie->Text(), "Musiques & Vidéos");
    EXPECT_EQ(w->SearchFieldToolbarItem1->Text(), "gimp");
    // the next keystroke applies both filters again
    QTest::keyClick(field, Qt::Key_Backspace);
    EXPECT_TRUE(rows().empty());
    w->ChangeCat->setListIndex(0);
    EXPECT_EQ(rows(), (Names{"Gimp", "GIMPshop", "Gimp"}));
    EXPECT_EQ(w->freewarecount->Text(), "3 freewares references");
}

TEST_F(ListFilter, ARebuildDropsTheSelection)
{
    w->ListBox1->setListIndex(2);
    ASSERT_EQ(w->ListBox1->ListIndex(), 2);
    type("i");
    EXPECT_EQ(w->ListBox1->ListIndex(), -1);
    EXPECT_FALSE(w->ListBox1->Selected(0));
}

TEST_F(ListFilter, SelectedRowPaintsTheGradientAndWhiteText)
{
    constexpr int W = 40, H = 20;
    struct Case {
        const char* what;
        bool enabled;
        QColor top, bottom, rule;
    };
    w->Show();
    ASSERT_EQ(fw::Application::instance()->frontWindow(), w);
    const Case cases[] = {
        {"active", true, QColor(80, 171, 233), QColor(0, 117, 215), QColor(15, 145, 224)},
        {"disabled", false, QColor(168, 168, 168), QColor(121, 121, 121), QColor(145, 145, 145)},
    };
    w->ListBox1->setListIndex(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        w->ListBox1->setEnabled(c.enabled);
        // one row more than the cell, to see the line the paint draws at y = H
        QImage cell(W, H + 1, QImage::Format_RGB32);
        cell.fill(Qt::magenta);
        {
            QPainter p(&cell);
            fw::Graphics g(&p, W, H);
            EXPECT_TRUE(w->ListBox1_CellBackgroundPaint(g, 1, 0));
            EXPECT_FALSE(w->ListBox1_CellTextPaint(g, 1, 0, 0, 0));
            EXPECT_EQ(g.ForeColor, fw::RGB(255, 255, 255));
        }
        EXPECT_EQ(cell.pixelColor(0, 0), c.rule);
        EXPECT_EQ(cell.pixelColor(W - 1, 0), c.rule);
        EXPECT_EQ(cell.pixelColor(W / 2, H), c.bottom);
        const auto mix = [&](int t, int b, int y) { return fw::toInt32(t * double(H - y) / H + b * double(y) / H); };
        for (int y : {1, 7, H / 2, H - 1})
            EXPECT_EQ(cell.pixelColor(3, y),
                      QColor(mix(c.top.red(), c.bottom.red(), y), mix(c.top.green(), c.bottom.green(), y),
                             mix(c.top.blue(), c.bottom.blue(), y)))
                << "y " << y;
    }
    w->ListBox1->setEnabled(true);

    // other rows keep the framework's background and get black text
    QImage cell(W, H, QImage::Format_RGB32);
    cell.fill(Qt::magenta);
    QPainter p(&cell);
    fw::Graphics g(&p, W, H);
    EXPECT_FALSE(w->ListBox1_CellBackgroundPaint(g, 0, 0));
    EXPECT_FALSE(w->ListBox1_CellTextPaint(g, 0, 0, 0, 0));
    EXPECT_EQ(g.ForeColor, fw::RGB(0, 0, 0));
    p.end();
    EXPECT_EQ(cell.pixelColor(5, 5), QColor(Qt::magenta));
}

TEST_F(ListFilter, ArrowKeysMoveTheCatalogueSelection)
{
    QMainWindow* frame = w->frameWidget();
    const int last = w->ListBox1->ListCount() - 1;
    struct Step {
        Qt::Key key;
        int from;
        int to;
    };
    const Step steps[] = {
        {Qt::Key_Down, -1, 0}, // no selection: the first row
        {Qt::Key_Up, -1, -1}, // no selection: nothing
        {Qt::Key_Down, 3, 4},       {Qt::Key_Up, 3, 2}, {Qt::Key_Up, 0, 0}, // first row: stays
        {Qt::Key_Down, last, last}, // last row: stays
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(std::to_string(s.from) + (s.key == Qt::Key_Down ? " down" : " up"));
        w->ListBox1->setListIndex(s.from);
        QTest::keyClick(frame, s.key);
        EXPECT_EQ(w->ListBox1->ListIndex(), s.to);
    }
    EXPECT_TRUE(w->Event_KeyDown(std::string(1, '\x1f')) == false) << "down on the last row is not used";
    w->ListBox1->setListIndex(last - 1);
    EXPECT_TRUE(w->Event_KeyDown(std::string(1, '\x1f')));
    EXPECT_FALSE(w->Event_KeyDown("a"));

    // the favourites page hides the catalogue list, the keys still move it
    w->StaticText18_MouseDown(0, 0);
    w->ListBox1->setListIndex(1);
    QTest::keyClick(frame, Qt::Key_Down);
    EXPECT_EQ(w->ListBox1->ListIndex(), 2);

    // an empty list: nothing moves, the key is not used
    type("no such name");
    EXPECT_FALSE(w->Event_KeyDown(std::string(1, '\x1f')));
    EXPECT_EQ(w->ListBox1->ListIndex(), -1);
}

TEST_F(ListFilter, ListTabs)
{
    // a catalogue row chosen, so the catalogue label has something to add
    w->ListBox1->setListIndex(0);
    // the favourites label: page, pictures, pop-ups and the add-to-favourites item
    EXPECT_FALSE(w->StaticText18_MouseDown(3, 3));
    EXPECT_EQ(w->PagePanel1->Value(), 1);
    EXPECT_EQ(w->Canvas16->Backdrop(), TBListFR3());
    EXPECT_EQ(w->Canvas13->Backdrop(), TBListFR4());
    EXPECT_FALSE(w->ChangeCat->Visible());
    EXPECT_FALSE(w->ChangeCat1->Visible());
    EXPECT_FALSE(w->Toolbar11->ToolItem3->Enabled());

    // the catalogue label restores them all
    EXPECT_FALSE(w->StaticText17_MouseDown(3, 3));
    EXPECT_EQ(w->PagePanel1->Value(), 0);
    EXPECT_EQ(w->Canvas16->Backdrop(), TBListFR1());
    EXPECT_EQ(w->Canvas13->Backdrop(), TBListFR2());
    EXPECT_TRUE(w->ChangeCat->Visible());
    EXPECT_TRUE(w->ChangeCat1->Visible());
    EXPECT_TRUE(w->Toolbar11->ToolItem3->Enabled());
    EXPECT_TRUE(w->ListBox1->isShown());
    EXPECT_FALSE(w->ListBoxFav->isShown());

    // the uncovered edge of the favourites picture turns the page only
    EXPECT_FALSE(w->Canvas13_MouseDown(1, 1));
    EXPECT_EQ(w->PagePanel1->Value(), 1);
    EXPECT_EQ(w->Canvas13->Backdrop(), TBListFR4());
    EXPECT_TRUE(w->ChangeCat->Visible());
    EXPECT_TRUE(w->Toolbar11->ToolItem3->Enabled());
    EXPECT_TRUE(w->ListBoxFav->isShown());

    // a search while the favourites show still filters the hidden catalogue list
    type("vlc");
    EXPECT_EQ(rows(), Names{"VLC"});
    EXPECT_EQ(w->Categorie->Text(), "Tous");
}

TEST_F(ListFilter, WindowKeepsItsDesignedSizeAndTheTabsTheirText)
{
    // the French toolbar captions are the widest: they must not widen the window
    for (const char* language : {"French", "English"}) {
        SCOPED_TRACE(language);
        w->checklangage->setText(language);
        QCoreApplication::processEvents();
        EXPECT_EQ(w->Width(), 800);
        EXPECT_EQ(w->Height(), 599);
        EXPECT_EQ(w->contentWidget()->width(), 800);
        EXPECT_EQ(w->frameWidget()->width(), 800);
        EXPECT_EQ(w->frameWidget()->findChild<QToolBar*>()->width(), 800);
    }

    // the tab labels reach above the content; their text starts at its edge, not above it
    for (fw::StaticText* tab : {w->StaticText17.get(), w->StaticText18.get()}) {
        SCOPED_TRACE(tab->Name);
        EXPECT_EQ(tab->Top(), -2);
        EXPECT_EQ(tab->Height(), 20);
        auto* label = static_cast<QLabel*>(tab->widget());
        EXPECT_EQ(label->geometry(), QRect(tab->Left(), -2, tab->Width(), 20));
        EXPECT_GE(label->mapTo(w->contentWidget(), label->contentsRect().topLeft()).y(), 0);
    }
    // a label inside the window is laid out as designed
    auto* caption = static_cast<QLabel*>(w->freewarecount->widget());
    EXPECT_EQ(caption->contentsRect(), caption->rect());
}

TEST_F(ListFilter, ListControlsAtTheirDesignPlaces)
{
    struct Place {
        fw::Control* control;
        QRect bounds;
    };
    const Place places[] = {
        {w->Canvas16.get(), {0, 0, 94, 17}},          {w->StaticText17.get(), {1, -2, 93, 20}},
        {w->Canvas13.get(), {94, 0, 102, 17}},        {w->StaticText18.get(), {96, -2, 100, 20}},
        {w->Canvas14.get(), {196, -2, 1, 72}},        {w->PagePanel1.get(), {-18, 10, 226, 536}},
        {w->ListBox1.get(), {-2, 16, 199, 514}},      {w->Canvas15.get(), {196, 457, 1, 72}},
        {w->ListBoxFav.get(), {-2, 16, 199, 494}},    {w->PushButton1.get(), {-16, 509, 224, 20}},
        {w->Canvas8.get(), {-1, 529, 1274, 48}},      {w->PagePanel2.get(), {-1, 529, 802, 48}},
        {w->ChangeCat.get(), {32, 546, 134, 25}},     {w->ChangeCat1.get(), {32, 546, 134, 25}},
        {w->freewarecount.get(), {4, 578, 192, 20}},  {w->Canvas9.get(), {394, 582, 13, 13}},
        {w->StaticText14.get(), {506, 578, 144, 20}}, {w->ProgressBar1.get(), {637, 581, 147, 15}},
        {w->StaticText6.get(), {788, 662, 296, 20}},  {w->Categorie.get(), {1004, 455, 80, 22}},
    };
    for (const Place& p : places) {
        SCOPED_TRACE(p.control->Name);
        EXPECT_EQ(QRect(p.control->Left(), p.control->Top(), p.control->Width(), p.control->Height()), p.bounds);
        EXPECT_EQ(p.control->widget()->geometry(), p.bounds);
    }
    EXPECT_EQ(w->ListBox1->DefaultRowHeight, 20);
    EXPECT_EQ(w->ChangeCat->ListCount(), 12);
    EXPECT_EQ(w->ChangeCat1->List(8), "Musics & Videos");
    EXPECT_EQ(w->ChangeCat->List(8), "Musiques & Vidéos");
    EXPECT_EQ(w->ChangeCat->ListIndex(), 0);
    EXPECT_EQ(w->ChangeCat1->ListIndex(), 0);
    // the bottom bar turns with the language; each pop-up is on its own page
    w->checklangage->setText("English");
    EXPECT_TRUE(w->ChangeCat1->isShown());
    EXPECT_FALSE(w->ChangeCat->isShown());
    w->checklangage->setText("French");
    EXPECT_TRUE(w->ChangeCat->isShown());
    EXPECT_FALSE(w->ChangeCat1->isShown());
}

// The list's prepared comparison must answer as the program-wide text helpers do.
TEST(ListFilterMatch, AnswersAsTheTextHelpers)
{
    const std::string texts[] = {"",
                                 "a",
                                 "Gimp",
                                 "GIMPshop",
                                 "gimp ",
                                 " ",
                                 "Écho",
                                 "écho",
                                 "echo",
                                 "ÉCHO NOTES",
                                 "\xE2\x84\xAA"
                                 "elvin", // KELVIN SIGN, folds to k
                                 "kelvin",
                                 "ſix",
                                 "six",
                                 "Straße",
                                 "STRASSE",
                                 "Musiques & Vidéos",
                                 "MUSIQUES & VIDÉOS",
                                 "Musiques & Videos",
                                 "日本語",
                                 "本"};
    for (const std::string& needle : texts) {
        const fw::TextMatch match(needle);
        for (const std::string& text : texts) {
            EXPECT_EQ(match.equals(text), fw::textEquals(text, needle)) << '"' << text << "\" = \"" << needle << '"';
            EXPECT_EQ(match.within(text), fw::textContains(text, needle))
                << '"' << text << "\" contains \"" << needle << '"';
        }
    }
    EXPECT_TRUE(fw::TextMatch("é").within("ÉCHO"));
    EXPECT_FALSE(fw::TextMatch("e").within("écho"));
}
