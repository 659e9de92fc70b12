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
    // a link to a file of the user's (a dotfile manager's) is read through; one that leads to
    // no file yet is as no file
    fw::RegularFile::Refusal why = fw::RegularFile::Refusal::None;
    auto in = file.OpenOwnTextFile(kFavouritesBytes, fw::RegularFile::Links::ToRegularFile, &why);
    if (!in) {
        // nothing kept yet: the empty list is the whole truth; anything else stays unread, and
        // is never written over
        m_favouritesLoaded = why == fw::RegularFile::Refusal::Missing;
        m_favouritesRefusal = why;
        return;
    }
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
    // A folder at the name itself is no file to lose: the write fails, and says so.
    const bool folderInTheWay = file.Directory() && !fw::linkEnd(file.NativePath());
    if (!m_favouritesLoaded && file.Present() && !folderInTheWay) {
        if (m_favouritesChanged)
            reportWrite(SavedFile::Favourites, false, file, m_favouritesRefusal);
        return;
    }
    auto out = file.CreateOwnTextFile(fw::RegularFile::Links::ToRegularFile, kFavouritesBytes);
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
