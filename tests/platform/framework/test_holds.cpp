// Holds on files being written belong to the descriptor that took them, not to the process: a
// lock kept per process (as byte-range locks are, and flock where NFS emulates it by them) would
// let any other descriptor of the file, closed anywhere in the program, drop the hold.

#include "framework/TemporaryFiles.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

int openFile(const std::string& path, int flags) { return ::open(path.c_str(), flags | O_CLOEXEC); }

} // namespace

TEST(Holds, AWritersHoldOutlivesEveryOtherDescriptorOfItsFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    fw::HeldTemporaryFile written;
    ASSERT_TRUE(written.make(dir.path().toStdString(), "disc.iso", 0600));
    const std::string path = written.path();

    // what a write path does meanwhile: another descriptor read and closed, a duplicate closed
    const int reader = openFile(path, O_RDONLY);
    ASSERT_GE(reader, 0);
    ::close(reader);
    const int duplicate = ::dup(written.descriptor());
    ASSERT_GE(duplicate, 0);
    ::close(duplicate);
    const int writer = openFile(path, O_RDWR);
    ASSERT_GE(writer, 0);
    ::close(writer);

    // a sweep of this very process does not take it
    EXPECT_EQ(fw::removeUnheldFile(path), fw::TemporaryState::Held);
    struct stat st;
    EXPECT_EQ(::lstat(path.c_str(), &st), 0);

    // let go, the sweep's read-only descriptor takes it, and removes it
    written.release();
    EXPECT_EQ(fw::removeUnheldFile(path), fw::TemporaryState::Removed);
    EXPECT_NE(::lstat(path.c_str(), &st), 0);
}

// Sweeps share a file among themselves, on descriptors open for reading only; a writer holds it
// alone. Each descriptor is apart from the others, in one process as in two.
TEST(Holds, SweepsShareAFileThatAWriterHoldsAlone)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string path = dir.path().toStdString() + "/file";
    const int made = openFile(path, O_RDWR | O_CREAT | O_EXCL);
    ASSERT_GE(made, 0);
    ::close(made);

    const int sweep1 = openFile(path, O_RDONLY);
    const int sweep2 = openFile(path, O_RDONLY);
    const int writer = openFile(path, O_RDWR);
    ASSERT_GE(sweep1, 0);
    ASSERT_GE(sweep2, 0);
    ASSERT_GE(writer, 0);
    EXPECT_EQ(fw::holdFile(sweep1, false), fw::Hold::Taken);
    EXPECT_EQ(fw::holdFile(sweep2, false), fw::Hold::Taken);
    EXPECT_EQ(fw::holdFile(writer, true), fw::Hold::Busy);
    ::close(sweep1);
    EXPECT_EQ(fw::holdFile(writer, true), fw::Hold::Busy);
    ::close(sweep2);
    EXPECT_EQ(fw::holdFile(writer, true), fw::Hold::Taken);
    const int late = openFile(path, O_RDONLY);
    ASSERT_GE(late, 0);
    EXPECT_EQ(fw::holdFile(late, false), fw::Hold::Busy);
    ::close(late);
    // still the writer's after the late sweep closed its descriptor
    const int again = openFile(path, O_RDONLY);
    ASSERT_GE(again, 0);
    EXPECT_EQ(fw::holdFile(again, false), fw::Hold::Busy);
    ::close(again);
    ::close(writer);
}
