// One of the user's own files (the settings, the favourites) may be a link the user made: one
// that ends at a plain file, or at none yet in a real folder, is read and written through and
// stays a link. One that leads anywhere else (too deep, into the kernel's views) is refused: it
// is never read nor written through, and a write replaces the name itself.

#include "framework/FolderItem.h"
#include "framework/Streams.h"
#include "support/CaseName.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

using namespace fw;

namespace {

enum class Shape { ChainOf40, ChainOf41, RelativeThroughFolderLink, DanglingIntoProc, DanglingToProcPipe };

struct OwnLinkCase {
    std::string what;
    Shape shape;
    bool throughIt; // read and written through
};

std::vector<OwnLinkCase> ownLinkCases()
{
    return {{"chain of 40 links", Shape::ChainOf40, true},
            {"chain of 41 links", Shape::ChainOf41, false},
            {"relative link with dot dot through a folder link", Shape::RelativeThroughFolderLink, true},
            {"dangling link into proc", Shape::DanglingIntoProc, false},
            {"link to a pipe through proc self fd", Shape::DanglingToProcPipe, false}};
}

constexpr int64_t kSettingsBound = 4 * 1024;

std::string contentOf(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

bool isLink(const std::string& path)
{
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

class OwnFileLinks : public ::testing::TestWithParam<OwnLinkCase> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_tmp.isValid());
        ASSERT_TRUE(QDir().mkpath(m_tmp.filePath("prefs")));
        ASSERT_TRUE(QDir().mkpath(m_tmp.filePath("dotfiles/real")));
        ASSERT_EQ(::pipe(m_pipe), 0);
    }
    void TearDown() override
    {
        ::close(m_pipe[0]);
        ::close(m_pipe[1]);
    }
    std::string at(const char* name) const { return m_tmp.filePath(name).toStdString(); }

    QTemporaryDir m_tmp;
    int m_pipe[2] = {-1, -1};
};

} // namespace

TEST_P(OwnFileLinks, AreFollowedOnlyToAPlainFile)
{
    const OwnLinkCase& c = GetParam();
    const std::string name = at("prefs/settings");
    const std::string file = at("dotfiles/real/settings");
    std::ofstream(file) << "kept\n";
    switch (c.shape) {
    case Shape::ChainOf40:
    case Shape::ChainOf41: {
        const int links = c.shape == Shape::ChainOf40 ? 40 : 41;
        std::string next = file;
        for (int i = links - 1; i > 0; --i) {
            const std::string link = at("dotfiles") + "/l" + std::to_string(i);
            ASSERT_EQ(::symlink(next.c_str(), link.c_str()), 0);
            next = link;
        }
        ASSERT_EQ(::symlink(next.c_str(), name.c_str()), 0);
        break;
    }
    case Shape::RelativeThroughFolderLink:
        // prefs/d leads into dotfiles/real: its ".." is dotfiles, not prefs
        ASSERT_EQ(::symlink(at("dotfiles/real").c_str(), at("prefs/d").c_str()), 0);
        ASSERT_EQ(::symlink("d/../real/settings", name.c_str()), 0);
        break;
    case Shape::DanglingIntoProc:
        ASSERT_EQ(::symlink("/proc/self/no-such-file", name.c_str()), 0);
        break;
    case Shape::DanglingToProcPipe:
        ASSERT_EQ(::symlink(("/proc/self/fd/" + std::to_string(m_pipe[1])).c_str(), name.c_str()), 0);
        break;
    }
    const FolderItem own(name);

    RegularFile::Refusal why = RegularFile::Refusal::None;
    auto in = own.OpenOwnTextFile(kSettingsBound, RegularFile::Links::ToRegularFile, &why);
    EXPECT_EQ(static_cast<bool>(in), c.throughIt);
    if (in) {
        EXPECT_EQ(in->ReadAll(), "kept\n");
    } else {
        // not taken for no file: what is there stays unread and unwritten
        EXPECT_EQ(why, RegularFile::Refusal::NotRegular);
    }

    auto out = own.CreateOwnTextFile(RegularFile::Links::ToRegularFile, kSettingsBound);
    ASSERT_TRUE(out);
    out->Write("new\n");
    ASSERT_TRUE(out->Close());
    if (c.throughIt) {
        EXPECT_EQ(contentOf(file), "new\n");
        EXPECT_TRUE(isLink(name));
    } else {
        EXPECT_EQ(contentOf(file), "kept\n");
        EXPECT_FALSE(isLink(name));
        EXPECT_EQ(contentOf(name), "new\n");
    }
}

INSTANTIATE_TEST_SUITE_P(FolderItem, OwnFileLinks, ::testing::ValuesIn(ownLinkCases()), NameFromWhat());
