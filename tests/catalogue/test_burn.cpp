#include "support/CaseName.h"
#include "support/HeldFile.h"
#include "support/ProgramFixture.h"
#include "support/ProgramHarness.h"
#include "support/WithoutFileOverride.h"

#include "catalogue/Mainwin.h"
#include "framework/Application.h"
#include "framework/MessageDialog.h"
#include "framework/System.h"
#include "kit/DiscBurning.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMainWindow>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QWindow>

#include <cstdlib>
#include <map>
#include <optional>
#include <ostream>
#include <set>

#include <signal.h>
#include <unistd.h>

// Readable failures.
void PrintTo(const QStringList& list, std::ostream* out) { *out << "[" << list.join(" | ").toStdString() << "]"; }

namespace {

const std::string kFrench = bytesOf({.launchCheck = "update", .language = "French"});

// Downloaded files, by path inside the downloads folder: names that a shell or xorriso's own
// parser would take apart if they were ever handed over as text.
const std::map<QString, QByteArray> kDownloads = {
    {"plain.dmg", "plain"},
    {"Éditeur à jour 1.2.zip", "accents and spaces"},
    {"-rf.dmg", "leading dash"},
    {"--help", "two leading dashes"},
    {"quo'te\"s $HOME;.zip", "quotes"},
    {"sub dir/-inner file.txt", "inside a folder"},
};

// xorriso prints each path as one shell word of quoted runs ('it'"'"'s').
QString unquote(const QString& word)
{
    QString out;
    for (int at = 0; at < word.size();) {
        const QChar c = word[at++];
        if (c == '\'' || c == '"') {
            const int end = word.indexOf(c, at);
            out += word.mid(at, end - at);
            at = end + 1;
        } else {
            out += c;
        }
    }
    return out;
}

QByteArray run(const QStringList& args, int* code = nullptr)
{
    QProcess p;
    p.start("xorriso", args);
    p.waitForFinished(60000);
    if (code)
        *code = p.exitCode();
    return p.readAllStandardOutput() + p.readAllStandardError();
}

std::set<std::string> filesOnImage(const QString& image)
{
    QProcess p;
    p.start("xorriso", {"-indev", "stdio:" + image, "-find", "/", "-type", "f"});
    p.waitForFinished(60000);
    std::set<std::string> names;
    for (const QString& line : QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts))
        names.insert(unquote(line).toStdString());
    return names;
}

QStringList entries(const QString& dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
}

// A stand-in for xorriso that writes part of an image, leaves its process id beside itself
// ("<script>.pid"), reports 38.8 %, then fails or hangs.
void writeFakeXorriso(const QString& script, bool hang)
{
    QFile f(script);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("#!/bin/sh\n"
            "while [ $# -gt 0 ]; do\n"
            "  if [ \"$1\" = -outdev ]; then out=\"${2#stdio:}\"; fi\n"
            "  shift\n"
            "done\n"
            "printf 'half an image' > \"$out\"\n"
            "echo $$ > \"$0.pid.new\" && mv \"$0.pid.new\" \"$0.pid\"\n"
            "echo 'xorriso : UPDATE : Writing:       5759s   38.8%   fifo   0%  buf  50%'\n");
    f.write(hang ? "exec sleep 300\n" : "echo 'libburn : SORRY : Simulated write error'\nexit 5\n");
    f.close();
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// Gone, or ended and only waiting for a parent to collect it.
bool processGone(qint64 pid)
{
    QFile stat(QString("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray fields = stat.readAll();
    const qsizetype state = fields.lastIndexOf(')') + 2;
    return state < 2 || state >= fields.size() || fields[state] == 'Z' || fields[state] == 'X';
}

class BurnCommand : public ProgramFixture {
protected:
    void SetUp() override
    {
        ProgramFixture::SetUp();
        kit::DRBurnSetupPanelMBS::setRunHook([this](kit::DRBurnSetupPanelMBS& panel) {
            ++m_panelRuns;
            m_panel = panel.dialog();
            if (m_onPanel)
                m_onPanel();
            m_panel = nullptr;
        });
        kit::DRBurnSetupPanelMBS::setDevicesHook([this] { return m_devices; });
        kit::DRBurnProgressPanelMBS::setFinishedHook([this](const kit::DRBurnOutcomeMBS& o) { m_outcome = o; });
        writeSettings(kFrench);
        startProgram();
        stopStartupChecks();
        // the panels speak the interface's language once the window has applied it
        ASSERT_TRUE(pumpUntil([] { return fw::toolkitLanguage() == "fr"; }));
        m_base = m_root.path() + "/-my \"quoted\" 'folder' $x";
        Mainwin()->CheminDownload->setText(m_base.toStdString());
    }

    void TearDown() override
    {
        kit::DRBurnSetupPanelMBS::setRunHook(nullptr);
        kit::DRBurnSetupPanelMBS::setDevicesHook(nullptr);
        kit::DRBurnProgressPanelMBS::setFinishedHook(nullptr);
        kit::setXorrisoProgram("");
        ProgramFixture::TearDown();
    }

    QString downloads() const { return m_base + "/Downloads Lunavelt"; }

    void fillDownloads()
    {
        for (const auto& [name, bytes] : kDownloads) {
            const QString path = downloads() + "/" + name;
            ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(bytes);
        }
    }

    template <class T = QAbstractButton> T* control(const char* name)
    {
        T* c = m_panel ? m_panel->findChild<T*>(name) : nullptr;
        EXPECT_TRUE(c) << name;
        return c;
    }

    // The panel script: write an image file.
    void chooseImage(const QString& path)
    {
        m_onPanel = [this, path] {
            control<QLineEdit>("imagePath")->setText(path);
            control("burnButton")->click();
        };
    }

    void chooseRecorder(bool testBurn)
    {
        m_onPanel = [this, testBurn] {
            control("deviceButton")->click();
            control<QAbstractButton>("testBurnBox")->setChecked(testBurn);
            control("burnButton")->click();
        };
    }

    void fakeXorriso(bool hang)
    {
        const QString script = m_root.path() + "/fake xorriso";
        ASSERT_NO_FATAL_FAILURE(writeFakeXorriso(script, hang));
        kit::setXorrisoProgram(script.toStdString());
    }

    bool waitForBurn(int ms = 60000)
    {
        const bool ended = pumpUntil([this] { return m_outcome.has_value(); }, ms);
        processEvents(); // the ended job's deferred delete
        return ended;
    }

    QString m_base;
    int m_panelRuns = 0;
    QDialog* m_panel = nullptr;
    std::function<void()> m_onPanel;
    std::vector<kit::DRDeviceMBS> m_devices;
    std::optional<kit::DRBurnOutcomeMBS> m_outcome;
};

TEST_F(BurnCommand, BurnsTheDownloadsFolderIntoAnImageFile)
{
    fillDownloads();
    const QString outDir = m_root.path() + "/-out dir é";
    ASSERT_TRUE(QDir().mkpath(outDir));
    const QString image = outDir + "/--image 'one'.iso";
    chooseImage(image);

    Mainwin()->PushToolbarBurn();
    ASSERT_EQ(m_panelRuns, 1);
    ASSERT_TRUE(waitForBurn());
    EXPECT_TRUE(m_outcome->succeeded) << m_outcome->message;
    EXPECT_EQ(m_outcome->percent, 100);
    EXPECT_TRUE(m_messages.empty());
    EXPECT_EQ(kit::DRBurnProgressPanelMBS::runningBurns(), 0);
    // the image alone, no temporary file left beside it
    EXPECT_EQ(entries(outDir), QStringList{"--image 'one'.iso"});

    std::set<std::string> expected;
    for (const auto& entry : kDownloads)
        expected.insert("/" + entry.first.toStdString());
    EXPECT_EQ(filesOnImage(image), expected);
    // the folder is the disc's root and names it
    EXPECT_TRUE(run({"-indev", "stdio:" + image, "-pvd_info"}).contains("Volume Id    : Downloads Lunavelt"));

    const QString extracted = m_root.path() + "/extracted";
    int code = -1;
    run({"-osirrox", "on", "-indev", "stdio:" + image, "-extract", "/", extracted}, &code);
    ASSERT_EQ(code, 0);
    for (const auto& [name, bytes] : kDownloads) {
        QFile f(extracted + "/" + name);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << name.toStdString();
        EXPECT_EQ(f.readAll(), bytes) << name.toStdString();
    }
}

TEST_F(BurnCommand, TestBurnOnARecorderWritesNothing)
{
    fillDownloads();
    // xorriso takes any stdio: file for a recorder
    const QString disc = m_root.path() + "/disc";
    m_devices = {{("stdio:" + disc).toStdString(), "Lunavelt", "Test recorder"}};
    for (const bool testBurn : {true, false}) {
        SCOPED_TRACE(testBurn ? "test burn" : "real burn");
        QFile::remove(disc);
        QFile(disc).open(QIODevice::WriteOnly);
        m_outcome.reset();
        bool optionsShown = false;
        chooseRecorder(testBurn);
        const auto choose = m_onPanel;
        m_onPanel = [&, choose] {
            optionsShown = control<QWidget>("appendableBox")->isVisibleTo(m_panel) &&
                control<QWidget>("testBurnBox")->isVisibleTo(m_panel);
            EXPECT_TRUE(control<QLabel>("deviceNote")->isHidden());
            choose();
        };
        Mainwin()->PushToolbarBurn();
        ASSERT_TRUE(waitForBurn());
        EXPECT_TRUE(optionsShown);
        EXPECT_TRUE(m_outcome->succeeded) << m_outcome->message;
        if (testBurn) {
            EXPECT_EQ(QFileInfo(disc).size(), 0);
        } else {
            EXPECT_EQ(filesOnImage(disc).size(), kDownloads.size());
        }
    }
    EXPECT_TRUE(m_messages.empty());
}

TEST_F(BurnCommand, NothingToBurnTellsTheUserWithoutAPanel)
{
    struct Case {
        const char* name;
        bool createFolder;
        const char* language;
        const char* says;
    };
    const Case cases[] = {
        {"empty folder", true, "French", "Le dossier des téléchargements est vide"},
        {"missing folder", false, "French", "Le dossier des téléchargements est introuvable"},
        {"empty folder, English", true, "English", "The downloads folder is empty"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(downloads()).removeRecursively();
        if (c.createFolder) {
            ASSERT_TRUE(QDir().mkpath(downloads()));
        }
        Mainwin()->CheminDownload->setText(m_base.toStdString());
        Mainwin()->checklangage->setText(c.language);
        m_messages.clear();
        Mainwin()->PushToolbarBurn();
        ASSERT_EQ(m_messages.size(), 1u);
        EXPECT_NE(m_messages[0].find(c.says), std::string::npos) << m_messages[0];
        EXPECT_EQ(m_panelRuns, 0);
        EXPECT_EQ(kit::DRBurnProgressPanelMBS::runningBurns(), 0);
        EXPECT_FALSE(m_outcome.has_value());
    }
}

TEST_F(BurnCommand, NoRecorderIsToldAndTheImageFileIsOffered)
{
    fillDownloads();
    m_onPanel = [this] {
        EXPECT_TRUE(control<QLabel>("deviceNote")->isVisibleTo(m_panel));
        EXPECT_TRUE(control<QLabel>("deviceNote")->text().contains("Aucun graveur"));
        EXPECT_TRUE(control("imageButton")->isChecked());
        // asking for a recorder anyway is refused and the panel stays
        control("deviceButton")->click();
        control("burnButton")->click();
        EXPECT_EQ(m_panel->result(), QDialog::Rejected);
        control("cancelButton")->click();
    };
    Mainwin()->PushToolbarBurn();
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_NE(m_messages[0].find("Aucun graveur n'a été trouvé"), std::string::npos);
    processEvents();
    // no job runs, so no outcome can come later
    EXPECT_EQ(kit::DRBurnProgressPanelMBS::runningBurns(), 0);
    EXPECT_FALSE(m_outcome.has_value());
    EXPECT_EQ(kit::DRBurnProgressPanelMBS::currentPanel(), nullptr);
}

TEST_F(BurnCommand, CancellingTheSetupPanelEndsSilently)
{
    fillDownloads();
    m_onPanel = [this] { control("cancelButton")->click(); };
    Mainwin()->PushToolbarBurn();
    processEvents();
    EXPECT_EQ(m_panelRuns, 1);
    EXPECT_EQ(kit::DRBurnProgressPanelMBS::runningBurns(), 0) << "no job, so no outcome can come later";
    EXPECT_TRUE(m_messages.empty());
    EXPECT_FALSE(m_outcome.has_value());
}

TEST_F(BurnCommand, AFailedBurnLeavesNoImageAndKeepsTheOldOne)
{
    struct Case {
        const char* name;
        std::function<void()> arrange;
        const char* says;
    };
    const QString outDir = m_root.path() + "/out";
    const QString image = outDir + "/image.iso";
    const Case cases[] = {
        {"image folder not writable", [this] { chooseImage("/proc/lunavelt-burn-test.iso"); },
         "ne peut pas être écrite dans le dossier"},
        {"xorriso fails after writing part of the image",
         [&] {
             fakeXorriso(false);
             chooseImage(image);
         },
         "Simulated write error"},
        {"the recorder runs out of space",
         [this] {
             m_devices = {{"stdio:/dev/full", "", ""}};
             chooseRecorder(false);
         },
         "No space left on device"},
        {"xorriso missing",
         [&] {
             kit::setXorrisoProgram((m_root.path() + "/no such xorriso").toStdString());
             chooseImage(image);
         },
         "xorriso n'a pas pu être lancé"},
    };
    fillDownloads();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(outDir).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(outDir));
        {
            QFile old(image);
            ASSERT_TRUE(old.open(QIODevice::WriteOnly));
            old.write("an older image");
        }
        m_messages.clear();
        m_outcome.reset();
        kit::setXorrisoProgram("");
        c.arrange();
        Mainwin()->PushToolbarBurn();
        ASSERT_TRUE(waitForBurn());
        EXPECT_FALSE(m_outcome->succeeded);
        ASSERT_EQ(m_messages.size(), 1u);
        EXPECT_NE(m_messages[0].find(c.says), std::string::npos) << m_messages[0];
        EXPECT_EQ(entries(outDir), QStringList{"image.iso"});
        QFile old(image);
        ASSERT_TRUE(old.open(QIODevice::ReadOnly));
        EXPECT_EQ(old.readAll(), "an older image");
        EXPECT_EQ(kit::DRBurnProgressPanelMBS::runningBurns(), 0);
        EXPECT_FALSE(kit::unfinishedImagesRecord().Exists());
    }
}

TEST_F(BurnCommand, TheProgressPanelFollowsXorrisoAndStops)
{
    fillDownloads();
    fakeXorriso(true);
    const QString outDir = m_root.path() + "/out";
    ASSERT_TRUE(QDir().mkpath(outDir));
    chooseImage(outDir + "/image.iso");
    Mainwin()->PushToolbarBurn();

    QDialog* panel = kit::DRBurnProgressPanelMBS::currentPanel();
    ASSERT_NE(panel, nullptr);
    auto* bar = panel->findChild<QProgressBar*>("burnProgress");
    EXPECT_TRUE(pumpUntil([bar] { return bar->value() == 38; }));
    EXPECT_EQ(panel->findChild<QLabel*>("burnStatus")->text(), "Écriture…");
    EXPECT_TRUE(panel->findChild<QLabel*>("burnTitle")->text().contains("« Downloads Lunavelt »"));
    EXPECT_EQ(entries(outDir).size(), 1); // the partial image, under its temporary name
    EXPECT_NE(entries(outDir).value(0), "image.iso");

    panel->findChild<QAbstractButton*>("stopButton")->click();
    ASSERT_TRUE(waitForBurn(10000));
    EXPECT_TRUE(m_outcome->stopped);
    EXPECT_FALSE(m_outcome->succeeded);
    EXPECT_TRUE(m_messages.empty());
    EXPECT_TRUE(entries(outDir).isEmpty());
    EXPECT_EQ(kit::DRBurnProgressPanelMBS::currentPanel(), nullptr);
}

// However a burn to an image ends, nothing of the unfinished image stays beside it: a quit
// left the hidden temporary file, as big as the disc, in the user's folder for good.
struct BurnEndCase {
    const char* what;
    bool xorrisoFails; // else it hangs until it is ended
    void (*end)(QDialog* panel);
};

class BurnEnd : public BurnCommand, public ::testing::WithParamInterface<BurnEndCase> { };

const BurnEndCase kBurnEnds[] = {
    {"Stop", false, [](QDialog* panel) { panel->findChild<QAbstractButton*>("stopButton")->click(); }},
    {"quit", false,
     [](QDialog*) {
         fw::Application::instance()->dispatchMenu("FileQuit");
         harness::processEvents();
         // what the program's end does once its event loop has returned
         delete fw::Application::instance();
     }},
    {"failure", true, [](QDialog*) {}},
};

TEST_P(BurnEnd, LeavesNothingOfTheImage)
{
    const BurnEndCase& k = GetParam();
    fillDownloads();
    fakeXorriso(!k.xorrisoFails);
    const QString outDir = m_root.path() + "/out";
    ASSERT_TRUE(QDir().mkpath(outDir));
    chooseImage(outDir + "/image.iso");
    Mainwin()->PushToolbarBurn();
    QDialog* panel = kit::DRBurnProgressPanelMBS::currentPanel();
    if (!k.xorrisoFails) {
        ASSERT_NE(panel, nullptr);
        // xorriso has written part of the image under its temporary name
        ASSERT_TRUE(pumpUntil([panel] { return panel->findChild<QProgressBar*>("burnProgress")->value() == 38; }));
        ASSERT_EQ(entries(outDir).size(), 1);
    }
    k.end(panel);
    if (fw::Application::instance()) {
        ASSERT_TRUE(waitForBurn(10000));
    }
    EXPECT_EQ(entries(outDir), QStringList());
    EXPECT_EQ(kit::DRBurnProgressPanelMBS::runningBurns(), 0);
    // nothing is left for the next start to remove
    EXPECT_FALSE(kit::unfinishedImagesRecord().Exists());
}

INSTANTIATE_TEST_SUITE_P(BurnCommand, BurnEnd, ::testing::ValuesIn(kBurnEnds), NameFromWhat());

// What the program opens over its main window is transient for it, so that a window manager
// shows it in front with the keyboard focus. The burn's progress window had no parent: under
// openbox it opened behind the main window, where nobody could press Stop, and a click there
// went to the main window while the image was written to its end.
struct InFrontCase {
    const char* what;
    bool modal; // shown by a call that returns once it is answered
    void (*open)();
};

class OpensInFront : public BurnCommand, public ::testing::WithParamInterface<InFrontCase> { };

const InFrontCase kInFront[] = {
    {"the burn's progress window", false, [] { Mainwin()->PushToolbarBurn(); }},
    {"a box", true,
     [] {
         fw::setMsgBoxHook(nullptr);
         fw::MsgBox("Une boîte");
     }},
    {"a dialog with buttons", true,
     [] {
         fw::setMessageDialogHook(nullptr);
         fw::MessageDialog dialog;
         dialog.Message = "Une question";
         dialog.CancelButton.Visible = true;
         dialog.ShowModal();
     }},
};

TEST_P(OpensInFront, OfTheMainWindow)
{
    const InFrontCase& k = GetParam();
    fillDownloads();
    fakeXorriso(true);
    const QString outDir = m_root.path() + "/out";
    ASSERT_TRUE(QDir().mkpath(outDir));
    chooseImage(outDir + "/image.iso");
    QWidget* main = Mainwin()->frameWidget();
    ASSERT_TRUE(main->isVisible());

    QWidget* opened = nullptr;
    QWindow* transientFor = nullptr;
    const auto look = [&](QWidget* w) {
        opened = w;
        transientFor = w && w->windowHandle() ? w->windowHandle()->transientParent() : nullptr;
    };
    QObject context;
    if (k.modal)
        QTimer::singleShot(0, &context, [&] {
            look(QApplication::activeModalWidget());
            if (opened)
                opened->close();
        });
    k.open();
    if (!k.modal)
        look(kit::DRBurnProgressPanelMBS::currentPanel());
    ASSERT_NE(opened, nullptr) << "nothing was opened";
    EXPECT_EQ(transientFor, main->windowHandle());

    if (!k.modal) {
        opened->findChild<QAbstractButton*>("stopButton")->click();
        ASSERT_TRUE(waitForBurn(10000));
    }
}

INSTANTIATE_TEST_SUITE_P(BurnCommand, OpensInFront, ::testing::ValuesIn(kInFront), NameFromWhat());

// The program itself (lunavelt_burning_program), burning the downloads folder to an image in a
// folder that no start looks through, with a stand-in xorriso that hangs once it has written
// part of it: a test ends the program from outside, as a logout or a kill does.
class BurnEndedFromOutside : public ProgramFixture {
protected:
    void SetUp() override
    {
        ProgramFixture::SetUp();
        const QString downloads = m_root.path() + "/Downloads Lunavelt";
        writeSettings(
            {.launchCheck = "noupdate", .language = "French", .downloadsFolder = m_root.path().toStdString()});
        ASSERT_TRUE(QDir().mkpath(downloads));
        writeFile((downloads + "/plain.dmg").toStdString(), "plain");
        ASSERT_TRUE(QDir().mkpath(m_images));
        ASSERT_NO_FATAL_FAILURE(writeFakeXorriso(m_xorriso, true));
    }

    void TearDown() override
    {
        if (m_program.state() != QProcess::NotRunning) {
            m_program.kill();
            m_program.waitForFinished();
        }
        // what a failed case left running
        if (m_xorrisoPid > 0 && !processGone(m_xorrisoPid))
            ::kill(static_cast<pid_t>(m_xorrisoPid), SIGKILL);
        ProgramFixture::TearDown();
    }

    // Starts the program and waits until xorriso has begun the image under its temporary name.
    void startBurning() { startBurning(m_images); }
    // With quit, the program quits by itself once xorriso has begun.
    void startBurning(const QString& images, bool quit = false)
    {
        m_program.setProcessChannelMode(QProcess::MergedChannels);
        // as from a terminal: a runner that ignores these signals would hand that on
        m_program.setChildProcessModifier([] {
            for (const int s : {SIGTERM, SIGHUP, SIGINT})
                ::signal(s, SIG_DFL);
        });
        QStringList arguments{m_root.path(), images + "/" + m_imageName, m_xorriso};
        if (quit)
            arguments << "quit";
        m_program.start(LUNAVELT_BURNING_PROGRAM, arguments);
        const QString pidFile = m_xorriso + ".pid";
        ASSERT_TRUE(
            pumpUntil([&] { return QFile::exists(pidFile) || m_program.state() == QProcess::NotRunning; }, 30000))
            << output();
        ASSERT_TRUE(QFile::exists(pidFile)) << output();
        QFile pid(pidFile);
        ASSERT_TRUE(pid.open(QIODevice::ReadOnly));
        m_xorrisoPid = pid.readAll().trimmed().toLongLong();
        ASSERT_GT(m_xorrisoPid, 0);
        // the quit may have ended the image already
        if (quit)
            return;
        QStringList written = entries(images);
        written.removeIf([this](const QString& name) {
            return !fw::isOwnTemporaryName(name.toStdString()) || !name.startsWith("." + m_imageName);
        });
        ASSERT_EQ(written.size(), 1) << entries(images).join(", ").toStdString();
        m_tempImage = images + "/" + written[0];
    }

    bool waitForExit()
    {
        return pumpUntil([this] { return m_program.state() == QProcess::NotRunning; }, 30000);
    }
    // all it printed so far
    std::string output()
    {
        m_output += m_program.readAll().toStdString();
        return m_output;
    }

    const QString m_images = m_root.path() + "/images elsewhere";
    QString m_imageName = "image.iso";
    const QString m_xorriso = m_root.path() + "/fake xorriso";
    QProcess m_program;
    qint64 m_xorrisoPid = 0;
    QString m_tempImage;
    std::string m_output;
};

// Two runs of the program with the same home and their own settings: the second one's start
// swept the disc image the first was writing on the desktop. xorriso went on writing a deleted
// file, and the burn failed.
TEST_F(BurnEndedFromOutside, AnotherRunsStartLeavesTheImageBeingWritten)
{
    // this xorriso keeps the image open, as the real one does, and ends it once told to
    QFile fake(m_xorriso);
    ASSERT_TRUE(fake.open(QIODevice::WriteOnly | QIODevice::Truncate));
    fake.write("#!/bin/sh\n"
               "while [ $# -gt 0 ]; do\n"
               "  if [ \"$1\" = -outdev ]; then out=\"${2#stdio:}\"; fi\n"
               "  shift\n"
               "done\n"
               "exec 3>\"$out\"\n"
               "printf 'half an image' >&3\n"
               "echo $$ > \"$0.pid.new\" && mv \"$0.pid.new\" \"$0.pid\"\n"
               "echo 'xorriso : UPDATE : Writing:       5759s   38.8%   fifo   0%  buf  50%'\n"
               "while [ ! -e \"$0.go\" ]; do sleep 0.05; done\n"
               "printf ', the rest' >&3\n"
               "echo 'Writing to stdio completed successfully.'\n");
    fake.close();
    const QString desktop = m_root.path() + "/home/Desktop";
    ASSERT_TRUE(QDir().mkpath(desktop));
    m_imageName = "Sauvegarde.iso";
    ASSERT_NO_FATAL_FAILURE(startBurning(desktop));
    // what a killed run left there, held by nobody
    const QString left = desktop + "/.Ancienne.iso.lunavelt-0badf00d.tmp";
    writeFile(left.toStdString(), "left");

    const QString second = m_root.path() + "/home/.config second";
    ASSERT_TRUE(QDir().mkpath(second));
    ASSERT_EQ(::setenv("XDG_CONFIG_HOME", second.toUtf8().constData(), 1), 0);
    writeFile(
        (second + "/" + kSettingsFileName).toStdString(),
        bytesOf({.launchCheck = "noupdate", .language = "French", .downloadsFolder = m_root.path().toStdString()}));
    startProgram();
    EXPECT_FALSE(QFile::exists(left)) << "the start swept nothing";
    EXPECT_TRUE(QFile::exists(m_tempImage)) << "the image being written was swept";

    writeFile((m_xorriso + ".go").toStdString(), "");
    ASSERT_TRUE(pumpUntil(
        [&] { return QFile::exists(desktop + "/Sauvegarde.iso") || m_program.state() != QProcess::Running; }, 30000));
    EXPECT_EQ(readFile((desktop + "/Sauvegarde.iso").toStdString()), "half an image, the rest") << output();
    EXPECT_EQ(entries(desktop), QStringList{"Sauvegarde.iso"});
}

struct SignalCase {
    const char* what;
    int signal;
};

class BurnSignal : public BurnEndedFromOutside, public ::testing::WithParamInterface<SignalCase> { };

// A logout's SIGTERM (or a hang-up, or Ctrl+C) ended the program on the spot: the unfinished
// image, as big as a disc, stayed hidden beside its target, and xorriso went on writing it.
TEST_P(BurnSignal, EndsTheProgramAsQuitDoes)
{
    ASSERT_NO_FATAL_FAILURE(startBurning());
    const QString favourites = QString::fromStdString(prefsPath("TallowmarchLunaveltFavoris"));
    ASSERT_FALSE(QFile::exists(favourites));

    ASSERT_EQ(::kill(static_cast<pid_t>(m_program.processId()), GetParam().signal), 0);
    ASSERT_TRUE(waitForExit()) << output();
    EXPECT_EQ(m_program.exitStatus(), QProcess::NormalExit) << output();
    EXPECT_EQ(m_program.exitCode(), 0) << output();
    // the main window closed as at a quit, and saved what it holds
    EXPECT_TRUE(QFile::exists(favourites));
    EXPECT_EQ(entries(m_images), QStringList());
    EXPECT_TRUE(pumpUntil([this] { return processGone(m_xorrisoPid); })) << "xorriso outlived the program";
    EXPECT_FALSE(kit::unfinishedImagesRecord().Exists());
}

// A quit held by a box (the favourites could not be saved) left every later signal unanswered:
// only a kill ended the program. A signal ends it at once, and what the burn left is dealt with
// as after a kill.
TEST_P(BurnSignal, ASignalEndsTheProgramWhileItsQuitWaitsOnABox)
{
    // no file can replace a folder
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(prefsPath("TallowmarchLunaveltFavoris"))));
    // a quit of the user's own: there is someone to answer the box
    ASSERT_NO_FATAL_FAILURE(startBurning(m_images, true));
    const auto pid = static_cast<pid_t>(m_program.processId());
    ASSERT_TRUE(pumpUntil(
        [this] { return output().find("message: ") != std::string::npos || m_program.state() == QProcess::NotRunning; },
        30000));
    ASSERT_EQ(m_program.state(), QProcess::Running) << output();
    ASSERT_EQ(::kill(pid, GetParam().signal), 0);
    ASSERT_TRUE(waitForExit()) << "only a kill ends it";
    EXPECT_EQ(m_program.exitStatus(), QProcess::CrashExit);
    EXPECT_EQ(m_program.exitCode(), GetParam().signal);
    EXPECT_TRUE(pumpUntil([this] { return processGone(m_xorrisoPid); })) << "xorriso outlived the program";

    startProgram();
    EXPECT_EQ(entries(m_images), QStringList());
}

// A logout's quit whose favourites could not be saved waited behind a box nobody would answer:
// the program stayed up. The failure goes to the standard error, and the quit ends.
TEST_P(BurnSignal, AFailedWriteNeverHoldsTheQuitASignalStarted)
{
    // no file can replace a folder
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(prefsPath("TallowmarchLunaveltFavoris"))));
    writeFile(prefsPath("TallowmarchLunaveltFavoris") + "/inside", "kept");
    ASSERT_NO_FATAL_FAILURE(startBurning());
    ASSERT_EQ(::kill(static_cast<pid_t>(m_program.processId()), GetParam().signal), 0);
    ASSERT_TRUE(waitForExit()) << output();
    EXPECT_EQ(m_program.exitStatus(), QProcess::NormalExit) << output();
    EXPECT_EQ(m_program.exitCode(), 0) << output();
    EXPECT_EQ(output().find("message: "), std::string::npos) << output();
    EXPECT_NE(output().find("Lunavelt: Vos favoris n'ont pas pu"), std::string::npos) << output();
    EXPECT_EQ(readFile(prefsPath("TallowmarchLunaveltFavoris") + "/inside"), "kept");
    EXPECT_EQ(entries(m_images), QStringList());
    EXPECT_TRUE(pumpUntil([this] { return processGone(m_xorrisoPid); })) << "xorriso outlived the program";
}

INSTANTIATE_TEST_SUITE_P(BurnCommand, BurnSignal,
                         ::testing::Values(SignalCase{"SIGTERM", SIGTERM}, SignalCase{"SIGHUP", SIGHUP},
                                           SignalCase{"SIGINT", SIGINT}),
                         NameFromWhat());

// A kill gives the program no turn: xorriso must end by itself, and the image it left is found
// by the next start although no folder the start looks through holds it.
TEST_F(BurnEndedFromOutside, AfterAKillXorrisoEndsAndTheNextStartRemovesTheImage)
{
    // beside the image, files that are not the program's to remove
    writeFile((m_images + "/image.iso").toStdString(), "an older image");
    writeFile((m_images + "/notes.txt").toStdString(), "notes");
    ASSERT_NO_FATAL_FAILURE(startBurning());

    ASSERT_EQ(::kill(static_cast<pid_t>(m_program.processId()), SIGKILL), 0);
    ASSERT_TRUE(waitForExit());
    EXPECT_TRUE(pumpUntil([this] { return processGone(m_xorrisoPid); })) << "xorriso outlived the program";
    ASSERT_TRUE(QFile::exists(m_tempImage));

    startProgram();
    EXPECT_EQ(entries(m_images), (QStringList{"image.iso", "notes.txt"}));
    EXPECT_EQ(readFile((m_images + "/image.iso").toStdString()), "an older image");
    EXPECT_FALSE(kit::unfinishedImagesRecord().Exists());
}

class BurnRecord : public ProgramFixture {
protected:
    void TearDown() override
    {
        QDir::setCurrent(m_cwd);
        ProgramFixture::TearDown();
    }
    const QString m_cwd = QDir::currentPath();
};

// The record is read as the start finds it: whatever it names, only a plain file of the
// program's own temporary name, by its absolute path, is removed. What could not be checked or
// removed now (a disk not mounted, a file another program holds) stays named for a later start;
// the rest is forgotten.
enum class RecordKind { File, Folder, Link, Missing, FolderMissing, Held, ReadOnlyFolder };

struct RecordCase {
    const char* what;
    const char* path; // below the test's folder
    RecordKind kind;
    bool removed;
    bool stillNamed;
    bool relative = false; // named in the record as from the test's folder
};

class BurnRecordEntry : public BurnRecord, public ::testing::WithParamInterface<RecordCase> { };

// What the record names, in order.
QStringList recordEntries()
{
    QFile f(QString::fromStdString(kit::unfinishedImagesRecord().NativePath()));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringList names;
    for (const QByteArray& name : f.readAll().split('\0'))
        names << QFile::decodeName(name);
    names.removeLast(); // after the last NUL
    return names;
}

TEST_P(BurnRecordEntry, TheStartRemovesOnlyTheProgramsOwnUnheldImagesAndKeepsWhatItCannotReach)
{
    const RecordCase& c = GetParam();
    const WithoutFileOverride modes;
    ASSERT_TRUE(modes.modesHold());
    const QString base = m_root.path() + "/images/";
    const QString path = base + c.path;
    const QString folder = QFileInfo(path).path();
    ASSERT_TRUE(QDir().mkpath(base));
    if (c.kind != RecordKind::FolderMissing) {
        ASSERT_TRUE(QDir().mkpath(folder));
    }
    ASSERT_TRUE(QDir::setCurrent(base));
    writeFile((base + "linked.iso").toStdString(), "linked");
    std::optional<HeldByAnotherProcess> holder;
    switch (c.kind) {
    case RecordKind::File:
    case RecordKind::Held:
    case RecordKind::ReadOnlyFolder:
        writeFile(path.toStdString(), "image");
        break;
    case RecordKind::Folder:
        ASSERT_TRUE(QDir().mkpath(path + "/inside"));
        break;
    case RecordKind::Link:
        ASSERT_TRUE(QFile::link(base + "linked.iso", path));
        break;
    case RecordKind::Missing:
    case RecordKind::FolderMissing:
        break;
    }
    if (c.kind == RecordKind::Held) {
        holder.emplace(path.toStdString());
        ASSERT_TRUE(holder->holds());
    }
    if (c.kind == RecordKind::ReadOnlyFolder) {
        ASSERT_TRUE(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
    }
    const std::string entry = c.relative ? std::string(c.path) : path.toStdString();
    writeFile(kit::unfinishedImagesRecord().NativePath(), entry + '\0');

    EXPECT_EQ(kit::removeUnfinishedImages(), c.removed ? 1 : 0);
    if (c.kind == RecordKind::ReadOnlyFolder) {
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    const QFileInfo left(path);
    if (c.kind != RecordKind::Missing && c.kind != RecordKind::FolderMissing) {
        EXPECT_EQ(left.exists() || left.isSymLink(), !c.removed);
    }
    EXPECT_TRUE(QFile::exists(base + "linked.iso"));
    if (c.kind == RecordKind::Folder) {
        EXPECT_TRUE(QFile::exists(path + "/inside"));
    }
    EXPECT_EQ(recordEntries(), c.stillNamed ? QStringList{QString::fromStdString(entry)} : QStringList());
    EXPECT_EQ(kit::unfinishedImagesRecord().Exists(), c.stillNamed);
}

const RecordCase kRecordCases[] = {
    {"own image", "a/.image.iso.lunavelt-1a2b3c4d.tmp", RecordKind::File, true, false},
    {"own image in a folder with spaces", "b c/.disc é.iso.lunavelt-00ff00ff.tmp", RecordKind::File, true, false},
    {"another name", "a/photos.iso", RecordKind::File, false, false},
    {"a mark too short", "a/.image.iso.lunavelt-1a2b3c4.tmp", RecordKind::File, false, false},
    {"a name that goes on", "a/.image.iso.lunavelt-1a2b3c4d.tmp.iso", RecordKind::File, false, false},
    {"a folder", "a/.folder.lunavelt-00000000.tmp", RecordKind::Folder, false, false},
    {"a link", "a/.link.lunavelt-11111111.tmp", RecordKind::Link, false, false},
    {"a relative path", "a/.relative.lunavelt-33333333.tmp", RecordKind::File, false, false, true},
    // removed since: nothing left to find
    {"already removed", "a/.removed.lunavelt-55555555.tmp", RecordKind::Missing, false, false},
    // on a disk not mounted now: the next start with the disk there removes it
    {"folder absent", "gone/.gone.lunavelt-22222222.tmp", RecordKind::FolderMissing, false, true},
    {"held by a live program", "a/.held.lunavelt-44444444.tmp", RecordKind::Held, false, true},
    {"in a read only folder", "ro/.locked.lunavelt-66666666.tmp", RecordKind::ReadOnlyFolder, false, true},
};

INSTANTIATE_TEST_SUITE_P(BurnRecord, BurnRecordEntry, ::testing::ValuesIn(kRecordCases), NameFromWhat());

// A start without the disk the image was on, then a burn, then a start with the disk back.
TEST_F(BurnRecord, AnImageOnADiskNotMountedIsRemovedOnceTheDiskIsBack)
{
    const QString disk = m_root.path() + "/disk";
    const QString image = disk + "/.Sauvegarde.iso.lunavelt-8db0b1d2.tmp";
    writeFile(kit::unfinishedImagesRecord().NativePath(), image.toStdString() + '\0');
    startProgram();
    stopStartupChecks();
    EXPECT_EQ(recordEntries(), QStringList{image});

    // a burn writes the record anew while it runs, and once it has ended
    const QString outDir = m_root.path() + "/out";
    ASSERT_TRUE(QDir().mkpath(outDir));
    std::optional<kit::DRBurnOutcomeMBS> outcome;
    QStringList namedWhileBurning;
    kit::DRBurnProgressPanelMBS::setFinishedHook([&](const kit::DRBurnOutcomeMBS& o) { outcome = o; });
    kit::DRBurnSetupPanelMBS::setDevicesHook([] { return std::vector<kit::DRDeviceMBS>(); });
    kit::DRBurnSetupPanelMBS::setRunHook([&](kit::DRBurnSetupPanelMBS& panel) {
        panel.dialog()->findChild<QLineEdit*>("imagePath")->setText(outDir + "/image.iso");
        panel.dialog()->findChild<QAbstractButton*>("burnButton")->click();
    });
    Mainwin()->CheminDownload->setText(m_root.path().toStdString());
    const QString downloads = m_root.path() + "/Downloads Lunavelt";
    ASSERT_TRUE(QDir().mkpath(downloads));
    writeFile((downloads + "/plain.dmg").toStdString(), "plain");
    Mainwin()->PushToolbarBurn();
    namedWhileBurning = recordEntries();
    ASSERT_TRUE(pumpUntil([&] { return outcome.has_value(); }, 60000));
    kit::DRBurnProgressPanelMBS::setFinishedHook(nullptr);
    kit::DRBurnSetupPanelMBS::setDevicesHook(nullptr);
    kit::DRBurnSetupPanelMBS::setRunHook(nullptr);
    EXPECT_TRUE(outcome->succeeded) << outcome->message;
    ASSERT_EQ(namedWhileBurning.size(), 2);
    EXPECT_EQ(namedWhileBurning[0], image);
    EXPECT_EQ(recordEntries(), QStringList{image});

    ASSERT_TRUE(QDir().mkpath(disk));
    writeFile(image.toStdString(), "738 MB, once");
    EXPECT_EQ(kit::removeUnfinishedImages(), 1);
    EXPECT_FALSE(QFile::exists(image));
    EXPECT_FALSE(kit::unfinishedImagesRecord().Exists());
}

// A record that names many images out of reach stays bounded: the newest are kept.
TEST_F(BurnRecord, KeepsTheNewestOfTheImagesOutOfReach)
{
    QStringList named;
    std::string record;
    for (int n = 0; n < 1000; ++n) {
        named << QString("%1/disk %2/.image.iso.lunavelt-%3.tmp").arg(m_root.path()).arg(n).arg(n, 8, 10, QChar('0'));
        record += named.last().toStdString() + '\0';
    }
    writeFile(kit::unfinishedImagesRecord().NativePath(), record);
    EXPECT_EQ(kit::removeUnfinishedImages(), 0);
    EXPECT_EQ(recordEntries(), named.mid(named.size() - 64));
}

struct PanelLanguageCase {
    const char* interface;
    QLocale::Language system; // the other one: the panels must not follow it
    const char* setupTitle;
    const char* burn;
    const char* choose;
    const char* cancel;
    const char* noRecorder;
    const char* stop;
};

class BurnPanels : public BurnCommand, public ::testing::WithParamInterface<PanelLanguageCase> {
protected:
    void TearDown() override
    {
        QLocale::setDefault(QLocale::system());
        BurnCommand::TearDown();
    }
};

// A French interface on an English system showed "Burn", "Choose…", "Stop"; and the red notice
// of a missing recorder was cut at the top and the bottom of its lines.
TEST_P(BurnPanels, FollowTheInterfaceLanguageAndShowTheNoticeWhole)
{
    const PanelLanguageCase& k = GetParam();
    QLocale::setDefault(QLocale(k.system));
    Mainwin()->checklangage->setText(k.interface);
    fillDownloads();
    m_onPanel = [this, &k] {
        // shown, so its layout places the controls; no event runs meanwhile
        m_panel->show();
        EXPECT_EQ(m_panel->windowTitle().toStdString(), k.setupTitle);
        EXPECT_EQ(control("burnButton")->text().toStdString(), k.burn);
        EXPECT_EQ(control("chooseButton")->text().toStdString(), k.choose);
        EXPECT_EQ(control("cancelButton")->text().toStdString(), k.cancel);
        auto* note = control<QLabel>("deviceNote");
        EXPECT_TRUE(note->text().startsWith(QString::fromUtf8(k.noRecorder))) << note->text().toStdString();
        ASSERT_TRUE(note->isVisible());
        // the lines the note wraps into, at its font and width, fit its height
        const QRect box = note->contentsRect();
        const QRect needed =
            QFontMetrics(note->font()).boundingRect(QRect(0, 0, box.width(), 100000), Qt::TextWordWrap, note->text());
        EXPECT_GE(needed.height(), 2 * QFontMetrics(note->font()).lineSpacing() - 1) << "the notice wraps";
        EXPECT_GE(box.height(), needed.height()) << "the notice is cut";
        EXPECT_GE(note->height(), note->heightForWidth(note->width()));
        if (const char* dir = std::getenv("LUNAVELT_SHOTS"))
            m_panel->grab().save(QString::fromStdString(std::string(dir) + "/burn-panel-" + k.interface + ".png"));
        control<QLineEdit>("imagePath")->setText(m_root.path() + "/out/image.iso");
        control("burnButton")->click();
    };
    fakeXorriso(true);
    ASSERT_TRUE(QDir().mkpath(m_root.path() + "/out"));
    Mainwin()->PushToolbarBurn();
    QDialog* progress = kit::DRBurnProgressPanelMBS::currentPanel();
    ASSERT_NE(progress, nullptr);
    auto* stop = progress->findChild<QAbstractButton*>("stopButton");
    EXPECT_EQ(stop->text().toStdString(), k.stop);
    stop->click();
    ASSERT_TRUE(waitForBurn(10000));
}

INSTANTIATE_TEST_SUITE_P(BurnCommand, BurnPanels,
                         ::testing::Values(PanelLanguageCase{"French", QLocale::English, "Graver", "Graver", "Choisir…",
                                                             "Annuler", "Aucun graveur", "Arrêter"},
                                           PanelLanguageCase{"English", QLocale::French, "Burn", "Burn", "Choose…",
                                                             "Cancel", "No disc recorder", "Stop"}),
                         [](const ::testing::TestParamInfo<PanelLanguageCase>& info) {
                             return std::string(info.param.interface);
                         });

} // namespace
