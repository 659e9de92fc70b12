#include "catalogue/core/Catalogue.h"

#include "catalogue/core/CatalogueReader.h"

#include <cmath>
#include <cstdio>

namespace catalogue {

namespace {

bool oui(std::string_view s)
{
    if (s.size() == 3) {
        auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c | ' ') : c; };
        return lower(s[0]) == 'o' && lower(s[1]) == 'u' && lower(s[2]) == 'i';
    }
    // a text with letters beyond ASCII may still fold to it
    for (char c : s)
        if (static_cast<unsigned char>(c) >= 0x80)
            return fw::textEquals(fw::String(s), "oui");
    return false;
}

// The whole file, with room for the reader's end marks.
bool readFile(const std::string& path, std::string& out)
{
    out.clear();
    if (path.empty())
        return false;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    bool ok = std::fseek(f, 0, SEEK_END) == 0;
    const long size = ok ? std::ftell(f) : -1;
    ok = ok && size >= 0 && std::fseek(f, 0, SEEK_SET) == 0;
    if (ok) {
        out.reserve(static_cast<std::size_t>(size) + 2);
        out.resize(static_cast<std::size_t>(size));
        ok = std::fread(out.data(), 1, out.size(), f) == out.size();
    }
    std::fclose(f);
    return ok;
}

class Filler final : public CatalogueSink {
public:
    explicit Filler(Catalogue& c)
        : m_c(c)
    { }
    void onDate(std::string_view date) override { m_c.date.assign(date); }
    void onRecord(std::string_view name, const std::array<std::string_view, 18>& f) override
    {
        m_c.Names.push_back(name);
        m_c.Binar.push_back(f[0]);
        m_c.Cat.push_back(f[1]);
        m_c.DownLink.push_back(f[2]);
        m_c.EnglishDesc.push_back(f[3]);
        m_c.FrenchDesc.push_back(f[4]);
        m_c.Icon.push_back(f[5]);
        m_c.LangAll.push_back(oui(f[6]));
        m_c.LangEn.push_back(oui(f[7]));
        m_c.LangFr.push_back(oui(f[8]));
        m_c.LangIt.push_back(oui(f[9]));
        // the fraction of a rating is dropped; a huge number clamps instead of overflowing
        m_c.Mark.push_back(fw::toInt32(std::trunc(fw::Val(fw::String(f[10])))));
        m_c.OS.push_back(f[12]);
        m_c.Remarque.push_back(f[13]);
        m_c.ScreenLink.push_back(f[14]);
        m_c.Size.push_back(f[15]);
        m_c.Version.push_back(f[16]);
        m_c.WebLink.push_back(f[17]);
    }

private:
    Catalogue& m_c;
};

class Counter final : public CatalogueSink {
public:
    void onDate(std::string_view d) override { date.assign(d); }
    void onRecord(std::string_view, const std::array<std::string_view, 18>&) override { ++records; }
    fw::String date;
    std::size_t records = 0;
};

ReadResult result(const ReaderOutcome& o, const fw::String& date, std::size_t records)
{
    ReadResult r;
    r.parsed = o.wellFormed;
    r.faulty = !o.wellFormed || o.faulty;
    r.dated = o.wellFormed && !date.empty();
    r.records = o.wellFormed ? records : 0;
    return r;
}

} // namespace

void Catalogue::clear()
{
    for (TextColumn* c : {&Binar, &Cat, &DownLink, &EnglishDesc, &FrenchDesc, &Icon, &Names, &OS, &Remarque,
                          &ScreenLink, &Size, &Version, &WebLink})
        c->shrink();
    for (std::vector<bool>* v : {&LangAll, &LangEn, &LangFr, &LangIt})
        *v = std::vector<bool>();
    Mark = std::vector<int32_t>();
    date.clear();
    m_block = std::string();
    m_packed = std::string();
}

ReadResult Catalogue::loadBytes(std::string bytes)
{
    clear();
    m_block = std::move(bytes);
    Filler filler(*this);
    const ReaderOutcome o = readCatalogue(m_block, filler);
    if (!o.wellFormed) {
        clear();
    } else {
        m_packed.reserve(Names.textSize() + Cat.textSize());
        Names.packInto(m_packed);
        Cat.packInto(m_packed);
    }
    return result(o, date, Names.size());
}

ReadResult Catalogue::load(const std::string& path)
{
    // the new file goes into the old block's memory: no fresh pages to fault in
    std::string bytes = std::move(m_block);
    clear();
    if (!readFile(path, bytes))
        return ReadResult();
    return loadBytes(std::move(bytes));
}

ReadResult Catalogue::check(const std::string& path, fw::String* date)
{
    std::string bytes;
    if (!readFile(path, bytes))
        return ReadResult();
    Counter counter;
    const ReaderOutcome o = readCatalogue(bytes, counter);
    if (date)
        *date = o.wellFormed ? counter.date : fw::String();
    return result(o, counter.date, counter.records);
}

} // namespace catalogue
