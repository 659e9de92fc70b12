// Catalogue files that once stopped the program or were read wrongly: a file cut inside a
// look-ahead, one larger than the memory to be had, a twelfth field without text, a record
// named "Date".

#include "catalogue/core/Catalogue.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string field(int i, const std::string& value) { return "<key>f" + std::to_string(i) + "</key>" + value; }

std::string record(const std::string& name, const std::string& twelfth = "<string>any</string>")
{
    std::string out = "<key>" + name + "</key><dict>";
    for (int i = 0; i < 18; ++i)
        out += field(i, i == 11 ? twelfth : "<string>" + name + std::to_string(i) + "</string>");
    return out + "</dict>";
}

const std::string kHead = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
                          "<key>date</key><string>2026-01-02</string>";
const std::string kFoot = "\n</dict>\n</plist>\n";

std::string plist(const std::string& body) { return kHead + body + kFoot; }

class TempFile {
public:
    TempFile()
        : m_path(fs::temp_directory_path() / ("lunavelt-files-" + std::to_string(::getpid()) + ".xml"))
    { }
    ~TempFile() { fs::remove(m_path); }
    std::string write(const std::string& bytes) const
    {
        std::ofstream out(m_path, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        EXPECT_TRUE(out.good());
        return m_path.string();
    }
    std::string path() const { return m_path.string(); }

private:
    fs::path m_path;
};

// The last bytes of a file stop inside each look-ahead of several bytes: the reader has then
// only its end marks left to compare.
struct Tail {
    const char* name;
    const char* bytes;
};
const Tail kTails[] = {
    {"Cdata", "<![C"},        {"CdataBracket", "<!["},      {"Comment", "<!-"},        {"Doctype", "<!DOCTYPE"},
    {"Declaration", "<?xml"}, {"CdataEnd", "<![CDATA[x]]"}, {"CommentEnd", "<!--x--"},
};

void PrintTo(const Tail& t, std::ostream* os) { *os << t.bytes; }

// Where large files go into memory of their own, 2 MiB·k − 2 bytes end right before the block's
// end: nothing mapped lies behind the end marks.
const std::size_t kSizes[] = {0, (std::size_t(2) << 20) - 2, (std::size_t(4) << 20) - 2};

enum class Place { InTheList, AfterTheDocument };

using TailCase = std::tuple<Tail, std::size_t, Place>;

class FileEndingInALookAhead : public ::testing::TestWithParam<TailCase> {
protected:
    // A catalogue cut short by the tail (in its list, or after the whole document), padded by a
    // comment to the given size.
    static std::string bytes(const Tail& tail, std::size_t size, Place place)
    {
        const std::string start = kHead + record("A") + (place == Place::AfterTheDocument ? kFoot : "");
        const std::string open = "<!--", close = "-->";
        const std::size_t fixed = start.size() + open.size() + close.size() + std::string(tail.bytes).size();
        std::string out = start + open;
        if (size > fixed)
            out.append(size - fixed, 'p');
        out += close + tail.bytes;
        if (size) {
            EXPECT_EQ(out.size(), size);
        }
        return out;
    }
};

TEST_P(FileEndingInALookAhead, IsAFaultyCatalogue)
{
    const auto& [tail, size, place] = GetParam();
    TempFile file;
    const std::string path = file.write(bytes(tail, size, place));

    catalogue::Catalogue c;
    const catalogue::ReadResult loaded = c.load(path);
    EXPECT_FALSE(loaded.isCatalogue());
    EXPECT_FALSE(loaded.parsed) << "not well-formed";
    EXPECT_TRUE(c.Names.empty());
    // the update's check of a downloaded file reads it alike
    EXPECT_FALSE(catalogue::Catalogue::check(path).isReplacement());
}

std::string tailCaseName(const ::testing::TestParamInfo<TailCase>& info)
{
    const Tail& tail = std::get<0>(info.param);
    const std::size_t size = std::get<1>(info.param);
    return std::string(tail.name) + "_" + (size ? std::to_string(size) : "Small") +
        (std::get<2>(info.param) == Place::InTheList ? "_InTheList" : "_AfterTheDocument");
}

INSTANTIATE_TEST_SUITE_P(, FileEndingInALookAhead,
                         ::testing::Combine(::testing::ValuesIn(kTails), ::testing::ValuesIn(kSizes),
                                            ::testing::Values(Place::InTheList, Place::AfterTheDocument)),
                         tailCaseName);

#if defined(__SANITIZE_ADDRESS__)
#define LUNAVELT_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define LUNAVELT_ASAN 1
#endif
#endif

// A file larger than the memory the process may have is a file that cannot be read: the start
// reads it ahead on a thread, the update checks it; neither may end the program.
TEST(CatalogueMemory, AFileLargerThanTheMemoryToBeHadIsNotRead)
{
#ifdef LUNAVELT_ASAN
    GTEST_SKIP() << "the address sanitizer reserves more address space than the limit leaves";
#else
    TempFile file;
    fs::resize_file(file.write(""), std::uintmax_t(1) << 30); // 1 GiB, sparse
    std::ifstream statm("/proc/self/statm");
    std::size_t pages = 0;
    statm >> pages;
    ASSERT_GT(pages, 0u);
    const rlim_t limit = pages * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE)) + (rlim_t(256) << 20);

    const pid_t child = ::fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        const rlimit r{limit, limit};
        if (::setrlimit(RLIMIT_AS, &r) != 0)
            ::_exit(10);
        catalogue::Catalogue::readAhead(file.path());
        catalogue::Catalogue c;
        const catalogue::ReadResult ahead = c.load(file.path());
        const catalogue::ReadResult direct = c.load(file.path());
        const catalogue::ReadResult checked = catalogue::Catalogue::check(file.path());
        const bool refused = !ahead.parsed && !direct.parsed && !checked.parsed && c.Names.empty();
        ::_exit(refused ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
#endif
}

// What the load keeps and what the update's check accepts agree for each of these files.
struct ContentCase {
    const char* name;
    std::string body;
    std::vector<std::string> names;
    std::string date;
};

void PrintTo(const ContentCase& c, std::ostream* os) { *os << c.name; }

class CatalogueContent : public ::testing::TestWithParam<ContentCase> { };

TEST_P(CatalogueContent, LoadsAsARecordOrADate)
{
    const ContentCase& c = GetParam();
    TempFile file;
    const std::string path = file.write(plist(c.body));
    catalogue::Catalogue cat;
    const catalogue::ReadResult r = cat.load(path);
    EXPECT_TRUE(r.isReplacement());
    EXPECT_EQ(cat.Names, c.names);
    EXPECT_EQ(cat.date, c.date);
    ASSERT_EQ(cat.OS.size(), c.names.size());
    for (std::size_t i = 0; i < c.names.size(); ++i) {
        EXPECT_EQ(cat.OS.view(i), c.names[i] + "12") << "the fields after the twelfth keep their places";
    }
    fw::String checkedDate;
    EXPECT_TRUE(catalogue::Catalogue::check(path, &checkedDate).isReplacement());
    EXPECT_EQ(checkedDate, c.date);
}

INSTANTIATE_TEST_SUITE_P(
    , CatalogueContent,
    ::testing::Values(
        ContentCase{"EmptyTwelfthField", record("A", "<string/>") + record("B"), {"A", "B"}, "2026-01-02"},
        ContentCase{"CommentAsTwelfthField", record("A", "<!-- none -->") + record("B"), {"A", "B"}, "2026-01-02"},
        ContentCase{"TextAsTwelfthField", record("A", "loose text") + record("B"), {"A", "B"}, "2026-01-02"},
        ContentCase{"ElementsInTheTwelfthField", record("A", "<array><string>x</string></array>"), {"A"}, "2026-01-02"},
        ContentCase{"RecordNamedDate", record("Date") + record("B"), {"Date", "B"}, "2026-01-02"},
        ContentCase{"RecordNamedDateAfterTheDate",
                    record("B") + record("DATE") + "<key>date</key><string>2026-03</string>",
                    {"B", "DATE"},
                    "2026-03"}),
    [](const ::testing::TestParamInfo<ContentCase>& info) { return std::string(info.param.name); });

} // namespace
