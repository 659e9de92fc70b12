#include "framework/FolderItem.h"
#include "framework/SingleInstance.h"
#include "framework/Streams.h"
#include "support/EventPump.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>

using namespace fw;

namespace {
std::string slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}
} // namespace

TEST(FolderItem, ChildNamesNeverLeaveTheFolder)
{
    const FolderItem dir("/tmp/base");
    for (const char* bad : {"", ".", "..", "a/b", "../x"})
        EXPECT_FALSE(dir.Child(bad).IsValid()) << bad;
    EXPECT_FALSE(dir.Child(std::string("a\0b", 3)).IsValid());
    EXPECT_EQ(dir.Child("fond cadre.001.tiff").NativePath(), "/tmp/base/fond cadre.001.tiff");
    EXPECT_EQ(dir.Child("x").Parent().NativePath(), "/tmp/base");
}

TEST(BinaryStream, LengthPrefixedStringsRoundTripAndStopAtTheEnd)
{
    QTemporaryDir tmp;
    const FolderItem f(tmp.filePath("settings").toStdString());
    {
        auto out = f.CreateBinaryFile("text");
        ASSERT_TRUE(out);
        out->WritePString("update");
        out->WritePString("");
        out->WritePString(std::string(300, 'x')); // longer than a length byte can say
        ASSERT_TRUE(out->Close());
    }
    const std::string bytes = slurp(f.NativePath());
    ASSERT_EQ(bytes.size(), 1u + 6 + 1 + 1 + 255);
    EXPECT_EQ(bytes.substr(0, 8), std::string("\x06update\x00", 8));
    EXPECT_EQ(static_cast<unsigned char>(bytes[8]), 255);

    auto in = f.OpenAsBinaryFile(false, 1024);
    ASSERT_TRUE(in);
    EXPECT_EQ(in->ReadPString(), "update");
    EXPECT_EQ(in->ReadPString(), "");
    EXPECT_EQ(in->ReadPString(), std::string(255, 'x'));
    EXPECT_TRUE(in->EOF_());
    EXPECT_EQ(in->ReadPString(), "");

    // a length byte that promises more than the file holds
    std::ofstream(f.NativePath(), std::ios::binary | std::ios::trunc) << "\x09upd";
    auto shortIn = f.OpenAsBinaryFile(false, 1024);
    EXPECT_EQ(shortIn->ReadPString(), "upd");
    EXPECT_TRUE(shortIn->EOF_());
}

TEST(BinaryStream, AnUnclosedWriterLeavesTheOldFileWhole)
{
    QTemporaryDir tmp;
    const FolderItem f(tmp.filePath("settings").toStdString());
    std::ofstream(f.NativePath(), std::ios::binary) << "old";
    auto out = f.CreateBinaryFile("text");
    out->WritePString("new");
    // until the stream closes, the file on disk is the old one
    EXPECT_EQ(slurp(f.NativePath()), "old");
    EXPECT_TRUE(out->Close());
    EXPECT_EQ(slurp(f.NativePath()), std::string("\x03new"));
}

TEST(TextStreams, LinesEndAtLfCrlfOrCr)
{
    auto in = TextInputStream::fromBytes("one\ntwo\r\nthree\rfour");
    std::vector<std::string> lines;
    while (!in->EOF_())
        lines.push_back(in->ReadLine());
    EXPECT_EQ(lines, (std::vector<std::string>{"one", "two", "three", "four"}));

    auto blank = TextInputStream::fromBytes("a\n\nb\n");
    std::vector<std::string> got;
    while (!blank->EOF_())
        got.push_back(blank->ReadLine());
    EXPECT_EQ(got, (std::vector<std::string>{"a", "", "b"}));
}

// The first holder of a key is told of every later start; a later start is refused.
TEST(SingleInstance, ASecondStartKnocksAndGoesAway)
{
    const fw::String key = "/tmp/lunavelt-test-" + std::to_string(::getpid());
    int knocks = 0;
    auto first = std::make_unique<fw::SingleInstance>();
    ASSERT_TRUE(first->claim(key, [&knocks] { ++knocks; }));
    struct stat st;
    ASSERT_EQ(::lstat(fw::SingleInstance::socketPath(key).c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    EXPECT_EQ(st.st_mode & 077, 0u) << "reachable by its owner only";
    for (int i = 1; i <= 2; ++i) {
        fw::SingleInstance second;
        EXPECT_FALSE(second.claim(key, [] {}));
        harness::pumpUntil([&] { return knocks >= i; });
        EXPECT_EQ(knocks, i);
    }
    // another settings folder is another program
    fw::SingleInstance other;
    EXPECT_TRUE(other.claim(key + "-other", [] {}));
    // once the first is gone, the next start holds the key
    first.reset();
    fw::SingleInstance next;
    EXPECT_TRUE(next.claim(key, [] {}));
}

// What a program that died left at the socket's place: a stale socket is replaced and the key
// held; what cannot be removed leaves the program running alone rather than not at all.
TEST(SingleInstance, WhatADeadProgramLeftDoesNotStopTheStart)
{
    struct Case {
        const char* name;
        bool removable;
    };
    const Case cases[] = {{"stale socket", true}, {"folder", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fw::String key = "/tmp/lunavelt-stale-" + std::to_string(::getpid()) + "-" + c.name;
        const fw::String path = fw::SingleInstance::socketPath(key);
        if (c.removable) {
            // bound and never unlinked, as by a crash
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            ASSERT_GE(fd, 0);
            sockaddr_un addr{};
            addr.sun_family = AF_UNIX;
            ASSERT_LT(path.size(), sizeof addr.sun_path);
            std::memcpy(addr.sun_path, path.c_str(), path.size());
            ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
            ::close(fd);
        } else {
            ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
        }
        int knocks = 0;
        {
            fw::SingleInstance first;
            EXPECT_TRUE(first.claim(key, [&knocks] { ++knocks; }));
            fw::SingleInstance second;
            EXPECT_EQ(second.claim(key, [] {}), !c.removable);
            if (c.removable) {
                EXPECT_TRUE(harness::pumpUntil([&] { return knocks == 1; }));
            }
        }
        struct stat st;
        EXPECT_EQ(::lstat(path.c_str(), &st) == 0, !c.removable) << "the holder removes its socket as it ends";
        ::rmdir(path.c_str());
    }
}

namespace {

// Sets an environment variable for the scope, and puts back what was there.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value)
        : m_name(name)
    {
        if (const char* old = std::getenv(name))
            m_old = old;
        m_had = std::getenv(name) != nullptr;
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv()
    {
        if (m_had)
            ::setenv(m_name, m_old.c_str(), 1);
        else
            ::unsetenv(m_name);
    }

private:
    const char* m_name;
    std::string m_old;
    bool m_had = false;
};

} // namespace

// The socket lives where only its user may place one: the runtime folder when it is private,
// else a private folder of the user's own; never straight in the shared temporary folder.
TEST(SingleInstance, TheSocketLivesInAFolderOfTheUsersOwn)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const std::string runtime = root.path().toStdString() + "/run";
    ASSERT_EQ(::mkdir(runtime.c_str(), 0700), 0);
    ScopedEnv xdg("XDG_RUNTIME_DIR", runtime);
    EXPECT_EQ(fw::SingleInstance::socketPath("/k").rfind(runtime + "/", 0), 0u);

    // a runtime folder others may write is not used
    ASSERT_EQ(::chmod(runtime.c_str(), 0777), 0);
    const fw::String fallback = fw::SingleInstance::socketPath("/k");
    EXPECT_EQ(fallback.rfind(runtime, 0), fw::String::npos);
    const fw::String folder = fallback.substr(0, fallback.rfind('/'));
    struct stat st;
    ASSERT_EQ(::lstat(folder.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_uid, ::geteuid());
    EXPECT_EQ(st.st_mode & 077, 0u);
}

// Where no socket can be had (a path too long for one), the lock in the settings folder still
// keeps a second program from running beside the first and writing over its favourites.
TEST(SingleInstance, WithoutASocketASecondStartIsStillRefused)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const std::string deep = root.path().toStdString() + "/" + std::string(120, 'r');
    ASSERT_EQ(::mkdir(deep.c_str(), 0700), 0);
    ScopedEnv xdg("XDG_RUNTIME_DIR", deep);
    ScopedEnv tmp("TMPDIR", deep);
    const fw::String key = root.path().toStdString();
    ASSERT_GE(fw::SingleInstance::socketPath(key).size(), sizeof(sockaddr_un::sun_path));

    auto first = std::make_unique<fw::SingleInstance>();
    ASSERT_TRUE(first->claim(key, [] {}));
    {
        fw::SingleInstance second;
        EXPECT_FALSE(second.claim(key, [] {}));
        EXPECT_FALSE(second.told()) << "out of reach: the caller says so";
    }
    first.reset();
    fw::SingleInstance next;
    EXPECT_TRUE(next.claim(key, [] {}));
}

// A listener of another user at the socket's place neither hears of this start nor stops it.
TEST(SingleInstance, AnotherUsersListenerDoesNotStopTheStart)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "listening as another user needs root";
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const std::string runtime = root.path().toStdString() + "/run";
    ASSERT_EQ(::mkdir(runtime.c_str(), 0700), 0);
    ScopedEnv xdg("XDG_RUNTIME_DIR", runtime);
    const fw::String key = root.path().toStdString() + "/settings";
    const fw::String path = fw::SingleInstance::socketPath(key);

    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        // bound where only root could, then listening as nobody: the socket's peer is nobody
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::memcpy(addr.sun_path, path.c_str(), path.size());
        if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::setgid(65534) != 0 ||
            ::setuid(65534) != 0 || ::listen(fd, 4) != 0)
            ::_exit(1);
        (void)!::write(ready[1], "r", 1);
        for (;;)
            ::pause();
    }
    ::close(ready[1]);
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ::close(ready[0]);

    fw::SingleInstance start;
    EXPECT_TRUE(start.claim(key, [] {}));
    fw::SingleInstance second;
    EXPECT_FALSE(second.claim(key, [] {})) << "the start now holds the key itself";
    EXPECT_TRUE(second.told());
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
}
