#include "catalogue/core/Catalogue.h"

#include "catalogue/core/CatalogueReader.h"
#include "framework/RegularFile.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <new>
#include <system_error>
#include <thread>

#include <sys/stat.h>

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
    const fw::RegularFile file = fw::RegularFile::open(path, Catalogue::kMaxFileBytes);
    if (!file)
        return false;
    const auto n = static_cast<std::size_t>(file.size());
    // a read this large goes straight from the kernel into the block
    return file.readInto(out.resize(n), n) == static_cast<int64_t>(n);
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
        for (TextColumn* c : m_c.textColumns())
            c->reserve(n);
        for (std::vector<bool>* v : m_c.languageColumns())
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
    for (TextColumn* c : textColumns())
        c->shrink();
    for (std::vector<bool>* v : languageColumns())
        *v = std::vector<bool>();
    Mark = std::vector<int32_t>();
    date.clear();
    m_packed = std::vector<char>();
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
    try {
        m_block.assign(bytes);
        return readBlock();
    } catch (const std::bad_alloc&) {
        // memory that cannot be had makes a file that cannot be read, never an abort
        clear();
        return ReadResult();
    }
}

namespace {

// What tells one state of a file from another.
struct FileStamp {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};

    bool operator==(const FileStamp& o) const
    {
        return device == o.device && inode == o.inode && size == o.size && modified.tv_sec == o.modified.tv_sec &&
            modified.tv_nsec == o.modified.tv_nsec;
    }
};

bool stampOf(const std::string& path, FileStamp& stamp)
{
    struct stat st;
    if (path.empty() || ::stat(path.c_str(), &st) != 0)
        return false;
    stamp = {st.st_dev, st.st_ino, st.st_size, st.st_mtim};
    return true;
}

struct ReadAhead {
    std::string path;
    FileStamp stamp;
    Catalogue catalogue;
    ReadResult result;
    std::thread worker;

    ~ReadAhead()
    {
        if (worker.joinable())
            worker.join();
    }
};

std::unique_ptr<ReadAhead>& pendingRead()
{
    static std::unique_ptr<ReadAhead> pending;
    return pending;
}

} // namespace

void Catalogue::readAhead(const std::string& path)
{
    pendingRead().reset();
    auto ahead = std::make_unique<ReadAhead>();
    if (!stampOf(path, ahead->stamp))
        return;
    ahead->path = path;
    ReadAhead* a = ahead.get();
    try {
        a->worker = std::thread([a] { a->result = a->catalogue.readFileAt(a->path); });
    } catch (const std::system_error&) {
        return; // no thread to be had: the load reads the file itself
    }
    pendingRead() = std::move(ahead);
}

void Catalogue::swapWith(Catalogue& other) noexcept
{
    const auto mine = textColumns();
    const auto theirs = other.textColumns();
    for (std::size_t i = 0; i < mine.size(); ++i)
        mine[i]->swap(*theirs[i]);
    const auto myLanguages = languageColumns();
    const auto theirLanguages = other.languageColumns();
    for (std::size_t i = 0; i < myLanguages.size(); ++i)
        myLanguages[i]->swap(*theirLanguages[i]);
    Mark.swap(other.Mark);
    date.swap(other.date);
    m_block.swap(other.m_block);
    m_packed.swap(other.m_packed);
}

ReadResult Catalogue::load(const std::string& path)
{
    if (std::unique_ptr<ReadAhead> ahead = std::move(pendingRead())) {
        ahead->worker.join();
        FileStamp now;
        if (ahead->path == path && stampOf(path, now) && now == ahead->stamp) {
            swapWith(ahead->catalogue);
            return ahead->result;
        }
        // read ahead from another file, or from one that changed since: dropped here
    }
    return readFileAt(path);
}

ReadResult Catalogue::readFileAt(const std::string& path)
{
    // the new file goes into the old block's memory: no fresh pages to fault in
    clearColumns();
    try {
        if (readFile(path, m_block))
            return readBlock();
    } catch (const std::bad_alloc&) {
        // a file larger than the memory to be had: also on the read-ahead thread, where an
        // exception would end the program
    }
    clear();
    return ReadResult();
}

ReadResult Catalogue::check(const std::string& path, fw::String* date)
{
    if (date)
        date->clear();
    try {
        ByteBlock bytes;
        if (!readFile(path, bytes))
            return ReadResult();
        Counter counter;
        const ReaderOutcome o = readCatalogue(bytes, counter);
        if (date && o.wellFormed)
            *date = counter.date;
        return result(o, counter.date, counter.records);
    } catch (const std::bad_alloc&) {
        return ReadResult();
    }
}

} // namespace catalogue
