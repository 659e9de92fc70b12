/*
 * Lists every bundled picture once as X(name, file, mask), and each user of the list expands it
 * with its own X. Here that gives one accessor declaration each; in Pictures.cpp it gives the slot
 * enum, the accessor definitions and the name table. The mask column is nullptr or the accessor of
 * another entry, whose picture is drawn into this picture's mask on first load. For example, Fr,
 * En, All and It all take FlagMask, which is itself loaded once and shared. The pictures namespace
 * adds a lookup of file by name and a way to decode pictures ahead on worker threads.
 */
#pragma once

#include "framework/Picture.h"

#include <initializer_list>

// The 84 pictures of the bundle, one accessor each. An accessor reads its file from
// the bundle's Resources folder on first use, keeps the picture for the run and hands
// the same object to every caller; masked ones draw their mask picture once, on load.
#define LUNAVELT_PICTURES(X)                                                                                           \
    X(OSCompatibility, "OSCompatibility.jpg", nullptr)                                                                 \
    X(OSCompatibilityMask, "OSCompatibilityMask.jpg", nullptr)                                                         \
    X(Star1, "Star1.jpg", nullptr)                                                                                     \
    X(star1Mask, "star1Mask.jpg", nullptr)                                                                             \
    X(Star2, "Star2.jpg", nullptr)                                                                                     \
    X(Star2Mask, "Star2Mask.jpg", nullptr)                                                                             \
    X(Star3, "Star3.jpg", nullptr)                                                                                     \
    X(Star3Mask, "Star3Mask.jpg", nullptr)                                                                             \
    X(Star4, "Star4.jpg", nullptr)                                                                                     \
    X(Star4Mask, "Star4Mask.jpg", nullptr)                                                                             \
    X(Star5, "Star5.jpg", nullptr)                                                                                     \
    X(Star5Mask, "Star5Mask.jpg", nullptr)                                                                             \
    X(AddFav, "AddFav.jpg", AddFavMask)                                                                                \
    X(AddFavMask, "AddFavMask.jpg", nullptr)                                                                           \
    X(addFreewareMask, "addFreewareMask.jpg", nullptr)                                                                 \
    X(UpdateLunavelticoneBlanc, "UpdateLunavelticoneBlanc.jpg", nullptr)                                               \
    X(UpdateLunaveltMask, "UpdateLunaveltMask.jpg", UpdateLunavelticoneBlanc)                                          \
    X(addFreeware, "addFreeware.jpg", addFreewareMask)                                                                 \
    X(All, "All.jpg", FlagMask)                                                                                        \
    X(En, "En.jpg", FlagMask)                                                                                          \
    X(FlagMask, "FlagMask.jpg", nullptr)                                                                               \
    X(Fr, "Fr.jpg", FlagMask)                                                                                          \
    X(It, "It.jpg", FlagMask)                                                                                          \
    X(rondstarblanc, "rondstarblanc.jpg", nullptr)                                                                     \
    X(BurnBlanc, "BurnBlanc.jpg", nullptr)                                                                             \
    X(BurnMask, "BurnMask.jpg", BurnBlanc)                                                                             \
    X(icondownMask, "icondownMask.jpg", icondownBlanc)                                                                 \
    X(icondownBlanc, "icondownBlanc.jpg", nullptr)                                                                     \
    X(iconestarBlanc, "iconestarBlanc.jpg", nullptr)                                                                   \
    X(iconstarMask, "iconstarMask.jpg", iconestarBlanc)                                                                \
    X(connexionbaseNonBlanc, "connexionbaseNonBlanc.jpg", nullptr)                                                     \
    X(connexionbaseNonMask, "connexionbaseNonMask.jpg", connexionbaseNonBlanc)                                         \
    X(connexionbaseOuiBlanc, "connexionbaseOuiBlanc.jpg", nullptr)                                                     \
    X(connexionbaseOuiMask, "connexionbaseOuiMask.jpg", connexionbaseOuiBlanc)                                         \
    X(iconearchitBlanc, "iconearchitBlanc.jpg", nullptr)                                                               \
    X(iconearchitMask, "iconearchitMask.jpg", iconearchitBlanc)                                                        \
    X(iconeCatBlanc, "iconeCatBlanc.jpg", nullptr)                                                                     \
    X(iconeCatMask, "iconeCatMask.jpg", iconeCatBlanc)                                                                 \
    X(ToolbarPrintBlanc, "ToolbarPrintBlanc.jpg", nullptr)                                                             \
    X(ToolbarPrintMask, "ToolbarPrintMask.jpg", ToolbarPrintBlanc)                                                     \
    X(StopDown1Blanc, "StopDown1Blanc.jpg", nullptr)                                                                   \
    X(StopDown1Mask, "StopDown1Mask.jpg", StopDown1Blanc)                                                              \
    X(StopDown2Blanc, "StopDown2Blanc.jpg", nullptr)                                                                   \
    X(StopDown2Mask, "StopDown2Mask.jpg", StopDown2Blanc)                                                              \
    X(okupdateblanc, "okupdateblanc.jpg", nullptr)                                                                     \
    X(flechepimtessaroBlanc, "flechepimtessaroBlanc.jpg", nullptr)                                                     \
    X(flechepimtessaroMask, "flechepimtessaroMask.jpg", flechepimtessaroBlanc)                                         \
    X(AssreinstallBlanc, "AssreinstallBlanc.jpg", nullptr)                                                             \
    X(Toolbarprecedentnavblanc, "Toolbarprecedentnavblanc.jpg", nullptr)                                               \
    X(Toolbarsuivantnavblanc, "Toolbarsuivantnavblanc.jpg", nullptr)                                                   \
    X(GeneralBlanc, "GeneralBlanc.jpg", nullptr)                                                                       \
    X(LocaliseBlanc, "LocaliseBlanc.jpg", nullptr)                                                                     \
    X(FolderDownloadBlanc1, "FolderDownloadBlanc1.jpg", nullptr)                                                       \
    X(barre2bas, "barre2bas.png", nullptr)                                                                             \
    X(draganddrop, "draganddrop.png", nullptr)                                                                         \
    X(draganddrop2, "draganddrop2.png", nullptr)                                                                       \
    X(rondstarMask, "rondstarMask.png", rondstarblanc)                                                                 \
    X(lunaveltabout, "lunaveltabout.png", nullptr)                                                                     \
    X(okupdatenoir, "okupdatenoir.png", okupdateblanc)                                                                 \
    X(DragDownload, "DragDownload.png", nullptr)                                                                       \
    X(AssreinstallMask, "AssreinstallMask.png", AssreinstallBlanc)                                                     \
    X(Toolbarsuivantnav, "Toolbarsuivantnav.png", Toolbarsuivantnavblanc)                                              \
    X(GeneralMask, "GeneralMask.png", GeneralBlanc)                                                                    \
    X(LocaliseMask, "LocaliseMask.png", LocaliseBlanc)                                                                 \
    X(FondAssistant2, "FondAssistant2.png", nullptr)                                                                   \
    X(TBListFR1, "TBListFR1.png", nullptr)                                                                             \
    X(TBListFR2, "TBListFR2.png", nullptr)                                                                             \
    X(TBListFR3, "TBListFR3.png", nullptr)                                                                             \
    X(TBListFR4, "TBListFR4.png", nullptr)                                                                             \
    X(FolderDownloadMask1, "FolderDownloadMask1.png", FolderDownloadBlanc1)                                            \
    X(fondgris, "fondgris.png", nullptr)                                                                               \
    X(fondbienvenueEN, "fondbienvenueEN.png", nullptr)                                                                 \
    X(fondbienvenueFR, "fondbienvenueFR.png", nullptr)                                                                 \
    X(PBButtonLeft, "PBButtonLeft.gif", nullptr)                                                                       \
    X(PBButtonLeftMask, "PBButtonLeftMask.gif", nullptr)                                                               \
    X(PBButtonLeftPress, "PBButtonLeftPress.gif", nullptr)                                                             \
    X(PBButtonMiddle, "PBButtonMiddle.gif", nullptr)                                                                   \
    X(PBButtonMiddleMask, "PBButtonMiddleMask.gif", nullptr)                                                           \
    X(PBButtonMiddlePress, "PBButtonMiddlePress.gif", nullptr)                                                         \
    X(PBButtonRight, "PBButtonRight.gif", nullptr)                                                                     \
    X(PBButtonRightMask, "PBButtonRightMask.gif", nullptr)                                                             \
    X(PBButtonRightPress, "PBButtonRightPress.gif", nullptr)                                                           \
    X(Back, "Back.tiff", Toolbarprecedentnavblanc)                                                                     \
    X(fondcadre001, "fond cadre.001.tiff", nullptr)

// Each name becomes a global function here, and in Pictures.cpp also the enum value k_name and a
// table entry. A name must therefore be a valid identifier and appear only once; a repeat fails to
// compile as a redefinition. The file column is independent of the name: fondcadre001 reads "fond
// cadre.001.tiff". The mask column takes a name unquoted, so it must be nullptr or one of the
// list's names. A mask applies only on an accessor's first call, because later calls return the
// stored picture unchanged.
#define LUNAVELT_DECLARE_PICTURE(name, file, mask) fw::PicturePtr name();
// Declaring the whole list before any definition lets an entry name a mask listed after it. AddFav
// names AddFavMask, and icondownMask names icondownBlanc, both defined further down. The accessor
// definitions and the kEntries table in Pictures.cpp rely on these declarations being in scope.
LUNAVELT_PICTURES(LUNAVELT_DECLARE_PICTURE)
#undef LUNAVELT_DECLARE_PICTURE

namespace pictures {
// File name of an item, for tests and tools.
const char* fileNameOf(const char* itemName);
// Counts the list's entries, the same number as the slots Pictures.cpp allocates. fileNameOf
// answers for each of those names and returns nullptr for any other.
int itemCount();
using Accessor = fw::PicturePtr (*)();
// Starts decoding pictures that will be shown soon on worker threads, in the order given; their
// accessors then take the results instead of reading the files. A picture already loaded or
// on its way is not decoded again.
void decodeAhead(std::initializer_list<Accessor> accessors, int workers = 1);
// Forgets every cached picture (tests only: the program keeps them for the run).
void resetCacheForTests();
} // namespace pictures
