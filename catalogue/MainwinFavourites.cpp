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
    if (!file.IsValid() || !file.Exists())
        return;
    auto in = file.OpenAsTextFile();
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
    // a file that was never read holds favourites the list does not: writing the list would lose them
    if (!m_favouritesLoaded && file.Exists())
        return;
    auto out = file.CreateTextFile();
    if (!out)
        return;
    for (int i = 0; i < ListBoxFav->ListCount(); ++i)
        out->WriteLine(ListBoxFav->List(i));
    out->Close();
}

void Mainwin::addFavourite()
{
    ListBoxFav->AddRow(ListBox1->Cell(ListBox1->ListIndex(), 0));
    showFavouritesPage(false);
    Toolbar11->ToolItem3->setEnabled(false);
}

void Mainwin::PushButton1_Action()
{
    if (ListBoxFav->ListIndex() >= 0)
        ListBoxFav->RemoveRow(ListBoxFav->ListIndex());
    PushButton1->setEnabled(false);
}

void Mainwin::ListBoxFav_CellAction(int32_t, int32_t) { PushButton1->setEnabled(false); }
