// What sits where the start reads a file may be no such file: a FIFO, a link to a device, a
// folder, a huge sparse file, a file the user may not read. The start must neither wait on it
// nor read it without end: its window shows, the program quits as it does when closed, and
// that thing and the user's other files stay as they were.

#include "support/CaseName.h"
#include "support/ProgramFixture.h"
#include "support/WithoutFileOverride.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Place is which start file the case replaces, and placePath maps it to a path; Kind is what is
// put there in its stead.
enum class Place { BurnRecord, Settings, Favourites, UserCatalogue };
enum class Kind { Fifo, LinkToDevZero, Folder, HugeSparseFile, Unreadable };

// One pairing of a place and a kind; what is its readable name, such as "settings FIFO".
struct StartFileCase {
    std::string what;
    Place place;
    Kind kind;
};

// Builds the cross product with places as the outer loop: 4 places times 5 kinds give 20 cases,
// from "burn record FIFO" to "user catalogue unreadable".
std::vector<StartFileCase> startFileCases()
{
    const std::pair<Place, const char*> places[] = {{Place::BurnRecord, "burn record"},
                                                    {Place::Settings, "settings"},
                                                    {Place::Favourites, "favourites"},
                                                    {Place::UserCatalogue, "user catalogue"}};
    const std::pair<Kind, const char*> kinds[] = {{Kind::Fifo, "FIFO"},
                                                  {Kind::LinkToDevZero, "link to dev zero"},
                                                  {Kind::Folder, "folder"},
                                                  {Kind::HugeSparseFile, "huge sparse file"},
                                                  {Kind::Unreadable, "unreadable"}};
    std::vector<StartFileCase> cases;
    for (const auto& [place, placeName] : places)
        for (const auto& [kind, kindName] : kinds)
            cases.push_back({std::string(placeName) + " " + kindName, place, kind});
    return cases;
}

// A program that reads without end is stopped well before it takes the machine's memory.
constexpr long kFloodKiB = 1024 * 1024;
// 2^30 bytes, made by ftruncate so the file takes almost no disk; read whole into memory, it alone
// would reach kFloodKiB, since 1024 * 1024 KiB is also 2^30 bytes.
constexpr off_t kHugeBytes = off_t{1} << 30;
// Written before the start and compared afterwards, unless favourites is the place being replaced.
const std::string kFavourites = "Alpha\nBeta\n";

// Reads the VmRSS line of /proc/<pid>/status; substr(6) drops "VmRSS:" and stol skips the spaces
// and stops at " kB". It returns 0 when the file is missing, for example for pid 0 or a process
// that has ended.
long residentKiB(qint64 pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    return 0;
}

// What is at a path, as far as the start could change it.
std::string stateOf(const std::string& path)
{
    // lstat describes a link itself, not /dev/zero behind it; mode and size catch a changed type,
    // a changed permission, truncation or growth.
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0)
        return "nothing";
    std::string state = "mode " + std::to_string(st.st_mode) + " size " + std::to_string(st.st_size);
    if (S_ISLNK(st.st_mode)) {
        // Zeroed and filled with at most 255 bytes, so the target is always NUL-terminated.
        char target[256] = {};
        (void)::readlink(path.c_str(), target, sizeof target - 1);
        state += " to " + std::string(target);
    } else if (S_ISDIR(st.st_mode)) {
        // A folder also records its comma-joined entries, so losing or gaining a file, such as
        // "inside", changes its state.
        state += " holding " +
            QDir(QString::fromStdString(path))
                .entryList(QDir::NoDotAndDotDot | QDir::AllEntries)
                .join(",")
                .toStdString();
    }
    return state;
}

class StartFiles : public ProgramFixture, public ::testing::WithParamInterface<StartFileCase> {
protected:
    // Kills a program still stuck, for example blocked on a FIFO, before the base fixture tears
    // down its files.
    void TearDown() override
    {
        if (m_program.state() != QProcess::NotRunning) {
            m_program.kill();
            m_program.waitForFinished();
        }
        ProgramFixture::TearDown();
    }

    std::string placePath(Place place) const
    {
        switch (place) {
        case Place::BurnRecord:
            return prefsPath("TallowmarchLunaveltGravures");
        case Place::Settings:
            return settingsPath();
        case Place::Favourites:
            return prefsPath("TallowmarchLunaveltFavoris");
        case Place::UserCatalogue:
            return (m_root.path() + "/home/.local/share/Lunavelt/Freeware.xml").toStdString();
        }
        // Reached only for a value outside the enum.
        return {};
    }

    void put(Kind kind, const std::string& path)
    {
        // mkfifo and symlink fail on an existing path, so whatever was there is removed first.
        QFile::remove(QString::fromStdString(path));
        // ASSERT in this void helper returns only from put, so the caller wraps it in
        // ASSERT_NO_FATAL_FAILURE.
        ASSERT_TRUE(QDir().mkpath(QFileInfo(QString::fromStdString(path)).path()));
        switch (kind) {
        case Kind::Fifo:
            ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
            break;
        case Kind::LinkToDevZero:
            ASSERT_EQ(::symlink("/dev/zero", path.c_str()), 0);
            break;
        case Kind::Folder:
            // The file inside lets stateOf show that the folder's contents were kept.
            ASSERT_TRUE(QDir().mkpath(QString::fromStdString(path)));
            writeFile(path + "/inside", "kept");
            break;
        case Kind::HugeSparseFile: {
            const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            ASSERT_GE(fd, 0);
            ASSERT_EQ(::ftruncate(fd, kHugeBytes), 0);
            ::close(fd);
            break;
        }
        case Kind::Unreadable:
            writeFile(path, "kept");
            // Mode 0 grants no one read access; the child modifier below makes that hold for root
            // too.
            ASSERT_EQ(::chmod(path.c_str(), 0), 0);
            break;
        }
    }

    QProcess m_program;
};

} // namespace

TEST_P(StartFiles, ShowTheWindowAndLeaveTheUsersFilesAsTheyAre)
{
    const StartFileCase& c = GetParam();
    // Settings and favourites are written before put, which may overwrite one of them; that is why
    // the checks at the end skip the replaced place.
    writeSettings({.launchCheck = "noupdate", .language = "French"});
    writeFile(prefsPath("TallowmarchLunaveltFavoris"), kFavourites);
    const std::string settingsBefore = readFile(settingsPath());
    const std::string odd = placePath(c.place);
    ASSERT_NO_FATAL_FAILURE(put(c.kind, odd));
    // Taken after put, so only changes made by the program count.
    const std::string oddBefore = stateOf(odd);

    m_program.setProcessChannelMode(QProcess::MergedChannels);
    // the program runs as a user's does, root's included: a file's mode holds for it
    m_program.setChildProcessModifier([odd, unreadable = c.kind == Kind::Unreadable] {
        static const char kept[] = "the child may still read what no user may\n";
        if (!dropFileOverrideForGood() || (unreadable && ::open(odd.c_str(), O_RDONLY | O_CLOEXEC) >= 0)) {
            (void)!::write(STDERR_FILENO, kept, sizeof kept - 1);
            ::_exit(127);
        }
    });
    m_program.start(LUNAVELT_STARTING_PROGRAM, {m_root.path()});
    std::string output;
    long resident = 0;
    // Polls until "shown " appears, the program ends or its memory passes the limit, for at most
    // 60000 ms; each poll keeps the peak resident size.
    const bool ended = pumpUntil(
        [&] {
            output += m_program.readAll().toStdString();
            resident = std::max(resident, residentKiB(m_program.processId()));
            return output.find("shown ") != std::string::npos || m_program.state() == QProcess::NotRunning ||
                resident > kFloodKiB;
        },
        60000);
    // Checked before ended, because the flood condition also ends the wait with true.
    ASSERT_LT(resident, kFloodKiB) << "the start read without end\n" << output;
    ASSERT_TRUE(ended) << "no window after a minute\n" << output;
    // ended alone is also true when the program exits early without a window.
    ASSERT_NE(output.find("shown "), std::string::npos) << output;
    // The program must then quit by itself within another minute.
    ASSERT_TRUE(pumpUntil([&] { return m_program.state() == QProcess::NotRunning; }, 60000)) << output;
    // Collects the output left at exit so the failure messages show all of it.
    output += m_program.readAll().toStdString();
    EXPECT_EQ(m_program.exitStatus(), QProcess::NormalExit) << output;
    EXPECT_EQ(m_program.exitCode(), 0) << output;

    EXPECT_EQ(stateOf(odd), oddBefore);
    if (c.place != Place::Settings) {
        EXPECT_EQ(readFile(settingsPath()), settingsBefore);
    }
    if (c.place != Place::Favourites) {
        EXPECT_EQ(readFile(prefsPath("TallowmarchLunaveltFavoris")), kFavourites);
    }
}

INSTANTIATE_TEST_SUITE_P(, StartFiles, ::testing::ValuesIn(startFileCases()), NameFromWhat());
