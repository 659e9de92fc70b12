/*
 * Implements the fixture's helpers on top of the harness. SetUp builds the temporary bundle and
 * home under m_root through harness::prepare, with m_messages and m_quits as the recorders.
 * TearDown hands back to harness::stop, and the pumping helpers forward to the harness unchanged.
 * Every path helper derives from m_root, so the files a test reads or writes land inside the copy
 * that prepare built.
 */
#include "support/ProgramFixture.h"

#include "support/ProgramHarness.h"

#include "catalogue/Mainwin.h"
#include "downloads/CheckForUpdateStartup.h"
#include "framework/Window.h"

#include <QDir>

#include <fstream>
#include <sstream>

void ProgramFixture::SetUp()
{
    // ASSERT_TRUE returns from SetUp when the temporary folder could not be made, so prepare never
    // runs on an invalid root.
    ASSERT_TRUE(m_root.isValid());
    ASSERT_TRUE(harness::prepare(m_root.path().toStdString(), &m_messages, &m_quits));
}

void ProgramFixture::TearDown() { harness::stop(); }

void ProgramFixture::startProgram() { harness::start(); }

void ProgramFixture::stopStartupChecks()
{
    // Each step acts only on a live window, and Mainwin() is reached only after its own instance
    // check, so a start that opened neither window is left alone.
    if (fw::Window* check = fw::Window::liveInstance(typeid(class CheckForUpdateStartup)))
        check->Close();
    if (fw::Window::liveInstance(typeid(class Mainwin)))
        Mainwin()->checkupdate->setMode(0);
}

void ProgramFixture::pumpFor(int ms) { harness::pumpFor(ms); }

void ProgramFixture::processEvents() { harness::processEvents(); }

bool ProgramFixture::pumpUntil(const std::function<bool()>& cond, int maxMs) { return harness::pumpUntil(cond, maxMs); }

std::string ProgramFixture::prefsPath(const std::string& name) const
{
    return (m_root.path() + "/home/.config/").toStdString() + name;
}

std::string ProgramFixture::resourcesPath() const
{
    return (m_root.path() + "/Lunavelt.app/Contents/Resources").toStdString();
}

std::string ProgramFixture::readFile(const std::string& path) const
{
    // A file that cannot be opened gives an empty string, since nothing is copied out of its
    // buffer.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> ProgramFixture::baseFolder() const
{
    std::vector<std::string> names;
    for (const QString& n : QDir(QString::fromStdString(resourcesPath() + "/Base"))
                                .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
        names.push_back(n.toStdString());
    return names;
}

void ProgramFixture::writeFile(const std::string& path, const std::string& bytes) const
{
    // trunc drops the earlier content, so a shorter write leaves no tail of the old file behind.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

void ProgramFixture::writeCatalogue(const std::string& xml) { writeFile(resourcesPath() + "/Base/Freeware.xml", xml); }

void ProgramFixture::selectRecord(const std::string& name)
{
    fw::ListBox& list = *Mainwin()->ListBox1;
    // Only column 0 is compared and the first matching row wins; if the loop ends without a match,
    // FAIL records the failure.
    for (int row = 0; row < list.ListCount(); ++row) {
        if (list.Cell(row, 0) == name) {
            list.setListIndex(row);
            return;
        }
    }
    FAIL() << "no row " << name;
}
