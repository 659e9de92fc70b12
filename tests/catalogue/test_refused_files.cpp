// What sits at the name of one of the program's own files may be no file of its own: a link to
// a user's file, to /proc or to itself, a FIFO, a folder, a file too large or unreadable. The
// start refuses it; what writes that file later must not write through it, nor delete it. The
// settings count such a thing as no file and replace the name itself; the favourites cannot
// replace it, so the user hears that a change cannot be kept; a record of unfinished files
// leaves it as it is.

#include "support/CaseName.h"
#include "support/ProgramFixture.h"
#include "support/WithoutFileOverride.h"

#include "catalogue/Mainwin.h"
#include "framework/Printing.h"
#include "framework/TemporaryFiles.h"
#include "framework/Timer.h"
#include "kit/DiscBurning.h"

#include <QDir>
#include <QFile>

#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

enum class Place { Settings, Favourites, BurnRecord, PrintRecord };
enum class Kind { LinkToUserFile, LinkToProc, LinkToNothing, LinkLoop, Fifo, Folder, TooLarge, Unreadable };

struct RefusedCase {
    std::string what;
    Place place;
    Kind kind;
};

std::vector<RefusedCase> refusedCases()
{
    const std::pair<Place, const char*> places[] = {{Place::Settings, "settings"},
                                                    {Place::Favourites, "favourites"},
                                                    {Place::BurnRecord, "burn record"},
                                                    {Place::PrintRecord, "print record"}};
    const std::pair<Kind, const char*> kinds[] = {{Kind::LinkToUserFile, "link to a user file"},
                                                  {Kind::LinkToProc, "link to proc"},
                                                  {Kind::LinkToNothing, "link to nothing"},
                                                  {Kind::LinkLoop, "link loop"},
                                                  {Kind::Fifo, "FIFO"},
                                                  {Kind::Folder, "folder"},
                                                  {Kind::TooLarge, "too large"},
                                                  {Kind::Unreadable, "unreadable"}};
    std::vector<RefusedCase> cases;
    for (const auto& [place, placeName] : places)
        for (const auto& [kind, kindName] : kinds)
            cases.push_back({std::string(placeName) + " " + kindName, place, kind});
    return cases;
}

// One record with every field; no address reaches beyond this machine.
std::string catalogueWithOneRecord()
{
    std::string out = "<?xml version=\"1.0\"?><plist><dict><key>date</key><string>1</string><key>Alpha</key><dict>";
    for (int i = 0; i < 18; ++i)
        out += "<key>k</key><string>" + std::string(i == 2 || i == 17 ? "http://127.0.0.1:9/" : "x") + "</string>";
    return out + "</dict></dict></plist>";
}
// larger than any of these files may be, and sparse
constexpr off_t kTooLarge = off_t{32} << 20;

// What is at a path, its target's bytes included when it is a link to a plain file.
std::string stateOf(const std::string& path)
{
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0)
        return "nothing";
    std::string state = "mode " + std::to_string(st.st_mode) + " size " + std::to_string(st.st_size) + " inode " +
        std::to_string(st.st_ino);
    if (S_ISLNK(st.st_mode)) {
        char target[512] = {};
        (void)::readlink(path.c_str(), target, sizeof target - 1);
        state += " to " + std::string(target);
    } else if (S_ISDIR(st.st_mode)) {
        state += " holding " +
            QDir(QString::fromStdString(path))
                .entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden)
                .join(",")
                .toStdString();
    }
    return state;
}

class RefusedFile : public ProgramFixture, public ::testing::WithParamInterface<RefusedCase> {
protected:
    std::string placePath(Place place) const
    {
        switch (place) {
        case Place::Settings:
            return settingsPath();
        case Place::Favourites:
            return prefsPath("TallowmarchLunaveltFavoris");
        case Place::BurnRecord:
            return kit::unfinishedImagesRecord().NativePath();
        case Place::PrintRecord:
            return fw::unfinishedPrintsRecord().NativePath();
        }
        return {};
    }

    std::string userFile() const { return (m_root.path() + "/home/letter.txt").toStdString(); }

    void put(Kind kind, const std::string& path)
    {
        QFile::remove(QString::fromStdString(path));
        switch (kind) {
        case Kind::LinkToUserFile:
            ASSERT_EQ(::symlink(userFile().c_str(), path.c_str()), 0);
            break;
        case Kind::LinkToProc:
            ASSERT_EQ(::symlink("/proc/self/status", path.c_str()), 0);
            break;
        case Kind::LinkToNothing:
            ASSERT_EQ(::symlink((m_root.path() + "/home/made-by-a-write").toStdString().c_str(), path.c_str()), 0);
            break;
        case Kind::LinkLoop:
            ASSERT_EQ(::symlink(path.c_str(), path.c_str()), 0);
            break;
        case Kind::Fifo:
            ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
            break;
        case Kind::Folder:
            ASSERT_TRUE(QDir().mkpath(QString::fromStdString(path)));
            writeFile(path + "/inside", "kept");
            break;
        case Kind::TooLarge: {
            const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            ASSERT_GE(fd, 0);
            ASSERT_EQ(::ftruncate(fd, kTooLarge), 0);
            ::close(fd);
            break;
        }
        case Kind::Unreadable:
            writeFile(path, "Alpha\n");
            ASSERT_EQ(::chmod(path.c_str(), 0), 0);
            break;
        }
    }

    void startWith()
    {
        startProgram();
        stopStartupChecks();
        // the settings timer's half second becomes 25 ms
        fw::Timer::setTimeScale(0.05);
        m_messages.clear();
    }
};

} // namespace

TEST_P(RefusedFile, TheWriteThatFollowsNeverGoesThroughIt)
{
    const RefusedCase& c = GetParam();
    const WithoutFileOverride modes;
    ASSERT_TRUE(modes.modesHold());
    // a letter well larger than anything the program writes there
    const std::string letter(1400 * 1024, 'L');
    writeFile(userFile(), letter);
    writeCatalogue(catalogueWithOneRecord());
    if (c.place != Place::Settings)
        writeSettings({.launchCheck = "noupdate", .language = "English"});
    const std::string path = placePath(c.place);
    put(c.kind, path);
    const std::string before = stateOf(path);
    const auto leftAsItWas = [&] {
        EXPECT_EQ(stateOf(path), before);
        EXPECT_EQ(readFile(userFile()), letter);
        EXPECT_FALSE(QFileInfo::exists(m_root.path() + "/home/made-by-a-write"));
        if (c.kind == Kind::Folder) {
            EXPECT_EQ(readFile(path + "/inside"), "kept");
        }
    };

    switch (c.place) {
    case Place::Settings: {
        startWith();
        Mainwin()->EditField1->setText("no");
        ASSERT_TRUE(pumpUntil([] { return Mainwin()->Timer3->Mode() == 0; }));
        if (c.kind == Kind::Folder) {
            // nothing replaces a folder: the user is told, once
            Mainwin()->EditField1->setText("noupdate");
            ASSERT_TRUE(pumpUntil([] { return Mainwin()->Timer3->Mode() == 0; }));
            EXPECT_EQ(m_messages.size(), 1u);
            leftAsItWas();
            break;
        }
        // taken as no file: the name itself now holds the settings
        EXPECT_TRUE(m_messages.empty()) << m_messages.front();
        struct stat st;
        ASSERT_EQ(::lstat(path.c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(readFile(path).substr(0, 3), std::string("\x02no"));
        EXPECT_EQ(readFile(userFile()), letter);
        EXPECT_FALSE(QFileInfo::exists(m_root.path() + "/home/made-by-a-write"));
        break;
    }
    case Place::Favourites: {
        startWith();
        Mainwin()->ListBox1->setListIndex(0);
        Mainwin()->Toolbar11->click(Mainwin()->Toolbar11->ToolItem3);
        // the favourite stays in use, and the user hears that it cannot be kept
        ASSERT_TRUE(pumpUntil([this] { return !m_messages.empty(); }));
        EXPECT_NE(m_messages[0].find("Your favourites could not"), std::string::npos) << m_messages[0];
        EXPECT_EQ(Mainwin()->ListBoxFav->ListCount(), 1);
        // the quit's save neither writes over it nor tells again
        Mainwin()->Close();
        processEvents();
        EXPECT_EQ(m_messages.size(), 1u);
        leftAsItWas();
        break;
    }
    case Place::BurnRecord:
    case Place::PrintRecord: {
        fw::TemporaryFilesRecord record(c.place == Place::BurnRecord ? &kit::unfinishedImagesRecord
                                                                     : &fw::unfinishedPrintsRecord);
        EXPECT_EQ(record.sweep(), 0);
        const QString folder = m_root.path() + "/out";
        ASSERT_TRUE(QDir().mkpath(folder));
        // a burn or a print starts, then ends
        fw::HeldTemporaryFile written;
        ASSERT_TRUE(written.make(folder.toStdString(), "disc.iso", 0600, &record));
        leftAsItWas();
        ASSERT_EQ(::unlink(written.path().c_str()), 0);
        written.release();
        leftAsItWas();
        break;
    }
    }
    if (c.kind == Kind::Unreadable || c.kind == Kind::Folder || c.kind == Kind::Fifo)
        QFile::remove(QString::fromStdString(path));
    QDir(QString::fromStdString(path)).removeRecursively();
}

INSTANTIATE_TEST_SUITE_P(RefusedFiles, RefusedFile, ::testing::ValuesIn(refusedCases()), NameFromWhat());
