// The favourites list and its file.

#include "catalogue/Mainwin.h"
#include "catalogue/MainwinShared.h"

#include "framework/Streams.h"
#include "framework/System.h"

using namespace mainwin;
using String = fw::String;

void Mainwin::LoadFav()
{
    const fw::FolderItem file = favouritesFile();
    if (!file.IsValid())
        return;
    // a link, even one to nothing or to itself, is there: it is refused, not taken for no file
    if (!file.Present()) {
        // nothing kept yet: the empty list is the whole truth
        m_favouritesLoaded = true;
        return;
    }
    // room for every name of a catalogue of 50,000 records, each as long as a name can be
    constexpr int64_t kFavouritesBytes = 16 * 1024 * 1024;
    auto in = file.OpenOwnTextFile(kFavouritesBytes);
    if (!in)
        return;
    while (!in->EOF_())
        ListBoxFav->AddRow(in->ReadLine());
    m_favouritesLoaded = true;
}

void Mainwin::SaveFav()
{
    const fw::FolderItem file = favouritesFile();
    if (!file.IsValid())
        return;
    // A file that was never read holds favourites the list does not: writing the list would
    // lose them. A change cannot be kept then, and the user hears of it (once, as of any write
    // that fails); the quit alone changes nothing, and says nothing.
    if (!m_favouritesLoaded && file.Present() && !file.Directory()) {
        if (m_favouritesChanged)
            reportWrite(SavedFile::Favourites, false, file);
        return;
    }
    auto out = file.CreateOwnTextFile();
    bool written = false;
    if (out) {
        for (int i = 0; i < ListBoxFav->ListCount(); ++i)
            out->WriteLine(ListBoxFav->List(i));
        written = out->Close();
    }
    // the file now holds the list
    if (written)
        m_favouritesLoaded = true;
    reportWrite(SavedFile::Favourites, written, file);
}

// A name is kept once; with no catalogue row selected there is nothing to keep.
void Mainwin::addFavourite()
{
    const String name = ListBox1->Cell(ListBox1->ListIndex(), 0);
    if (ListBox1->ListIndex() < 0)
        return;
    bool known = false;
    for (int i = 0; i < ListBoxFav->ListCount() && !known; ++i)
        known = fw::textEquals(ListBoxFav->List(i), name);
    if (!known) {
        ListBoxFav->AddRow(name);
        m_favouritesChanged = true;
        // written at once: a crash, a kill or a second instance must not lose it
        SaveFav();
    }
    showFavouritesPage(false);
    Toolbar11->ToolItem3->setEnabled(false);
}

void Mainwin::PushButton1_Action()
{
    const int row = ListBoxFav->ListIndex();
    if (row >= 0) {
        const bool shown = fw::textEquals(ListBoxFav->List(row), NameText->Text());
        ListBoxFav->RemoveRow(row);
        m_favouritesChanged = true;
        SaveFav();
        // the sheet must not go on showing what was just removed, nor the catalogue list a
        // choice the sheet no longer shows: a click on that row shows it again
        if (shown) {
            showNoRecord();
            ListBox1->setListIndex(-1);
            Toolbar11->ToolItem3->setEnabled(false);
        }
    }
    PushButton1->setEnabled(false);
}

void Mainwin::ListBoxFav_CellAction(int32_t, int32_t) { PushButton1->setEnabled(false); }
