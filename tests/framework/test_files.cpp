/*
 * Exercises the framework's file and single-instance helpers against real files and sockets.
 * FolderItem is checked for child names that would leave their folder, binary streams are written
 * and then compared byte for byte through slurp, and text streams are read from bytes.
 * SingleInstance is claimed, contested and released in turn, with harness::pumpUntil running the
 * event loop until a refused start's knock arrives.
 */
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
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <sstream>

using namespace fw;

namespace {
// Reads in binary mode so length bytes, NUL and CR come back unchanged for byte-exact comparisons.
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
    // Built with an explicit length of 3 so the NUL stays inside the name; the const char*
    // constructor would stop before it.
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
    // That is 1 + 6 for "update", 1 for the empty string, then 1 + 255, because the 300 x's are
    // cut to the 255 a single length byte can count: 264 bytes in all.
    ASSERT_EQ(bytes.size(), 1u + 6 + 1 + 1 + 255);
    EXPECT_EQ(bytes.substr(0, 8), std::string("\x06update\x00", 8));
    EXPECT_EQ(static_cast<unsigned char>(bytes[8]), 255);

    auto in = f.OpenAsBinaryFile();
    ASSERT_TRUE(in);
    EXPECT_EQ(in->ReadPString(), "update");
    EXPECT_EQ(in->ReadPString(), "");
    EXPECT_EQ(in->ReadPString(), std::string(255, 'x'));
    EXPECT_TRUE(in->EOF_());
    // Reading once the stream is at its end gives an empty string rather than failing.
    EXPECT_EQ(in->ReadPString(), "");

    // a length byte that promises more than the file holds
    std::ofstream(f.NativePath(), std::ios::binary | std::ios::trunc) << "\x09upd";
    auto shortIn = f.OpenAsBinaryFile();
    // The length byte asks for 9 bytes but only 3 follow, so the read returns those 3 and leaves
    // the stream at its end.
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
    // After Close the file holds only the new content: length byte 3, then "new".
    EXPECT_EQ(slurp(f.NativePath()), std::string("\x03new"));
}

TEST(TextStreams, LinesEndAtLfCrlfOrCr)
{
    auto in = TextInputStream::fromBytes("one\ntwo\r\nthree\rfour");
    std::vector<std::string> lines;
    // Reading until EOF_ still yields the unterminated "four", and the trailing LF of the second
    // input adds no empty line after "b".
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
    // The pid keeps the keys of test processes that run at the same time apart.
    const fw::String key = "/tmp/lunavelt-test-" + std::to_string(::getpid());
    int knocks = 0;
    auto first = std::make_unique<fw::SingleInstance>();
    ASSERT_TRUE(first->claim(key, [&knocks] { ++knocks; }));
    struct stat st;
    ASSERT_EQ(::lstat(fw::SingleInstance::socketPath(key).c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    // No group or other permission bits may be set on the socket.
    EXPECT_EQ(st.st_mode & 077, 0u) << "reachable by its owner only";
    for (int i = 1; i <= 2; ++i) {
        fw::SingleInstance second;
        EXPECT_FALSE(second.claim(key, [] {}));
        // The knock comes through the event loop, so it is pumped until the count reaches this
        // round's number.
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
            // Binding creates the socket file, and closing without unlinking leaves it behind with
            // nobody listening.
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
            // With a stale socket, the first claim takes the key and the second is refused and
            // knocks; with a folder in the way, both claims return true.
            EXPECT_EQ(second.claim(key, [] {}), !c.removable);
            if (c.removable) {
                EXPECT_TRUE(harness::pumpUntil([&] { return knocks == 1; }));
            }
        }
        struct stat st;
        // The socket case must leave nothing at the path, while the folder case leaves the folder,
        // which rmdir then removes.
        EXPECT_EQ(::lstat(path.c_str(), &st) == 0, !c.removable) << "the holder removes its socket as it ends";
        ::rmdir(path.c_str());
    }
}
