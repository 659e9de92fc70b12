// What sits at the name of one of the program's own files may be no file of its own: a link to
// a user's file, to /proc or to itself, a FIFO, a folder, a file too large or unreadable. The
// settings and the favourites may be links to plain files, as dotfile managers make them: those
// are read and written through, and stay links. Anything else is refused at the start, and what
// writes that file later must not write through it, nor delete it. The settings count such a
// thing as no file and replace the name itself; the favourites cannot replace it, so the user
// hears that a change cannot be kept, and why; a record of unfinished files refuses every link
// and leaves it as it is.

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
#include <QFileInfo>

#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

enum class Place { Settings, Favourites, BurnRecord, PrintRecord };
enum class Kind {
    LinkToUserFile,
    LinkToLinkToUserFile,
    LinkToNothing,
    LinkToLetter,
    LinkToProc,
    LinkToDevice,
    LinkToFifo,
    LinkToFolder,
    LinkToTooLarge,
    LinkLoop,
    Fifo,
    Folder,
    TooLarge,
    Unreadable
};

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
    const std::pair<Kind, const char*> kinds[] = {
        {Kind::LinkToUserFile, "link to a user file"},
        {Kind::LinkToLinkToUserFile, "relative link to a link to a user file"},
        {Kind::LinkToNothing, "link to nothing"},
        {Kind::LinkToLetter, "link to a letter"},
        {Kind::LinkToProc, "link to proc"},
        {Kind::LinkToDevice, "link to a device"},
        {Kind::LinkToFifo, "link to a FIFO"},
        {Kind::LinkToFolder, "link to a folder"},
        {Kind::LinkToTooLarge, "link to a file too large"},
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

    std::string home() const { return (m_root.path() + "/home").toStdString(); }
    // a letter well larger than any of these files
    std::string userFile() const { return home() + "/letter.txt"; }
    // where a dotfile manager keeps the user's copy of the file at `path`
    std::string dotfile(const std::string& path) const
    {
        return home() + "/dotfiles/" + QFileInfo(QString::fromStdString(path)).fileName().toStdString();
    }
    // what the link leads to: what a write through it would change
    std::string targetOf(Kind kind, const std::string& path) const
    {
        switch (kind) {
        case Kind::LinkToUserFile:
        case Kind::LinkToLinkToUserFile:
        case Kind::LinkToNothing:
            return dotfile(path);
        case Kind::LinkToLetter:
            return userFile();
        case Kind::LinkToFifo:
            return home() + "/pipe";
        case Kind::LinkToFolder:
            return home() + "/dotfiles";
        case Kind::LinkToTooLarge:
            return home() + "/large";
        default:
            return path;
        }
    }

    void link(const std::string& to, const std::string& path) { ASSERT_EQ(::symlink(to.c_str(), path.c_str()), 0); }

    void put(Kind kind, const std::string& path, const std::string& dotfileBytes)
    {
        QFile::remove(QString::fromStdString(path));
        ASSERT_TRUE(QDir().mkpath(QString::fromStdString(home() + "/dotfiles")));
        const std::string target = targetOf(kind, path);
        switch (kind) {
        case Kind::LinkToUserFile:
            writeFile(target, dotfileBytes);
            link(target, path);
            break;
        case Kind::LinkToLinkToUserFile: {
            // a relative link, read from its own folder, to a link to the file
            writeFile(target, dotfileBytes);
            link(target, home() + "/chain");
            const QDir folder = QFileInfo(QString::fromStdString(path)).dir();
            link(folder.relativeFilePath(QString::fromStdString(home() + "/chain")).toStdString(), path);
            break;
        }
        case Kind::LinkToNothing:
        case Kind::LinkToLetter:
        case Kind::LinkToFolder:
            link(target, path);
            break;
        case Kind::LinkToProc:
            link("/proc/self/status", path);
            break;
        case Kind::LinkToDevice:
            link("/dev/null", path);
            break;
        case Kind::LinkToFifo:
            ASSERT_EQ(::mkfifo(target.c_str(), 0600), 0);
            link(target, path);
            break;
        case Kind::LinkToTooLarge:
            makeSparse(target);
            link(target, path);
            break;
        case Kind::LinkLoop:
            link(path, path);
            break;
        case Kind::Fifo:
            ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
            break;
        case Kind::Folder:
            ASSERT_TRUE(QDir().mkpath(QString::fromStdString(path)));
            writeFile(path + "/inside", "kept");
            break;
        case Kind::TooLarge:
            makeSparse(path);
            break;
        case Kind::Unreadable:
            writeFile(path, "Alpha\n");
            ASSERT_EQ(::chmod(path.c_str(), 0), 0);
            break;
        }
    }

    void makeSparse(const std::string& path)
    {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, kTooLarge), 0);
        ::close(fd);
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

namespace {

// A settings or favourites link to a plain file (or to none yet) is the user's own file kept
// elsewhere; a record is never a link. The letter is too large for settings, not for favourites.
bool readThrough(Place place, Kind kind)
{
    if (place != Place::Settings && place != Place::Favourites)
        return false;
    return kind == Kind::LinkToUserFile || kind == Kind::LinkToLinkToUserFile || kind == Kind::LinkToNothing ||
        (kind == Kind::LinkToLetter && place == Place::Favourites);
}

} // namespace

TEST_P(RefusedFile, TheWriteThatFollowsNeverGoesThroughIt)
{
    const RefusedCase& c = GetParam();
    const WithoutFileOverride modes;
    ASSERT_TRUE(modes.modesHold());
    const std::string letter(1400 * 1024, 'L');
    writeFile(userFile(), letter);
    writeCatalogue(catalogueWithOneRecord());
    if (c.place != Place::Settings)
        writeSettings({.launchCheck = "noupdate", .language = "English"});
    const std::string path = placePath(c.place);
    const std::string kept = c.place == Place::Settings ? bytesOf({.launchCheck = "noupdate", .language = "English"})
        : c.place == Place::Favourites                  ? std::string("Beta\n")
                                                        : std::string("a user's notes\n");
    put(c.kind, path, kept);
    const std::string target = targetOf(c.kind, path);
    const std::string before = stateOf(path);
    const std::string targetBefore = stateOf(target);
    // a FIFO is never opened here: the test would wait on it
    const bool plainTarget =
        c.kind == Kind::LinkToUserFile || c.kind == Kind::LinkToLinkToUserFile || c.kind == Kind::LinkToLetter;
    const std::string targetBytes = plainTarget ? readFile(target) : std::string();

    if (readThrough(c.place, c.kind)) {
        startWith();
        if (c.place == Place::Settings) {
            // read as the file it leads to, and written there
            EXPECT_EQ(Mainwin()->checklangage->Text(), c.kind == Kind::LinkToNothing ? "" : "English");
            Mainwin()->EditField1->setText("no");
            ASSERT_TRUE(pumpUntil([] { return Mainwin()->Timer3->Mode() == 0; }));
            const std::string language = c.kind == Kind::LinkToNothing ? "" : "English";
            EXPECT_EQ(readFile(target), bytesOf({.launchCheck = "no", .language = language}));
        } else {
            const std::vector<std::string> rows = c.kind == Kind::LinkToNothing ? std::vector<std::string>()
                : c.kind == Kind::LinkToLetter                                  ? std::vector<std::string>{letter}
                                                                                : std::vector<std::string>{"Beta"};
            ASSERT_EQ(Mainwin()->ListBoxFav->ListCount(), static_cast<int>(rows.size()));
            for (std::size_t i = 0; i < rows.size(); ++i)
                EXPECT_EQ(Mainwin()->ListBoxFav->List(static_cast<int>(i)), rows[i]);
            Mainwin()->ListBox1->setListIndex(0);
            Mainwin()->Toolbar11->click(Mainwin()->Toolbar11->ToolItem3);
            processEvents();
            EXPECT_EQ(readFile(target),
                      targetBytes + (targetBytes.empty() || targetBytes.back() == '\n' ? "" : "\n") + "Alpha\n");
            Mainwin()->Close();
            processEvents();
        }
        EXPECT_TRUE(m_messages.empty()) << m_messages.front();
        // the link stays as the user made it
        EXPECT_EQ(stateOf(path), before);
        if (c.kind != Kind::LinkToLetter) {
            EXPECT_EQ(readFile(userFile()), letter);
        }
        QFile::remove(QString::fromStdString(path));
        return;
    }

    const auto leftAsItWas = [&] {
        EXPECT_EQ(stateOf(path), before);
        EXPECT_EQ(stateOf(target), targetBefore);
        EXPECT_EQ(readFile(userFile()), letter);
        if (c.kind == Kind::LinkToUserFile || c.kind == Kind::LinkToLinkToUserFile) {
            EXPECT_EQ(readFile(target), targetBytes);
        }
        if (c.kind == Kind::LinkToNothing) {
            EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(dotfile(path))));
        }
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
        // taken as no file: the name itself now holds the settings, and what a link led to is
        // as it was
        EXPECT_TRUE(m_messages.empty()) << m_messages.front();
        struct stat st;
        ASSERT_EQ(::lstat(path.c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(readFile(path).substr(0, 3), std::string("\x02no"));
        EXPECT_EQ(readFile(userFile()), letter);
        if (target != path) {
            EXPECT_EQ(stateOf(target), targetBefore);
        }
        break;
    }
    case Place::Favourites: {
        startWith();
        Mainwin()->ListBox1->setListIndex(0);
        Mainwin()->Toolbar11->click(Mainwin()->Toolbar11->ToolItem3);
        // the favourite stays in use, and the user hears that it cannot be kept, and why: the
        // file was not read, and nothing was lost of it
        ASSERT_TRUE(pumpUntil([this] { return !m_messages.empty(); }));
        EXPECT_NE(m_messages[0].find("Your favorites could not"), std::string::npos) << m_messages[0];
        EXPECT_NE(
            m_messages[0].find(c.kind == Kind::Folder ? "A folder is in the way" : "It was not read at the start"),
            std::string::npos)
            << m_messages[0];
        EXPECT_EQ(m_messages[0].find("read-only"), std::string::npos) << m_messages[0];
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
