#pragma once

// What the main window's units share: the category table and the catalogue's record shape.

#include "framework/Text.h"
#include "framework/Xml.h"

#include <utility>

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

inline constexpr int kRecordPairs = 18;
inline constexpr int kRecordChildren = 2 * kRecordPairs;

inline bool oui(const fw::String& s) { return fw::textEquals(s, "oui"); }

// The text of an element is the value of its first child; false for an element without one.
inline bool elementText(const fw::XmlNode& n, fw::String& out)
{
    const fw::XmlNode first = n.FirstChild();
    if (n.IsNull() || first.IsNull())
        return false;
    out = first.Value();
    return true;
}

// Walks the catalogue's key/value pairs by position, as the program reads them: onDate(text)
// for the "date" pair, onRecord(name, fields) for every record with all its fields. Stops at the
// first fault and returns false, so no record is ever half-read.
template <class OnDate, class OnRecord>
bool walkCatalogue(const fw::XmlNode& D, OnDate&& onDate, OnRecord&& onRecord)
{
    if (D.IsNull())
        return false;
    for (int i = 0; i <= D.ChildCount() - 1; i += 2) {
        fw::String key;
        const fw::XmlNode value = D.Child(i + 1);
        if (!elementText(D.Child(i), key) || value.IsNull())
            return false;
        if (fw::textEquals(key, "date")) {
            fw::String d;
            if (!elementText(value, d))
                return false;
            onDate(std::move(d));
            continue;
        }
        if (value.ChildCount() < kRecordChildren)
            return false;
        fw::String field[kRecordPairs];
        for (int k = 0; k < kRecordPairs; ++k)
            if (!elementText(value.Child(2 * k + 1), field[k]))
                return false;
        onRecord(std::move(key), field);
    }
    return true;
}

// What a catalogue file held, read by the same walk as the load.
struct CatalogueCheck {
    bool wellFormed = false; // parsed, and no structural fault
    bool dated = false;      // a non-empty "date" entry
    int records = 0;
    // A file from which nothing at all could be read (an HTML page, an empty list, a top
    // element that begins with a comment) is no catalogue, as is a faulty one.
    bool isCatalogue() const { return wellFormed && (dated || records > 0); }
    // What may replace the catalogue in use: a whole one that the update can date.
    bool isReplacement() const { return wellFormed && dated && records > 0; }
};

inline CatalogueCheck checkCatalogue(const fw::FolderItem& file)
{
    CatalogueCheck check;
    fw::XmlDocument doc;
    if (!doc.LoadFile(file))
        return check;
    check.wellFormed = walkCatalogue(
        doc.DocumentElement().FirstChild(), [&check](fw::String d) { check.dated = !d.empty(); },
        [&check](fw::String, fw::String*) { ++check.records; });
    return check;
}

} // namespace mainwin
