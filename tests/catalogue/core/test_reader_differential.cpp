// The one-pass reader against a DOM reading of the same bytes: the same pairs, or the same
// failure, for every input of a seed corpus and of files mutated from it.

#include "catalogue/core/Catalogue.h"
#include "catalogue/core/CatalogueFilter.h"
#include "catalogue/core/CatalogueReader.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <unistd.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

// What a reading yields: the pairs in file order, and how it ended.
struct Reading {
    // The defaults say not well-formed and faulty, so a reading that stops early compares equal to
    // a default Reading.
    bool wellFormed = false;
    bool faulty = true;
    std::vector<std::string> dates;
    std::vector<std::array<std::string, 19>> records; // name, then the eighteen fields

    // Compares all four members, so the two readers must agree on order and on every text, not
    // only on counts.
    bool operator==(const Reading&) const = default;
};

// Prints counts and the first and last names only, so a failing comparison of a large file stays
// short.
std::ostream& operator<<(std::ostream& os, const Reading& r)
{
    os << "wellFormed=" << r.wellFormed << " faulty=" << r.faulty << " dates=" << r.dates.size()
       << " records=" << r.records.size();
    if (!r.records.empty())
        os << " first=" << r.records.front()[0] << " last=" << r.records.back()[0];
    return os;
}

// The DOM reference: the document read whole, then its nodes by position.
Reading domReading(const std::string& bytes)
{
    Reading r;
    // Comments and processing instructions are kept as nodes, so they take a place among the
    // children as in the one-pass reader. parse_ws_pcdata_single keeps a whitespace-only text when
    // it is an element's only child. With it, "<key>   </key>" reads as three spaces rather than
    // as a key without text.
    constexpr unsigned kParse =
        pugi::parse_default | pugi::parse_comments | pugi::parse_pi | pugi::parse_ws_pcdata_single;
    pugi::xml_document doc;
    // A parse error, or a document without a root element, returns the default Reading.
    if (!doc.load_buffer(bytes.data(), bytes.size(), kParse) || !doc.document_element())
        return r;
    r.wellFormed = true;
    // Collects children of every node kind, so comments and processing instructions count as
    // positions.
    auto children = [](pugi::xml_node n) {
        std::vector<pugi::xml_node> out;
        for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling())
            out.push_back(c);
        return out;
    };
    // Fails only when the node or its first child is missing, as with <string/>. Otherwise it
    // takes the first child's value whatever its kind, and pugixml gives an element's value as
    // empty.
    auto text = [](pugi::xml_node n, std::string& out) {
        const pugi::xml_node first = n.first_child();
        if (!n || !first)
            return false;
        out = first.value();
        return true;
    };
    // Matches any case of the four letters, so "Date" and "DATE" are both date keys.
    auto isDate = [](const std::string& key) {
        if (key.size() != 4)
            return false;
        for (std::size_t i = 0; i < 4; ++i)
            if (std::tolower(static_cast<unsigned char>(key[i])) != "date"[i])
                return false;
        return true;
    };
    // The list is the root's first child, whatever its kind. In "<plist><!-- first --><dict>…",
    // that child is the comment: it has no children, so the loop never runs and the reading ends
    // not faulty, with no records.
    const pugi::xml_node list = doc.document_element().first_child();
    if (!list)
        return r;
    const std::vector<pugi::xml_node> pairs = children(list);
    // Keys sit at even places and values at the next one. A last key without a value, as in the
    // "<key>odd</key>" seed, makes the file faulty.
    for (std::size_t i = 0; i < pairs.size(); i += 2) {
        std::string key;
        // A key without a first child, such as "<key/>", ends the reading as faulty.
        if (!text(pairs[i], key) || i + 1 >= pairs.size())
            return r;
        const pugi::xml_node value = pairs[i + 1];
        // the date's value is a text; a value holding elements is a record's, whatever its key
        if (isDate(key) && !value.find_child([](pugi::xml_node c) { return c.type() == pugi::node_element; })) {
            std::string d;
            if (!text(value, d))
                return r;
            r.dates.push_back(d);
            continue;
        }
        const std::vector<pugi::xml_node> fields = children(value);
        // Eighteen key/value pairs need 36 children. The "J" seed's dict holds 2, so it is faulty.
        // An extra node shifts every place: with a processing instruction first, as in seed D,
        // fields[1] is the key f0 and the record takes "f0" as its first field.
        if (fields.size() < 36)
            return r;
        std::array<std::string, 19> record;
        record[0] = key;
        // Field k is the child at 2k + 1. Slot 12 of the record stays empty for field 11, as the
        // one-pass reader leaves it.
        for (std::size_t k = 0; k < 18; ++k)
            if (k != 11 && !text(fields[2 * k + 1], record[k + 1]))
                return r; // the twelfth field is never read
        r.records.push_back(record);
    }
    r.faulty = false;
    return r;
}

// Turns the reader's callbacks into a Reading, in the order the reader makes them, so it can be
// compared with the DOM reading.
class Recorder final : public catalogue::CatalogueSink {
public:
    explicit Recorder(Reading& r)
        : m_r(r)
    { }
    void onDate(std::string_view d) override { m_r.dates.emplace_back(d); }
    void onRecord(std::string_view name, const std::array<std::string_view, 18>& f) override
    {
        std::array<std::string, 19> record;
        // The views are copied into owned strings held by the Reading.
        record[0] = name;
        for (std::size_t k = 0; k < 18; ++k)
            record[k + 1] = f[k];
        m_r.records.push_back(record);
    }

private:
    Reading& m_r;
};

Reading onePassReading(std::string bytes)
{
    Reading r;
    Recorder recorder(r);
    const catalogue::ReaderOutcome o = catalogue::readCatalogue(bytes, recorder);
    // Drops whatever the sink gathered before the fault, matching the DOM reading's early return
    // of a default Reading.
    if (!o.wellFormed)
        return Reading();
    r.wellFormed = true;
    r.faulty = o.faulty;
    return r;
}

// Field i holds "v" followed by i, so field 17 of each record is "v17".
std::string field(int i) { return "<key>f" + std::to_string(i) + "</key><string>v" + std::to_string(i) + "</string>"; }

// The inside text goes before f0, so anything there shifts the fields.
std::string record(const std::string& name, const std::string& inside = "")
{
    std::string out = "<key>" + name + "</key><dict>" + inside;
    for (int i = 0; i < 18; ++i)
        out += field(i);
    return out + "</dict>";
}

std::string plist(const std::string& body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n" + body +
        "\n</dict>\n</plist>\n";
}

// Reads the whole bundled catalogue. The tests check its size, or that it is not empty, before
// relying on it.
std::string bundled()
{
    std::ifstream in(LUNAVELT_BUNDLED_CATALOGUE, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// ASCII text in UTF-16, little or big end first.
std::string utf16(const std::string& ascii, bool little)
{
    // Each ASCII character becomes two bytes, with the zero byte second when little is true: "<"
    // becomes '<', '\0'.
    std::string out;
    for (char c : ascii)
        out += little ? std::string{c, '\0'} : std::string{'\0', c};
    return out;
}

// Small files that each reach one rule of the reading; the mutations start from them.
std::vector<std::string> seeds()
{
    const std::string date = "<key>date</key><string>2026-01-02</string>";
    std::string emptyTwelfth = record("Z");
    // The element "<string>v11</string>" is 20 characters long. Replacing it with "<string/>"
    // leaves the twelfth field without text while the other fields keep their places.
    emptyTwelfth.replace(emptyTwelfth.find("<string>v11</string>"), 20, "<string/>");
    return {
        plist(date + record("A") + record("B")),
        plist(date + "<!-- a comment counts -->" + record("C")),
        plist(record("D", "<?pi shifts the fields?>")),
        plist("<key>E &amp; &lt;F&gt; &#233;&#x263A; &quot;&apos; &bogus; &#12a; &#0;cut</key>" + record("G")),
        plist("<key><![CDATA[<cdata> & name]]></key>" + record("H")),
        plist("<key>   </key>" + record("I") + "<key>date</key><string>  \r\n </string>"),
        plist("<key>J</key><dict>" + field(0) + "</dict>"),
        plist(date + "<key>odd</key>"),
        "\xEF\xBB\xBF" + plist(date + record("K")),
        "<!DOCTYPE plist PUBLIC \"-//x//y\" \"http://example.org/x.dtd\" [<!ENTITY a 'b'>]>" + plist(record("L")),
        plist(date + "<key a='1' b=\"2\">M</key><dict   x = 'y'  >" + field(0) + "</dict>"),
        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><plist><dict><key>caf\xE9</key>" + record("N").substr(10) +
            "</dict></plist>",
        plist("<key>crlf\r\nand\rcr</key>" + record("O") + "<!--c\r\nc-->"),
        "<plist><!-- first --><dict>" + record("P") + "</dict></plist>",
        "<plist/>",
        "<a><b/></a><c>second top</c>",
        plist("<key/><string>x</string>" + record("Q")),
        plist(date + "<key>R</key>text" + record("S")),
        plist(record("T") + "<key>date</key><string><sub>x</sub></string>" + record("U")),
        plist(record("V") + "<?xml-stylesheet href='a'?>" + record("W")),
        "\xFF\xFE" + utf16(plist(date + record("X")), true),
        utf16(plist(record("Y")), false),
        plist(date + record("Date") + "<key>DATE</key><string>d</string>"),
        plist(emptyTwelfth + record("Z2")),
    };
}

// Markup and text pieces the mutations insert.
const char* const kPieces[] = {
    "<!--x-->",
    "<?pi v?>",
    "<?t?>",
    "<![CDATA[c]]>",
    "&amp;",
    "&#0;",
    "&#x41;",
    "&bogus;",
    "&#",
    "\r\n",
    "\r",
    "  ",
    "</key>",
    "<key>",
    "<string/>",
    "<dict>",
    "</dict>",
    "<",
    ">",
    "/",
    "?",
    "!",
    "-",
    "]",
    "'",
    "\"",
    "=",
    "<?xml version='1.0'?>",
    "<!DOCTYPE x>",
    "]]>",
    "-->",
    " a=\"1\"",
    "<key>date</key>",
    "<string>d</string>",
    "\t",
    "\n",
    "x",
    "<!-",
    "<![CDATA[",
    "<?",
    "</",
    "&lt;",
    "\xC3\xA9",
    "\xEF\xBB\xBF",
};

// Applies the given number of random edits in turn. Each edit works on the result of the one
// before.
std::string mutate(const std::string& seed, std::mt19937& rng, int steps)
{
    std::string s = seed;
    auto pick = [&rng](std::size_t n) {
        // When n is zero it returns 0 without building a distribution, since n - 1 would wrap
        // around.
        return n == 0 ? 0 : std::uniform_int_distribution<std::size_t>(0, n - 1)(rng);
    };
    for (int i = 0; i < steps; ++i) {
        // Ranges up to s.size(), so an insert can also go at the very end.
        const std::size_t at = pick(s.size() + 1);
        // Each of the six edits is equally likely.
        switch (pick(6)) {
        case 0: // delete a run
            // erase stops at the end of the string, so a run past the end only shortens it.
            s.erase(at, 1 + pick(12));
            break;
        case 1: // insert a piece
            s.insert(at, kPieces[pick(std::size(kPieces))]);
            break;
        case 2: // replace a byte
            if (at < s.size())
                s[at] = static_cast<char>(pick(256));
            break;
        case 3: { // copy a run elsewhere
            // from may equal the size, which copies an empty run.
            const std::size_t from = pick(s.size() + 1);
            const std::string run = s.substr(from, 1 + pick(40));
            s.insert(at, run);
            break;
        }
        case 4: // cut the end
            // Cuts only one time in four, so most mutated files keep their ends.
            if (pick(4) == 0)
                s.resize(at);
            break;
        default: // swap two bytes
            if (at + 1 < s.size())
                std::swap(s[at], s[at + 1]);
            break;
        }
    }
    return s;
}

std::string shown(const std::string& s)
{
    std::string out;
    // Keeps at most 600 bytes, so a large input does not flood the failure message.
    for (unsigned char c : s.substr(0, 600)) {
        if (c >= 0x20 && c < 0x7f)
            out += static_cast<char>(c);
        else
            out += "\\x" + std::string(1, "0123456789abcdef"[c >> 4]) + "0123456789abcdef"[c & 15];
    }
    return out;
}

} // namespace

TEST(ReaderDifferential, SeedsReadAsTheDomReadsThem)
{
    std::vector<std::string> all = seeds();
    // The bundled catalogue is read along with the small seeds.
    all.push_back(bundled());
    ASSERT_GT(all.back().size(), 1000u) << "the bundled catalogue is missing";
    for (const std::string& seed : all) {
        const Reading dom = domReading(seed);
        EXPECT_EQ(onePassReading(seed), dom) << shown(seed);
    }
    // the corpus reaches both ends: whole catalogues and faults
    EXPECT_FALSE(domReading(all.back()).faulty);
    // Seed 6 is the "J" record with only one field, so it must be faulty.
    EXPECT_TRUE(domReading(seeds()[6]).faulty);
}

TEST(ReaderDifferential, MutatedFilesReadAsTheDomReadsThem)
{
    // A fixed seed gives the same mutations on every run, so a failure can be reproduced.
    std::mt19937 rng(20260101);
    std::vector<std::string> all = seeds();
    int wellFormed = 0, withRecords = 0, checked = 0;
    for (int round = 0; round < 2000; ++round) {
        for (const std::string& seed : all) {
            // The step count goes 1, 2, 3, 4, then starts again: round 5 makes 2 edits.
            const std::string input = mutate(seed, rng, 1 + round % 4);
            const Reading dom = domReading(input);
            const Reading onePass = onePassReading(input);
            ++checked;
            wellFormed += dom.wellFormed;
            withRecords += !dom.records.empty();
            // Stops at the first disagreement, so only that input is shown.
            ASSERT_EQ(onePass, dom) << "input: " << shown(input);
        }
    }
    // the mutations keep enough inputs readable for the comparison to mean something
    EXPECT_GT(wellFormed, checked / 20);
    EXPECT_GT(withRecords, checked / 100);
}

TEST(ReaderDifferential, MutatedBundledCatalogueReadsAsTheDomReadsIt)
{
    std::mt19937 rng(7);
    const std::string seed = bundled();
    ASSERT_FALSE(seed.empty());
    for (int round = 0; round < 150; ++round) {
        // Fewer rounds, with 1 to 3 edits each, since every input is the whole bundled catalogue.
        const std::string input = mutate(seed, rng, 1 + round % 3);
        ASSERT_EQ(onePassReading(input), domReading(input)) << "input: " << shown(input);
    }
}

// The catalogue keeps the texts the reader gave; a file that is not well-formed leaves it empty.
TEST(CatalogueCore, LoadKeepsColumnsAndFreesThemOnAFailedLoad)
{
    catalogue::Catalogue c;
    catalogue::ReadResult r = c.loadBytes(plist("<key>date</key><string>d1</string>" + record("A") + record("B")));
    EXPECT_TRUE(r.isReplacement());
    EXPECT_EQ(c.Names, (std::vector<std::string>{"A", "B"}));
    // Place 1 is record B, and its field 17 holds "v17".
    EXPECT_EQ(c.WebLink.at(1), "v17");
    EXPECT_EQ(c.date, "d1");
    // The "<" after the end of the document makes the file not well-formed, and the failed load
    // must also clear what the first load kept.
    r = c.loadBytes(plist(record("A")) + "<");
    EXPECT_FALSE(r.parsed);
    EXPECT_TRUE(c.Names.empty());
    EXPECT_TRUE(c.date.empty());
}

// A file read from disc goes into reused, unfilled memory, large files into memory of their
// own: every seed, loaded after a larger file left its bytes there, reads as its bytes do.
TEST(CatalogueCore, FilesReadAsTheirBytesWhateverTheBlockHeldBefore)
{
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("lunavelt-core-" + std::to_string(::getpid()) + ".xml");
    catalogue::Catalogue c;
    std::string large = "<key>date</key><string>2026-01-02</string>";
    // Grows until half of 5 MiB, 2621440 bytes. Every seventh record, from i = 0, starts with a
    // comment, and each name holds an entity to decode.
    for (int i = 0; large.size() < (std::size_t(5) << 20) / 2; ++i)
        large += record("R &amp; " + std::to_string(i), i % 7 ? "" : "<!-- c -->");
    // The two large files go first, so the small seeds are loaded after them.
    std::vector<std::string> all{bundled(), plist(large)};
    for (const std::string& seed : seeds())
        all.push_back(seed);
    for (const std::string& bytes : all) {
        {
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
            ASSERT_TRUE(out.good());
        }
        // The one-pass reading of the same bytes, already checked against the DOM, gives what the
        // load must keep.
        const Reading expected = onePassReading(bytes);
        const catalogue::ReadResult r = c.load(path.string());
        ASSERT_EQ(r.parsed, expected.wellFormed) << shown(bytes);
        // A file that is not well-formed also counts as faulty.
        EXPECT_EQ(r.faulty, !expected.wellFormed || expected.faulty) << shown(bytes);
        std::vector<std::string> names, links;
        for (const auto& record : expected.records) {
            names.push_back(record[0]);
            // Slot 18 is field 17, the column kept as WebLink.
            links.push_back(record[18]);
        }
        EXPECT_EQ(c.Names, names) << shown(bytes);
        EXPECT_EQ(c.WebLink, links) << shown(bytes);
        // The last date read wins, and no date leaves the date empty.
        EXPECT_EQ(c.date, expected.dates.empty() ? "" : expected.dates.back()) << shown(bytes);
    }
    std::filesystem::remove(path);
}

// A read ahead stands in for a load only when the load is of the same file, unchanged since:
// the catalogue then holds what a load of its bytes gives, searchable as one.
TEST(CatalogueCore, AReadAheadIsTakenOnlyForTheSameUnchangedFile)
{
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("lunavelt-ahead-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::filesystem::path first = dir / "first.xml", second = dir / "second.xml";
    auto write = [](const std::filesystem::path& path, const std::string& bytes) {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        ASSERT_TRUE(out.good());
    };
    // short names: the packed search texts fit in a string's own buffer
    const std::string one = plist("<key>date</key><string>d1</string>" + record("A") + record("B"));
    const std::string other = plist("<key>date</key><string>d2</string>" + record("Zed") + record("Y") + record("X"));
    const std::string changed = plist("<key>date</key><string>d3</string>" + record("Changed"));
    enum Step { Keep, Rewrite, LoadOther, Remove };
    const struct {
        const char* what;
        Step step;
        std::vector<std::string> names;
        const char* date;
    } cases[] = {
        {"the same file, unchanged", Keep, {"A", "B"}, "d1"},
        {"the file rewritten after the read began", Rewrite, {"Changed"}, "d3"},
        {"a load of another file", LoadOther, {"Zed", "Y", "X"}, "d2"},
        {"the file gone", Remove, {}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        write(first, one);
        write(second, other);
        catalogue::Catalogue cat;
        catalogue::Catalogue::readAhead(first.string());
        std::filesystem::path loaded = first;
        switch (c.step) {
        case Keep:
            break;
        case Rewrite:
            write(first, changed);
            // The modification time goes two seconds past the rewrite's, so it differs from the
            // time at readAhead even where the rewrite alone would leave it the same.
            std::filesystem::last_write_time(first, std::filesystem::last_write_time(first) + std::chrono::seconds(2));
            break;
        case LoadOther:
            loaded = second;
            break;
        case Remove:
            std::filesystem::remove(first);
            break;
        }
        const catalogue::ReadResult r = cat.load(loaded.string());
        // Only the removed file fails to load, and it leaves no records.
        EXPECT_EQ(r.parsed, c.step != Remove);
        EXPECT_EQ(r.records, c.names.size());
        EXPECT_EQ(cat.Names, c.names);
        EXPECT_EQ(cat.date, c.date);
        if (!c.names.empty()) {
            // Searching every category for the last name must find that record alone, so the
            // columns taken from a read ahead are searchable.
            const catalogue::RowFilter f = catalogue::searchFilter(cat, "Tous", c.names.back());
            EXPECT_EQ(catalogue::filterRows(cat, f, true), std::vector<std::string_view>{c.names.back()});
        }
        // the read ahead was used up or dropped: a second load reads the file as it is now
        write(first, other);
        EXPECT_EQ(cat.load(first.string()).records, 3u);
    }
    std::filesystem::remove_all(dir);
}
