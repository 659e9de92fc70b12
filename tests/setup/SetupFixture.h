#pragma once

#include "support/ProgramFixture.h"

#include "catalogue/Mainwin.h"
#include "downloads/CheckForUpdateStartup.h"

#include "framework/FolderItem.h"
#include "framework/SelectFolderDialog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <deque>
#include <string>

// The program on a temporary home, with a scripted folder chooser: each chooser opening takes
// the next answer ("" = the user cancels) and is counted.
class SetupFixture : public ProgramFixture {
protected:
    void SetUp() override
    {
        ProgramFixture::SetUp();
        fw::setSelectFolderHook([this](fw::SelectFolderDialog&, fw::Window* parent) {
            ++m_chooserOpened;
            m_chooserParent = parent;
            if (m_answers.empty())
                return fw::FolderItem();
            const std::string answer = m_answers.front();
            m_answers.pop_front();
            return answer.empty() ? fw::FolderItem() : fw::FolderItem(answer);
        });
    }

    // The program without its two start-up checks (catalogue and program version), whose
    // messages are not what these tests look at.
    void startProgram()
    {
        ProgramFixture::startProgram();
        stopStartupChecks();
    }

    // The language the settings file holds: "" when none, or no file.
    std::string storedLanguage() const
    {
        const std::string bytes = settings();
        if (bytes.empty())
            return "";
        const std::size_t at = 1 + static_cast<unsigned char>(bytes[0]);
        if (at >= bytes.size())
            return "";
        return bytes.substr(at + 1, static_cast<unsigned char>(bytes[at]));
    }

    // A folder under the test's root, made on disk.
    std::string folder(const std::string& name) const
    {
        const QString path = m_root.path() + "/" + QString::fromStdString(name);
        QDir().mkpath(path);
        return path.toStdString();
    }
    static bool exists(const std::string& path) { return QFileInfo::exists(QString::fromStdString(path)); }

    std::string settings() const { return readFile(settingsPath()); }
    // The settings are written by a timer: what the file holds once it holds the bytes.
    std::string settingsOnceWritten(const std::string& expected)
    {
        pumpUntil([&] { return settings() == expected; });
        return settings();
    }

    // The settings file's bytes: the update flag, the language and the downloads path, each
    // a length byte and its bytes.
    static std::string settingsBytes(const std::string& update, const std::string& language, const std::string& path)
    {
        return bytesOf({.launchCheck = update, .language = language, .downloadsFolder = path});
    }

    std::deque<std::string> m_answers;
    int m_chooserOpened = 0;
    fw::Window* m_chooserParent = nullptr;
};
