// The catalogue file, the list, its categories and its search.

#include "catalogue/Mainwin.h"
#include "catalogue/MainwinShared.h"

#include "catalogue/core/CatalogueFilter.h"
#include "framework/Application.h"
#include "framework/Streams.h"
#include "framework/System.h"
#include "shell/Pictures.h"

#include <initializer_list>
#include <iterator>

using namespace mainwin;
using String = fw::String;

// Loads the catalogue into m_catalogue and rebuilds the list from it. Whether the parse fails or
// not, the list is rebuilt and recounted before returning, so the window never keeps rows from a
// catalogue it no longer holds.
void Mainwin::ParseBDD(const fw::FolderItem& file)
{
    // An invalid folder item reaches load as an empty path.
    const catalogue::ReadResult read = m_catalogue.load(file.IsValid() ? file.NativePath() : String());
    if (!read.parsed) {
        fw::MsgBox("Erreur lors de l'ouverture de la BDD");
        FormatLB(nullptr, "", nullptr, "");
        updateCount();
        return;
    }
    FormatLB(nullptr, "", nullptr, "");
    updateCount();
    // a file that yields neither a record nor a date is no catalogue either
    if (!read.isCatalogue())
        fw::MsgBox("Erreur lors de l'ouverture de la BDD");
}

void Mainwin::updateCount()
{
    // Counts the rows the list now shows, after filtering, not every record in the catalogue:
    // twelve matching rows in English read "12 freewares references".
    freewarecount->setText(fw::Str(ListBox1->ListCount()) +
                           (isEnglish(checklangage->Text()) ? " freewares references" : " gratuiciels référencés"));
}

void Mainwin::FormatLB(const Column* A, const String& a, const Column* B, const String& b)
{
    // StaticText6 holds the catalogue date that the update checks compare the server's version
    // against, so each rebuild refreshes it.
    StaticText6->setText(date);
    // the search field, not the arguments, says whether a is sought inside or matched whole
    const bool searching = !SearchFieldToolbarItem1->Text().empty();
    ListBox1->SetRows(catalogue::filterRows(m_catalogue, {A, a, B, b}, searching));
}

void Mainwin::SearchCatNames()
{
    const catalogue::RowFilter f =
        catalogue::searchFilter(m_catalogue, Categorie->Text(), SearchFieldToolbarItem1->Text());
    FormatLB(f.A, f.a, f.B, f.b);
}

void Mainwin::SearchFieldToolbarItem1_TextChanged()
{
    SearchCatNames();
    ListBox1->Refresh();
}

void Mainwin::SearchFieldToolbarItem1_Cancel()
{
    SearchFieldToolbarItem1->setText("");
    SearchCatNames();
}

void Mainwin::ListBox1_Open() { updateCount(); }

void Mainwin::ChangeCat_Open()
{
    ChangeCat->setVisible(false);
    ChangeCat->setVisible(true);
}

void Mainwin::ChangeCat1_Open()
{
    ChangeCat1->setVisible(false);
    ChangeCat1->setVisible(true);
}

// The table position of the category is used directly as the index of both pop-up menus. The "-"
// row has no writtenFromEnglish, so it can never be matched. If several rows match, the last one
// wins.
void Mainwin::showCategoryInMenus()
{
    int row = -1;
    for (int i = 0; i < static_cast<int>(std::size(kCategories)); ++i) {
        if (kCategories[i].writtenFromEnglish && fw::textEquals(kCategories[i].french, Categorie->Text()))
            row = i;
    }
    if (row < 0)
        return;
    // This flag makes both Change handlers return at once, so setting the index here does not
    // write back into Categorie.
    m_followingCategory = true;
    for (fw::PopupMenu* menu : {ChangeCat.get(), ChangeCat1.get()}) {
        // The index is set only when it differs, which avoids a needless change.
        if (menu->ListIndex() != row)
            menu->setListIndex(row);
    }
    m_followingCategory = false;
}

void Mainwin::ChangeCat_Change()
{
    if (m_followingCategory)
        return;
    const String chosen = ChangeCat->Text();
    for (const CategoryRow& row : kCategories) {
        if (row.writtenFromEnglish && fw::textEquals(chosen, row.french)) {
            Categorie->setText(row.french);
            return;
        }
    }
}

void Mainwin::ChangeCat1_Change()
{
    if (m_followingCategory)
        return;
    const String chosen = ChangeCat1->Text();
    for (const CategoryRow& row : kCategories) {
        // The English menu writes the writtenFromEnglish text, so choosing "Musics & Videos" sets
        // Categorie to "Musiques & vidéos".
        if (row.writtenFromEnglish && fw::textEquals(chosen, row.english)) {
            Categorie->setText(row.writtenFromEnglish);
            return;
        }
    }
}

void Mainwin::Categorie_TextChange()
{
    SearchCatNames();
    updateCount();
}

void Mainwin::CatText_TextChange()
{
    const String fr = CatText->Text();
    if (isEnglish(checklangage->Text())) {
        // unknown categories leave the previous text in place
        for (const CategoryRow& row : kCategories) {
            // "Tous" is skipped, so a record filed under it keeps the previous label; "Jeux"
            // becomes "Games". With neither English nor French chosen, nothing changes.
            if (row.writtenFromEnglish && !fw::textEquals(row.french, "Tous") && fw::textEquals(fr, row.french)) {
                CatText2->setText(row.english);
                return;
            }
        }
    } else if (fw::textEquals(checklangage->Text(), "French")) {
        CatText2->setText(fr);
    }
}

bool Mainwin::ListBox1_CellBackgroundPaint(fw::Graphics& g, int32_t row, int32_t)
{
    // Only selected rows get the gradient. It is blue while the list is enabled and this window is
    // in front, and grey otherwise.
    if (!ListBox1->Selected(row))
        return false;
    fw::Application* app = fw::Application::instance();
    const bool active = ListBox1->Enabled() && app && app->frontWindow() == this;
    const fw::Color top = active ? fw::RGB(80, 171, 233) : fw::RGB(168, 168, 168);
    const fw::Color bottom = active ? fw::RGB(0, 117, 215) : fw::RGB(121, 121, 121);
    const fw::Color rule = active ? fw::RGB(15, 145, 224) : fw::RGB(145, 145, 145);
    const int H = g.Height();
    const int W = g.Width();
    for (int y = 0; y <= H; ++y) {
        auto mix = [&](int t, int b) {
            // Each row y blends linearly from top (y=0) to bottom (y=H). With H=20 and y=10, red
            // is 80*10/20 + 0*10/20 = 40. When H is 0, the bottom colour is used, which avoids a
            // division by zero.
            return fw::toInt32(H == 0 ? b : static_cast<double>(t) * (H - y) / H + static_cast<double>(b) * y / H);
        };
        g.ForeColor = fw::RGB(mix(top.r, bottom.r), mix(top.g, bottom.g), mix(top.b, bottom.b));
        g.DrawLine(0, y, W, y);
    }
    g.ForeColor = rule;
    // The rule is drawn over the gradient's first line.
    g.DrawLine(0, 0, W, 0);
    return true;
}

bool Mainwin::ListBox1_CellTextPaint(fw::Graphics& g, int32_t row, int32_t, int32_t, int32_t)
{
    const bool selected = ListBox1->Selected(row);
    // Only the pen colour is set here: white on the selected gradient, black elsewhere.
    g.ForeColor = selected ? fw::RGB(255, 255, 255) : fw::RGB(0, 0, 0);
    return false;
}
