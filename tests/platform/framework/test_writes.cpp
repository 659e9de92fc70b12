// Every write either replaces its file whole or leaves the old one as it was, and says which.

#include "framework/Application.h"
#include "framework/FolderItem.h"
#include "framework/PrinterDevice.h"
#include "framework/Printing.h"
#include "framework/Streams.h"
#include "framework/System.h"
#include "support/EventPump.h"
#include "support/FailingWrites.h"
#include "support/HeldFile.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>

using namespace fw;

namespace {

// Replaces the file's whole content with the bytes, opened in binary so no line ends are
// translated.
void put(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

enum class Fault { OnWrite, OnFlush, FullDisk };

struct FaultCase {
    const char* name;
    Fault fault;
};

// Each fault is tried against every writer below and against printed PDFs, which skip OnWrite.
const FaultCase kFaults[] = {
    {"a device that refuses a write", Fault::OnWrite},
    // Qt buffers small writes: the refusal only comes when the buffer is flushed at commit
    {"a device that refuses the flush", Fault::OnFlush},
    {"a real full filesystem", Fault::FullDisk},
};

// Where the faulty write goes, and the fault itself while the object lives.
class Faulty {
public:
    explicit Faulty(Fault fault)
        : m_fault(fault)
    {
        // A full-disk fault writes into the small filesystem the helper provides; the other faults
        // use a fresh temporary folder, so each case starts empty.
        m_folder = fault == Fault::FullDisk ? m_disk.path() : m_tmp.path().toStdString();
    }
    // Only the full-disk case can be unready, when its filesystem could not be set up; callers
    // then skip the case.
    bool ready() const { return m_fault != Fault::FullDisk || m_disk.ready(); }
    std::string folder() const { return m_folder; }
    // Called only after the old file is in place, so that seeding it is not refused and the fault
    // hits just the write under test.
    void arm()
    {
        switch (m_fault) {
        case Fault::OnWrite:
            m_writes.emplace(3);
            break;
        case Fault::OnFlush:
            m_limit.emplace(64);
            break;
        case Fault::FullDisk:
            m_disk.fill();
            break;
        }
    }
    // Ends only the write and size faults; the FullDisk case has nothing reset here.
    void disarm()
    {
        m_writes.reset();
        m_limit.reset();
    }

private:
    Fault m_fault;
    QTemporaryDir m_tmp;
    failing::FullFilesystem m_disk;
    std::string m_folder;
    // Optional so that each fault exists only between arm and disarm: emplace starts it and reset
    // ends it.
    std::optional<failing::WriteFaults> m_writes;
    std::optional<failing::FileSizeLimit> m_limit;
};

const std::string kOld = "what was there before";
// 2000 bytes, far more than the old content, so a write cut short would leave the file read back
// differing from kOld.
const std::string kNew(2000, 'n');

} // namespace

TEST(FailedWrites, EveryWriterKeepsTheOldFileAndSaysSo)
{
    using Writer = std::function<bool(const FolderItem&)>;
    const std::vector<std::pair<const char*, Writer>> writers = {
        {"binary stream",
         [](const FolderItem& f) {
             auto out = f.CreateBinaryFile("text");
             if (!out)
                 return false;
             out->Write(kNew);
             // Close reports whether the whole write reached the file; under every fault the test
             // expects false.
             return out->Close();
         }},
        {"text stream",
         [](const FolderItem& f) {
             auto out = f.CreateTextFile();
             if (!out)
                 return false;
             out->Write(kNew);
             return out->Close();
         }},
    };
    for (const FaultCase& c : kFaults) {
        for (const auto& [writerName, write] : writers) {
            SCOPED_TRACE(std::string(c.name) + ", " + writerName);
            Faulty faulty(c.fault);
            // Mounting a small filesystem needs root; without it the case is skipped with a note
            // rather than failed.
            if (!faulty.ready()) {
                std::printf("skipped: %s needs root to mount a small filesystem\n", c.name);
                continue;
            }
            const std::string path = faulty.folder() + "/settings";
            put(path, kOld);
            faulty.arm();
            EXPECT_FALSE(write(FolderItem(path)));
            faulty.disarm();
            // Read back after disarm so that the check itself is not refused: the old bytes must
            // be untouched, and no file may remain beside it but the one written and "filler".
            EXPECT_EQ(failing::contents(path), kOld);
            EXPECT_EQ(failing::strayFiles(faulty.folder(), {"settings", "filler"}), QStringList());
        }
    }
}

TEST(FailedWrites, AWriteThatGoesThroughReplacesTheFileWhole)
{
    QTemporaryDir tmp;
    const std::string path = tmp.filePath("favourites").toStdString();
    put(path, kOld);
    auto out = FolderItem(path).CreateTextFile();
    ASSERT_TRUE(out);
    out->Write(kNew);
    ASSERT_TRUE(out->Close());
    EXPECT_EQ(failing::contents(path), kNew);
    // A successful replace leaves no temporary sibling behind.
    EXPECT_EQ(failing::strayFiles(tmp.path().toStdString(), {"favourites"}), QStringList());
}

// The print system writes a PDF by itself and reports no error: the earlier PDF must survive a
// failed job whole, and the user hears of the failure.
TEST(FailedWrites, APrintedPdfReplacesTheEarlierOneOnlyWhenComplete)
{
    std::vector<std::string> messages;
    setMsgBoxHook([&messages](const String& m) { messages.push_back(m); });
    // Prints 40 lines into a PDF at the given path through a dialog hook that accepts at once, and
    // returns whether finish reported success.
    const auto print = [](const std::string& pdf) {
        setPrinterDialogHook([pdf](PrinterSetup& setup) {
            setup.setOutputPDF(pdf);
            return true;
        });
        PrinterSetup setup;
        std::unique_ptr<PrintGraphics> g = OpenPrinterDialog(setup);
        if (!g)
            return false;
        for (int line = 0; line < 40; ++line)
            g->DrawString("A sheet line that fills the page with text " + std::to_string(line), 20, 20 + line * 14);
        return g->finish();
    };

    for (const FaultCase& c : kFaults) {
        SCOPED_TRACE(c.name);
        if (c.fault == Fault::OnWrite)
            continue; // the print system's file is not one of our writers
        Faulty faulty(c.fault);
        if (!faulty.ready())
            continue;
        const std::string pdf = faulty.folder() + "/sheet.pdf";
        // An unfaulted first print makes the earlier PDF that the failed job must leave whole;
        // more than 200 bytes shows it holds real content.
        ASSERT_TRUE(print(pdf));
        const std::string earlier = failing::contents(pdf);
        ASSERT_GT(earlier.size(), 200u);
        messages.clear();

        faulty.arm();
        EXPECT_FALSE(print(pdf));
        faulty.disarm();
        // Exactly one message box tells the user of the failure.
        EXPECT_EQ(messages.size(), 1u);
        EXPECT_EQ(failing::contents(pdf), earlier);
        EXPECT_EQ(failing::strayFiles(faulty.folder(), {"sheet.pdf", "filler"}), QStringList());
    }
    // The hooks are cleared so that later tests get the real dialogs.
    setPrinterDialogHook(nullptr);
    setMsgBoxHook(nullptr);
}

// Without its print plug-in no job starts: the user hears of it once, the setup dialog
// answers Cancel and nothing is written.
TEST(FailedWrites, WithoutThePrintPlugInNoJobStarts)
{
    // The skip message shows a loaded plug-in stays loaded in the process, so this case can run
    // only if no earlier case printed.
    if (harness::plugInLoaded(kPrintPlugInFile))
        GTEST_SKIP() << "an earlier case of this process loaded the print plug-in";
    QTemporaryDir empty;
    ASSERT_TRUE(empty.isValid());
    // Pointing the plug-in folder at an empty folder leaves the print plug-in nowhere to be found.
    Application::setPlugInsFolderOverride(empty.path().toStdString());
    std::vector<std::string> messages;
    setMsgBoxHook([&messages](const String& m) { messages.push_back(m); });
    const std::string pdf = empty.path().toStdString() + "/sheet.pdf";
    setPrinterDialogHook([pdf](PrinterSetup& setup) {
        setup.setOutputPDF(pdf);
        return true;
    });
    PrinterSetup setup;
    // The print dialog and then the page setup dialog both fail, each adding one message, so two
    // in all.
    EXPECT_FALSE(OpenPrinterDialog(setup));
    EXPECT_EQ(messages.size(), 1u);
    EXPECT_FALSE(setup.PageSetupDialog());
    EXPECT_EQ(messages.size(), 2u);
    EXPECT_FALSE(QFile::exists(QString::fromStdString(pdf)));
    // The folder must still be empty, hidden files included, so no temporary was left behind
    // either.
    EXPECT_EQ(QDir(empty.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
    setPrinterDialogHook(nullptr);
    setMsgBoxHook(nullptr);
}

TEST(StaleTemporaryFiles, OnlyTheProgramsOwnAreRemoved)
{
    QTemporaryDir tmp;
    const std::string dir = tmp.path().toStdString();
    // Names the sweep must remove: the hidden ".<name>.lunavelt-<eight letters or digits>.tmp"
    // form, one made by temporarySiblingName, and a listed file with a six-character suffix.
    const std::vector<std::string> own = {
        "." + std::string("Tool-1.0.dmg") + ".lunavelt-a1b2C3d4.tmp",
        temporarySiblingName("Freeware.xml", 0xdeadbeef),
        "settings.plist.Ab12Cd",
    };
    // Near misses that must stay: suffixes too short, extra endings after the pattern, no base
    // name, no suffix at all, and a suffix on a file not in the list passed to the sweep.
    const std::vector<std::string> others = {
        "Tool-1.0.dmg",
        ".Tool-1.0.dmg.lunavelt-a1b2.tmp",
        ".x.lunavelt-a1b2c3d4.tmp.keep",
        "Tool.part",
        ".hidden",
        "settings.plist.Ab12C",
        "settings.plist.Ab12Cd.bak",
        "other.plist.Ab12Cd",
        ".lunavelt-a1b2c3d4.tmp",
    };
    for (const std::string& name : own)
        put(dir + "/" + name, "x");
    for (const std::string& name : others)
        put(dir + "/" + name, "x");
    // The return value counts only the files removed, here the three own names.
    EXPECT_EQ(removeStaleTemporaryFiles(FolderItem(dir), {"settings.plist"}), static_cast<int>(own.size()));
    for (const std::string& name : own)
        EXPECT_FALSE(QFile::exists(QString::fromStdString(dir + "/" + name))) << name;
    for (const std::string& name : others)
        EXPECT_TRUE(QFile::exists(QString::fromStdString(dir + "/" + name))) << name;
}

namespace {

// Who holds the temporary when the sweep runs: nobody, a live process, a process that has since
// ended, or no process but a FIFO of that name.
enum class Holder { None, OtherProcess, EndedProcess, Fifo };

struct HeldCase {
    const char* name;
    Holder holder;
    bool removed;
};

class StaleTemporaryHolders : public ::testing::TestWithParam<HeldCase> { };

} // namespace

// A second run of the program, with its own settings and the same home, swept at its start the
// disc image the first was writing: a sweep must leave what a live program holds.
TEST_P(StaleTemporaryHolders, ASweepRemovesOnlyWhatNoLiveProgramHolds)
{
    const HeldCase& c = GetParam();
    QTemporaryDir tmp;
    const std::string dir = tmp.path().toStdString();
    // Named the way the program names its temporaries, so the sweep takes it for one of its own.
    const std::string path = dir + "/" + temporarySiblingName("Sauvegarde.iso", 0x8db0b1d2);
    std::optional<HeldByAnotherProcess> holder;
    if (c.holder == Holder::Fifo) {
        ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    } else {
        put(path, "half an image");
    }
    if (c.holder == Holder::OtherProcess || c.holder == Holder::EndedProcess) {
        holder.emplace(path);
        ASSERT_TRUE(holder->holds());
    }
    // Held and then let go: an ended holder must count as no holder, so the file is removed.
    if (c.holder == Holder::EndedProcess)
        holder->end();

    // a FIFO is never opened, so the sweep cannot wait on it
    EXPECT_EQ(removeStaleTemporaryFiles(FolderItem(dir)), c.removed ? 1 : 0);
    // The file is gone exactly when the case expects a removal, and still there otherwise.
    EXPECT_EQ(QFileInfo::exists(QString::fromStdString(path)), !c.removed);
}

// Each case's name becomes its test name, hence the underscores in place of spaces.
INSTANTIATE_TEST_SUITE_P(StaleTemporaryFiles, StaleTemporaryHolders,
                         ::testing::Values(HeldCase{"unheld", Holder::None, true},
                                           HeldCase{"held_by_another_process", Holder::OtherProcess, false},
                                           HeldCase{"held_by_a_process_that_ended", Holder::EndedProcess, true},
                                           HeldCase{"a_fifo_of_that_name", Holder::Fifo, false}),
                         [](const auto& info) { return std::string(info.param.name); });
