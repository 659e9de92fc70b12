// The catalogue file, the list, its categories and its search.

#include "catalogue/Mainwin.h"
#include "catalogue/MainwinShared.h"

#include "app/Pictures.h"
#include "framework/Streams.h"
#include "framework/System.h"
#include "framework/Application.h"
#include "framework/Xml.h"

#include <cmath>

using namespace mainwin;
using String = fw::String;

void Mainwin::ParseBDD(const fw::FolderItem& file)
{
    for (StringArray* a : {&Binar, &Cat, &DownLink, &EnglishDesc, &FrenchDesc, &Icon, &Names, &OS, &Remarque,
                           &ScreenLink, &Size, &Version, &WebLink})
        a->clear();
    LangAll.clear();
    LangEn.clear();
    LangFr.clear();
    LangIt.clear();
    Mark.clear();
    date = "";

    fw::XmlDocument doc;
    if (!doc.LoadFile(file) || doc.DocumentElement().IsNull()) {
        fw::MsgBox("Erreur lors de l'ouverture de la BDD");
        FormatLB(nullptr, "", nullptr, "");
        updateCount();
        return;
    }

    const fw::XmlNode D = doc.DocumentElement().FirstChild();
    const std::size_t expected = static_cast<std::size_t>(D.ChildCount() / 2);
    for (StringArray* a : {&Binar, &Cat, &DownLink, &EnglishDesc, &FrenchDesc, &Icon, &Names, &OS, &Remarque,
                           &ScreenLink, &Size, &Version, &WebLink})
        a->reserve(expected);
    Mark.reserve(expected);
    const bool faulty = !walkCatalogue(D, [this](String d) { date = std::move(d); }, [this](String key, String* field) {
        Names.push_back(std::move(key));
        Binar.push_back(std::move(field[0]));
        Cat.push_back(std::move(field[1]));
        DownLink.push_back(std::move(field[2]));
        EnglishDesc.push_back(std::move(field[3]));
        FrenchDesc.push_back(std::move(field[4]));
        Icon.push_back(std::move(field[5]));
        LangAll.push_back(oui(field[6]));
        LangEn.push_back(oui(field[7]));
        LangFr.push_back(oui(field[8]));
        LangIt.push_back(oui(field[9]));
        // the fraction of a rating is dropped; a huge number clamps instead of overflowing
        Mark.push_back(fw::toInt32(std::trunc(fw::Val(field[10]))));
        OS.push_back(std::move(field[12]));
        Remarque.push_back(std::move(field[13]));
        ScreenLink.push_back(std::move(field[14]));
        Size.push_back(std::move(field[15]));
        Version.push_back(std::move(field[16]));
        WebLink.push_back(std::move(field[17]));
    });

    FormatLB(nullptr, "", nullptr, "");
    updateCount();
    // a file that yields neither a record nor a date is no catalogue either
    if (faulty || (Names.empty() && date.empty()))
        fw::MsgBox("Erreur lors de l'ouverture de la BDD");
}

void Mainwin::updateCount()
{
    freewarecount->setText(fw::Str(ListBox1->ListCount()) +
                           (isEnglish(checklangage->Text()) ? " freewares references" : " gratuiciels référencés"));
}

void Mainwin::FormatLB(const StringArray* A, const String& a, const StringArray* B, const String& b)
{
    StaticText6->setText(date);
    // one pass over the records, the rows handed to the list in one piece
    std::vector<String> rows;
    const std::size_t n = Names.size();
    if (a.empty() && b.empty()) {
        rows = Names;
    } else if (!a.empty() && b.empty() && A && A->size() >= n) {
        // the search field, not the arguments, says whether a is sought inside or matched whole
        const bool searching = !SearchFieldToolbarItem1->Text().empty();
        const fw::TextMatch match(a);
        for (std::size_t i = 0; i < n; ++i) {
            if (searching ? match.within((*A)[i]) : match.equals((*A)[i]))
                rows.push_back(Names[i]);
        }
    } else if (!a.empty() && !b.empty() && A && B && A->size() >= n && B->size() >= n) {
        const fw::TextMatch whole(a);
        const fw::TextMatch part(b);
        for (std::size_t i = 0; i < n; ++i) {
            if (whole.equals((*A)[i]) && part.within((*B)[i]))
                rows.push_back(Names[i]);
        }
    }
    ListBox1->SetRows(std::move(rows));
}

void Mainwin::SearchCatNames()
{
    const String filter = Categorie->Text();
    const String search = SearchFieldToolbarItem1->Text();
    const bool all = fw::textEquals(filter, "Tous");
    if (!all && !search.empty())
        FormatLB(&Cat, filter, &Names, search);
    if (all && !search.empty())
        FormatLB(&Names, search, nullptr, "");
    if (!all && search.empty())
        FormatLB(&Cat, filter, nullptr, "");
    if (all && search.empty())
        FormatLB(nullptr, "", nullptr, "");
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

void Mainwin::ChangeCat_Change()
{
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
    const String chosen = ChangeCat1->Text();
    for (const CategoryRow& row : kCategories) {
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
            return fw::toInt32(H == 0 ? b : static_cast<double>(t) * (H - y) / H + static_cast<double>(b) * y / H);
        };
        g.ForeColor = fw::RGB(mix(top.r, bottom.r), mix(top.g, bottom.g), mix(top.b, bottom.b));
        g.DrawLine(0, y, W, y);
    }
    g.ForeColor = rule;
    g.DrawLine(0, 0, W, 0);
    return true;
}

bool Mainwin::ListBox1_CellTextPaint(fw::Graphics& g, int32_t row, int32_t, int32_t, int32_t)
{
    const bool selected = ListBox1->Selected(row);
    g.ForeColor = selected ? fw::RGB(255, 255, 255) : fw::RGB(0, 0, 0);
    return false;
}
