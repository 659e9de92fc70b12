#pragma once

#include "catalogue/core/CatalogueReader.h"
#include "framework/Text.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace catalogue {

// One column of the catalogue: views into the texts of the catalogue that holds it.
class TextColumn {
public:
    using value_type = std::string_view;
    using const_iterator = std::vector<std::string_view>::const_iterator;

    std::size_t size() const { return m_items.size(); }
    bool empty() const { return m_items.empty(); }
    std::string_view view(std::size_t i) const { return m_items[i]; }
    // A copy, for the controls and helpers that take a text.
    fw::String operator[](std::size_t i) const { return fw::String(m_items[i]); }
    fw::String at(std::size_t i) const { return fw::String(m_items.at(i)); }
    const_iterator begin() const { return m_items.begin(); }
    const_iterator end() const { return m_items.end(); }

    void clear() { m_items.clear(); }
    void shrink() { m_items = std::vector<std::string_view>(); }
    void reserve(std::size_t n) { m_items.reserve(n); }
    void push_back(std::string_view s) { m_items.push_back(s); }
    void swap(TextColumn& other) noexcept { m_items.swap(other.m_items); }
    // Copies the texts to the end of store, whose capacity must already hold them, and views them there.
    void packInto(std::vector<char>& store)
    {
        for (std::string_view& item : m_items) {
            const std::size_t at = store.size();
            store.insert(store.end(), item.begin(), item.end());
            item = std::string_view(store.data() + at, item.size());
        }
    }
    std::size_t textSize() const
    {
        std::size_t n = 0;
        for (std::string_view item : m_items)
            n += item.size();
        return n;
    }

    friend bool operator==(const TextColumn& a, const std::vector<std::string>& b)
    {
        if (a.size() != b.size())
            return false;
        for (std::size_t i = 0; i < b.size(); ++i)
            if (a.m_items[i] != b[i])
                return false;
        return true;
    }

private:
    std::vector<std::string_view> m_items;
};

// How reading a catalogue file went.
struct ReadResult {
    bool parsed = false; // the file could be read and is well-formed XML with a top element
    bool faulty = true; // parsed, but the key/value walk met a fault (or found no list at all)
    bool dated = false; // the last "date" entry read is not empty
    std::size_t records = 0;

    // A file from which nothing at all could be read (an HTML page, an empty list, a top
    // element that begins with a comment) is no catalogue, as is a faulty one.
    bool isCatalogue() const { return parsed && !faulty && (dated || records > 0); }
    // What may replace the catalogue in use: a whole one that the update can date.
    bool isReplacement() const { return parsed && !faulty && dated && records > 0; }
};

// The catalogue in memory: one record is one index into the eighteen columns. Every text is a
// view into one block, the file's bytes decoded in place, so a load frees one block.
class Catalogue {
public:
    TextColumn Binar, Cat, DownLink, EnglishDesc, FrenchDesc, Icon, Names, OS, Remarque, ScreenLink, Size, Version,
        WebLink;
    std::vector<bool> LangAll, LangEn, LangFr, LangIt;
    std::vector<int32_t> Mark;
    fw::String date;

    // The largest file read as a catalogue: what a download may bring (the download's own
    // cap). 50,000 generated records take 91 MB.
    static constexpr int64_t kMaxFileBytes = int64_t{256} * 1024 * 1024;

    Catalogue() = default;
    Catalogue(const Catalogue&) = delete;
    Catalogue& operator=(const Catalogue&) = delete;

    // Replaces the catalogue by the file's. The key/value pairs are read by position, comments
    // and processing instructions counting as nodes; the walk stops at the first fault, keeping
    // the records before it. A file that is not well-formed leaves the catalogue empty.
    ReadResult load(const std::string& path);
    ReadResult loadBytes(std::string_view bytes);
    void clear();
    std::size_t size() const { return Names.size(); }
    // The text columns and the language flags, for what is done to each of them alike.
    std::array<TextColumn*, 13> textColumns()
    {
        return {&Binar, &Cat,      &DownLink,   &EnglishDesc, &FrenchDesc, &Icon,   &Names,
                &OS,    &Remarque, &ScreenLink, &Size,        &Version,    &WebLink};
    }
    std::array<std::vector<bool>*, 4> languageColumns() { return {&LangAll, &LangEn, &LangFr, &LangIt}; }

    // Starts reading the file on a worker thread, while the caller goes on. The next load of
    // the same path takes what was read, unless the file changed in between; a load of
    // another path drops it.
    static void readAhead(const std::string& path);

    // What a file holds, read by the same rules, without keeping it.
    static ReadResult check(const std::string& path, fw::String* date = nullptr);

private:
    void clearColumns();
    ReadResult readBlock();
    ReadResult readFileAt(const std::string& path);
    void swapWith(Catalogue& other) noexcept;

    ByteBlock m_block;
    // The names and categories again, side by side: the search runs over them on every keystroke.
    // A vector, whose buffer stays where it is when two catalogues swap.
    std::vector<char> m_packed;
};

} // namespace catalogue
