// The framework's file readers against what may sit where a file is expected: each is refused
// at once and left as it is; a regular file is read whole up to its reader's bound.

#include "framework/FolderItem.h"
#include "framework/Streams.h"
#include "support/CaseName.h"
#include "support/WithoutFileOverride.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <csignal>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// the address sanitizer reserves more address space than a memory limit would leave
#if defined(__SANITIZE_ADDRESS__)
#define LUNAVELT_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define LUNAVELT_ADDRESS_SANITIZER 1
#endif
#endif

using namespace fw;

namespace {

enum class Kind { Fifo, LinkToDevZero, Folder, HugeSparseFile, Unreadable };
enum class Reader { Text, Binary };

struct OddFileCase {
    std::string what;
    Kind kind;
    Reader reader;
};

std::vector<OddFileCase> oddFileCases()
{
    const std::pair<Kind, const char*> kinds[] = {{Kind::Fifo, "FIFO"},
                                                  {Kind::LinkToDevZero, "link to dev zero"},
                                                  {Kind::Folder, "folder"},
                                                  {Kind::HugeSparseFile, "huge sparse file"},
                                                  {Kind::Unreadable, "unreadable"}};
    std::vector<OddFileCase> cases;
    for (const auto& [kind, name] : kinds) {
        cases.push_back({std::string(name) + " as text", kind, Reader::Text});
        cases.push_back({std::string(name) + " as binary", kind, Reader::Binary});
    }
    return cases;
}

constexpr int64_t kBound = 64 * 1024;

// Runs the read in a child process that a hang or a read without end cannot outlive: an
// alarm ends a read that waits, a memory limit one that floods. The child's exit code says
// whether the reader refused the file (0) or handed back a stream (1).
int readInChild(const std::function<bool()>& refused)
{
    const pid_t child = ::fork();
    if (child == 0) {
        ::alarm(30);
#if !LUNAVELT_ADDRESS_SANITIZER
        const rlimit memory{rlim_t{1} << 30, rlim_t{1} << 30};
        ::setrlimit(RLIMIT_AS, &memory);
#endif
        ::_exit(refused() ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return WEXITSTATUS(status);
}

std::string stateOf(const std::string& path)
{
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0)
        return "nothing";
    return "mode " + std::to_string(st.st_mode) + " size " + std::to_string(st.st_size);
}

class OddFiles : public ::testing::TestWithParam<OddFileCase> { };

} // namespace

TEST_P(OddFiles, AreRefusedAtOnceAndLeftAsTheyAre)
{
    const OddFileCase& c = GetParam();
    const WithoutFileOverride modes;
    ASSERT_TRUE(modes.modesHold());
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const std::string path = tmp.filePath("file").toStdString();
    switch (c.kind) {
    case Kind::Fifo:
        ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
        break;
    case Kind::LinkToDevZero:
        ASSERT_EQ(::symlink("/dev/zero", path.c_str()), 0);
        break;
    case Kind::Folder:
        ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
        break;
    case Kind::HugeSparseFile: {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, off_t{1} << 30), 0);
        ::close(fd);
        break;
    }
    case Kind::Unreadable: {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, "kept", 4), 4);
        ::close(fd);
        ASSERT_EQ(::chmod(path.c_str(), 0), 0);
        break;
    }
    }
    const std::string before = stateOf(path);
    const FolderItem item(path);

    const int outcome = readInChild([&] {
        if (c.reader == Reader::Text)
            return item.OpenAsTextFile(kBound) == nullptr;
        return item.OpenAsBinaryFile(false, kBound) == nullptr;
    });
    EXPECT_NE(outcome, 128 + SIGALRM) << "the read waited on the file";
    EXPECT_EQ(outcome, 0) << "a stream was made of it, or the read ended the process (" << outcome << ")";
    EXPECT_EQ(stateOf(path), before);
}

INSTANTIATE_TEST_SUITE_P(FolderItem, OddFiles, ::testing::ValuesIn(oddFileCases()), NameFromWhat());

// The bound is the largest file read: one byte more is refused, and what fits is read whole.
TEST(FolderItem, ReadsARegularFileWholeUpToItsReadersBound)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const FolderItem atBound(tmp.filePath("at").toStdString());
    const FolderItem overBound(tmp.filePath("over").toStdString());
    const std::string bytes = std::string(kBound - 1, 'x') + "\n";
    for (const auto& [item, content] : {std::pair{atBound, bytes}, std::pair{overBound, bytes + "y"}}) {
        auto out = item.CreateTextFile();
        ASSERT_TRUE(out);
        out->Write(content);
        ASSERT_TRUE(out->Close());
    }

    auto text = atBound.OpenAsTextFile(kBound);
    ASSERT_TRUE(text);
    EXPECT_EQ(text->ReadAll(), bytes);
    auto binary = atBound.OpenAsBinaryFile(false, kBound);
    ASSERT_TRUE(binary);
    EXPECT_EQ(binary->Length(), kBound);
    EXPECT_EQ(binary->Read(kBound), bytes);

    EXPECT_FALSE(overBound.OpenAsTextFile(kBound));
    EXPECT_FALSE(overBound.OpenAsBinaryFile(false, kBound));
    EXPECT_FALSE(FolderItem(tmp.filePath("missing").toStdString()).OpenAsTextFile(kBound));
}
