#include "support/ProgramFixture.h"

#include "framework/FolderItem.h"

#include <QDir>
#include <QFile>

#include <cstdlib>

// A test run inherits the developer's XDG folders. A start sweeps the cache: it swept the
// developer's own, and under ctest -j one test's sweep removed another's page.
class OwnFolders : public ProgramFixture {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_outside.isValid());
        setenv("XDG_CACHE_HOME", (m_outside.path() + "/cache").toUtf8().constData(), 1);
        setenv("XDG_DATA_HOME", (m_outside.path() + "/data").toUtf8().constData(), 1);
        ProgramFixture::SetUp();
    }

    QTemporaryDir m_outside;
};

TEST_F(OwnFolders, AStartReachesOnlyTheTestsOwnFolders)
{
    // a page another test, or the developer's program, is reading
    const QString page = m_outside.path() + "/cache/.page.lunavelt-Ab12Cd34.tmp";
    ASSERT_TRUE(QDir().mkpath(m_outside.path() + "/cache"));
    writeFile(page.toStdString(), "page");
    writeSettings({.launchCheck = "noupdate", .language = "French"});
    startProgram();
    EXPECT_TRUE(QFile::exists(page));
    const std::string root = m_root.path().toStdString() + "/";
    for (const fw::FolderItem& folder :
         {fw::SpecialFolder::Caches(), fw::SpecialFolder::ApplicationData(), fw::SpecialFolder::Preferences()})
        EXPECT_EQ(folder.NativePath().rfind(root, 0), 0u) << folder.NativePath();
}
