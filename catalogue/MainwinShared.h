#pragma once

// What the main window's units share: the category table and the catalogue's record shape.

#include "catalogue/core/Catalogue.h"
#include "framework/FolderItem.h"
#include "framework/Text.h"

namespace mainwin {

struct CategoryRow {
    const char* french;
    const char* english;
    const char* writtenFromEnglish;
};

inline const CategoryRow kCategories[] = {
    {"Tous", "All", "Tous"},
    {"-", "-", nullptr},
    {"Autres", "Others", "Autres"},
    {"Calculs", "Calculations", "Calculs"},
    {"Gestion", "Management", "Gestion"},
    {"Imagerie", "Imagery", "Imagerie"},
    {"Internet", "Internet", "Internet"},
    {"Jeux", "Games", "Jeux"},
    {"Musiques & Vidéos", "Musics & Videos", "Musiques & vidéos"},
    {"Quillop", "Quillop", "Quillop"},
    {"Traitements de textes", "Text editors", "Traitements de textes"},
    {"Utilitaires", "Utilities", "Utilitaires"},
};

// The largest settings file: three texts of at most 255 bytes, each after its length byte.
inline constexpr int64_t kSettingsBytes = 4 * 1024;
// The largest favourites file: every name of a catalogue of 50,000 records, each as long as a
// name can be.
inline constexpr int64_t kFavouritesBytes = 16 * 1024 * 1024;
// What a length byte of the settings file can say.
inline constexpr std::size_t kSettingsTextBytes = 255;

inline constexpr int kRecordPairs = 18;
inline constexpr int kRecordChildren = 2 * kRecordPairs;

// What a catalogue file holds, read by the same rules as the load.
using CatalogueCheck = catalogue::ReadResult;

inline CatalogueCheck checkCatalogue(const fw::FolderItem& file)
{
    return catalogue::Catalogue::check(file.IsValid() ? file.NativePath() : fw::String());
}

} // namespace mainwin
