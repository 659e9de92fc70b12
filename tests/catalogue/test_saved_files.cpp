// The settings and the favourites when their file cannot be written, and what an interrupted
// run left behind.

#include "support/CaseName.h"
#include "support/FailingWrites.h"
#include "support/ProgramFixture.h"

#include "catalogue/Mainwin.h"
#include "framework/Timer.h"

#include <QDir>
#include <QFile>

#include <optional>
#include <string>

namespace {

// A record with every field; no address reaches beyond this machine.
std::string record(const std::string& name)
{
    std::string out = "<key>" + name + "</key><dict>";
    for (int i = 0; i < 18; ++i)
        out += "<key>k</key><string>" + std::string(i == 2 || i == 17 ? "http://127.0.0.1:9/" : "x") + "</string>";
    return out + "</dict>";
}

const std::string kCatalogue = "<?xml version=\"1.0\"?><plist><dict><key>date</key><string>1</string>" +
    record("Alpha") + record("Beta") + "</dict></plist>";
const char* kFavourites = "TallowmarchLunaveltFavoris";
const char* kSettings = kSettingsFileName;

class SavedFiles : public ProgramFixture {
protected:
    // Writes the favourites (holding Alpha), the settings and the catalogue before startProgram,
    // since those files are read at start. The messages are then cleared, so each test counts only
    // what its own changes cause.
    void start(const std::string& language)
    {
        writeFile(prefsPath(kFavourites), "Alpha\n");
        writeSettings({.launchCheck = "noupdate", .language = language});
        writeCatalogue(kCatalogue);
        startProgram();
        stopStartupChecks();
        // the settings timer's half second becomes 25 ms
        fw::Timer::setTimeScale(0.05);
        m_messages.clear();
    }
    // Emptying the favourites before adding one means alternating rows always leaves a list that
    // differs from the one last saved.
    void addFavourite(int row)
    {
        Mainwin()->ListBoxFav->DeleteAllRows();
        Mainwin()->ListBox1->setListIndex(row);
        Mainwin()->Toolbar11->click(Mainwin()->Toolbar11->ToolItem3);
    }
    void changeSettings(const std::string& check)
    {
        Mainwin()->EditField1->setText(check);
        // the settings are written half a second after the change, when the timer has gone off
        ASSERT_TRUE(pumpUntil([] { return Mainwin()->Timer3->Mode() == 0; }));
    }
};

} // namespace

namespace {

// The two ways a save fails: writes to the file's name are made to fail through WriteFaults, or a
// folder sits at the file's path.
enum class Way { FullDevice, FolderInTheWay };

// One failing save: which file, which language, how it fails, and the text the single message must
// hold.
struct FailedWriteCase {
    const char* what;
    const char* language;
    bool favourites;
    Way way;
    // The opening of the message, in the case's language.
    const char* said;
    // what became of the file: kept where there was one, never said where there was none
    const char* tail;
};

// Each file meets each way once, and across the four cases each way is seen in both French and
// English.
const FailedWriteCase kFailedWriteCases[] = {
    {.what = "favourites, full device, French",
     .language = "French",
     .favourites = true,
     .way = Way::FullDevice,
     .said = "Vos favoris n'ont pas pu",
     .tail = "Le contenu précédent du fichier est conservé"},
    {.what = "favourites, folder in the way, English",
     .language = "English",
     .favourites = true,
     .way = Way::FolderInTheWay,
     .said = "Your favorites could not",
     .tail = "A folder is in the way of this file. Nothing was saved"},
    {.what = "settings, full device, English",
     .language = "English",
     .favourites = false,
     .way = Way::FullDevice,
     .said = "Your settings could not",
     .tail = "What the file held before is kept"},
    {.what = "settings, folder in the way, French",
     .language = "French",
     .favourites = false,
     .way = Way::FolderInTheWay,
     .said = "Vos réglages n'ont pas pu",
     .tail = "Un dossier occupe la place de ce fichier. Rien n'a été enregistré"},
};

class SavedFilesFailedWrite : public SavedFiles, public ::testing::WithParamInterface<FailedWriteCase> { };

} // namespace

TEST_P(SavedFilesFailedWrite, AFailedWriteTellsOnceInTheInterfaceLanguageAndLosesNothing)
{
    const FailedWriteCase& c = GetParam();
    // Start first, so that before is read from the file that start just wrote.
    start(c.language);
    const std::string file = prefsPath(c.favourites ? kFavourites : kSettings);
    const std::string before = readFile(file);
    const QString name = c.favourites ? kFavourites : kSettings;
    // Kept in an optional so the faults can be ended and armed again partway through the test.
    std::optional<failing::WriteFaults> faults;
    if (c.way == Way::FullDevice) {
        faults.emplace(0, name);
    } else {
        // The file is removed before its path becomes a folder, which then stays in the way of
        // every save.
        QFile::remove(QString::fromStdString(file));
        ASSERT_TRUE(QDir().mkpath(QString::fromStdString(file)));
    }
    // n % 2 alternates, so each call differs from the last. Settings start at noupdate, then
    // change(1) gives "no", change(2) "noupdate", change(3) "no". Favourites alternate between
    // rows 1 and 0.
    const auto change = [&](int n) {
        if (c.favourites)
            addFavourite(n % 2);
        else
            changeSettings(n % 2 ? "no" : "noupdate"); // never "update": that would start the launch check
    };
    change(1);
    ASSERT_TRUE(pumpUntil([this] { return !m_messages.empty(); }));
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_NE(m_messages[0].find(c.said), std::string::npos) << m_messages[0] << " / " << m_messages.back();
    // The message names the file by its full path.
    EXPECT_NE(m_messages[0].find(file), std::string::npos) << m_messages[0];
    EXPECT_NE(m_messages[0].find(c.tail), std::string::npos) << m_messages[0];
    // every later change fails too, and is not told again
    change(2);
    change(3);
    EXPECT_EQ(m_messages.size(), 1u);
    // A full device keeps the old bytes, and the folder stays a folder.
    if (c.way == Way::FullDevice)
        EXPECT_EQ(readFile(file), before);
    else
        EXPECT_TRUE(QFileInfo(QString::fromStdString(file)).isDir());
    // Failed saves must leave no partial copy of either file behind in .config.
    EXPECT_EQ(failing::strayFiles(m_root.path().toStdString() + "/home/.config", {kFavourites, kSettings}),
              QStringList());

    // once writes go through again, a new failure is told again
    faults.reset();
    // Only the folder case has a folder to remove here.
    QDir(QString::fromStdString(file)).removeRecursively();
    change(4);
    // A plain file at the path shows that change(4) was saved.
    ASSERT_TRUE(pumpUntil([&] { return QFileInfo(QString::fromStdString(file)).isFile(); }));
    // After a save that succeeds, the next failure is reported again.
    faults.emplace(0, name);
    change(5);
    EXPECT_TRUE(pumpUntil([this] { return m_messages.size() == 2; }));
    faults.reset();
}

INSTANTIATE_TEST_SUITE_P(SavedFiles, SavedFilesFailedWrite, ::testing::ValuesIn(kFailedWriteCases), NameFromWhat());

// A killed run leaves its temporary files beside their targets; the next start removes those
// of the program's own name pattern, and nothing else.
TEST_F(SavedFiles, AStartRemovesTheTemporaryFilesOfAnInterruptedRun)
{
    const QString root = m_root.path();
    const QString downloads = root + "/dl/Downloads Lunavelt";
    const QString desktop = root + "/home/Desktop";
    const QString base = QString::fromStdString(resourcesPath()) + "/Base";
    const QString config = root + "/home/.config";
    for (const QString& dir : {downloads, desktop, base, config})
        ASSERT_TRUE(QDir().mkpath(dir));
    // stale marks a file the start must remove.
    struct File {
        QString path;
        bool stale;
    } files[] = {
        {downloads + "/.Tool-2.0.dmg.lunavelt-0a1b2c3d.tmp", true},
        {downloads + "/Tool-2.0.dmg", false},
        {downloads + "/.Tool-2.0.dmg.part", false},
        {desktop + "/.LunaveltUpdate.dmg.lunavelt-Zz09Yy18.tmp", true},
        {desktop + "/notes.tmp", false},
        {base + "/.Freeware.xml.lunavelt-ffffffff.tmp", true},
        {config + "/" + kFavourites + ".aB3dE9", true},
        {config + "/" + kSettings + ".Qw12Er", true},
        {config + "/other.conf.aB3dE9", false},
    };
    for (const File& f : files)
        writeFile(f.path.toStdString(), "x");
    writeFile(prefsPath(kFavourites), "Alpha\n");
    // The downloads folder is root/dl, and the stale download files sit in its Downloads Lunavelt
    // subfolder.
    writeSettings({.launchCheck = "noupdate", .language = "French", .downloadsFolder = (root + "/dl").toStdString()});
    writeCatalogue(kCatalogue);
    // Set before the start, so the sweep looks at the test's desktop.
    setenv("XDG_DESKTOP_DIR", desktop.toUtf8().constData(), 1);
    startProgram();
    for (const File& f : files)
        EXPECT_EQ(QFile::exists(f.path), !f.stale) << f.path.toStdString();
    // The real favourites file survived beside its removed temporary sibling.
    EXPECT_EQ(Mainwin()->ListBoxFav->ListCount(), 1);
}
