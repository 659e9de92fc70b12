#include "catalogue/core/Catalogue.h"

#include "catalogue/core/CatalogueReader.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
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

// Most catalogues write a rating as a few digits; those need no conversion through a double.
int32_t mark(std::string_view s)
{
    if (!s.empty() && s.size() <= 9) {
        int32_t value = 0;
        for (char c : s) {
            if (c < '0' || c > '9')
                return fw::toInt32(std::trunc(fw::Val(fw::String(s))));
            value = 10 * value + (c - '0');
        }
        return value;
    }
    // the fraction of a rating is dropped; a huge number clamps instead of overflowing
    return fw::toInt32(std::trunc(fw::Val(fw::String(s))));
}

// The whole file, with room for the reader's end marks.
bool readFile(const std::string& path, ByteBlock& out)
{
    out.resize(0);
    if (path.empty())
        return false;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    bool ok = std::fseek(f, 0, SEEK_END) == 0;
    const long size = ok ? std::ftell(f) : -1;
    ok = ok && size >= 0 && std::fseek(f, 0, SEEK_SET) == 0;
    if (ok) {
        const auto n = static_cast<std::size_t>(size);
        // a read this large goes straight from the kernel into the block
        ok = std::fread(out.resize(n), 1, n, f) == n;
    }
    std::fclose(f);
    return ok;
}

class Filler final : public CatalogueSink {
public:
    Filler(Catalogue& c, const ByteBlock& block)
        : m_c(c)
        , m_block(block)
    { }
    void onDate(std::string_view date) override { m_c.date.assign(date); }
    void onRecord(std::string_view name, const std::array<std::string_view, 18>& f) override
    {
        if (m_c.Names.size() == kSample)
            reserveFrom(name);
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
        m_c.Mark.push_back(mark(f[10]));
        m_c.OS.push_back(f[12]);
        m_c.Remarque.push_back(f[13]);
        m_c.ScreenLink.push_back(f[14]);
        m_c.Size.push_back(f[15]);
        m_c.Version.push_back(f[16]);
        m_c.WebLink.push_back(f[17]);
    }

private:
    static constexpr std::size_t kSample = 64;
    static constexpr std::size_t kShortestRecord = 128;

    // The first records tell how many the file holds, as long as they are alike: the columns
    // are sized once instead of growing by copies. A guess too low only lets them grow again.
    void reserveFrom(std::string_view name)
    {
        // a name read from a processing instruction may point nowhere
        const auto at = reinterpret_cast<std::uintptr_t>(name.data());
        const auto begin = reinterpret_cast<std::uintptr_t>(m_block.data());
        const std::size_t size = m_block.size();
        if (at <= begin || at - begin > size)
            return;
        const std::size_t read = at - begin;
        const std::size_t guess = size / read * kSample + size % read * kSample / read;
        // no record is shorter than this, whatever the first ones were
        const std::size_t n = std::min(guess + guess / 32 + 1, size / kShortestRecord);
        for (TextColumn* c :
             {&m_c.Binar, &m_c.Cat, &m_c.DownLink, &m_c.EnglishDesc, &m_c.FrenchDesc, &m_c.Icon, &m_c.Names, &m_c.OS,
              &m_c.Remarque, &m_c.ScreenLink, &m_c.Size, &m_c.Version, &m_c.WebLink})
            c->reserve(n);
        for (std::vector<bool>* v : {&m_c.LangAll, &m_c.LangEn, &m_c.LangFr, &m_c.LangIt})
            v->reserve(n);
        m_c.Mark.reserve(n);
    }

    Catalogue& m_c;
    const ByteBlock& m_block;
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

void Catalogue::clearColumns()
{
    for (TextColumn* c : {&Binar, &Cat, &DownLink, &EnglishDesc, &FrenchDesc, &Icon, &Names, &OS, &Remarque,
                          &ScreenLink, &Size, &Version, &WebLink})
        c->shrink();
    for (std::vector<bool>* v : {&LangAll, &LangEn, &LangFr, &LangIt})
        *v = std::vector<bool>();
    Mark = std::vector<int32_t>();
    date.clear();
    m_packed = std::string();
}

void Catalogue::clear()
{
    clearColumns();
    m_block.release();
}

ReadResult Catalogue::readBlock()
{
    Filler filler(*this, m_block);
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

ReadResult Catalogue::loadBytes(std::string_view bytes)
{
    clearColumns();
    m_block.assign(bytes);
    return readBlock();
}

ReadResult Catalogue::load(const std::string& path)
{
    // the new file goes into the old block's memory: no fresh pages to fault in
    clearColumns();
    if (!readFile(path, m_block)) {
        clear();
        return ReadResult();
    }
    return readBlock();
}

ReadResult Catalogue::check(const std::string& path, fw::String* date)
{
    ByteBlock bytes;
    if (!readFile(path, bytes))
        return ReadResult();
    Counter counter;
    const ReaderOutcome o = readCatalogue(bytes, counter);
    if (date)
        *date = o.wellFormed ? counter.date : fw::String();
    return result(o, counter.date, counter.records);
}

} // namespace catalogue
