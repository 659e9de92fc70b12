#include "framework/FolderItem.h"
#include "framework/SingleInstance.h"
#include "support/CaseName.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Sets (or, with no value, unsets) a variable for as long as it lives.
class EnvValue {
public:
    EnvValue(const char* name, const char* value)
        : m_name(name)
    {
        if (const char* old = std::getenv(name))
            m_old = old;
        value ? ::setenv(name, value, 1) : ::unsetenv(name);
    }
    ~EnvValue() { m_old ? ::setenv(m_name, m_old->c_str(), 1) : ::unsetenv(m_name); }
    EnvValue(const EnvValue&) = delete;
    EnvValue& operator=(const EnvValue&) = delete;

private:
    const char* m_name;
    std::optional<std::string> m_old;
};

struct FolderCase {
    const char* what;
    fw::FolderItem (*folder)();
    const char* variable;
    const char* value; // of the variable
    bool homeRelative; // HOME names a folder below the working one, as "home" does
    const char* wanted; // below the test's home; nullptr: no folder at all
};

// A relative path in one of these variables is invalid under the base-directory rules, and
// taken as it is it named the working folder (XDG_CACHE_HOME=. had its files swept at start);
// a relative HOME leaves no folder to fall back on.
const FolderCase kFolders[] = {
    {"cache folder of the working folder", fw::SpecialFolder::Caches, "XDG_CACHE_HOME", ".", false, "/.cache"},
    {"settings folder below the working one", fw::SpecialFolder::Preferences, "XDG_CONFIG_HOME", "settings", false,
     "/.config"},
    {"settings folder with a tilde the shell left", fw::SpecialFolder::Preferences, "XDG_CONFIG_HOME", "~/.config",
     false, "/.config"},
    {"data folder below the working one", fw::SpecialFolder::ApplicationData, "XDG_DATA_HOME", "./data", false,
     "/.local/share"},
    {"relative home", fw::SpecialFolder::Caches, "XDG_CACHE_HOME", nullptr, true, nullptr},
    {"relative home and relative cache folder", fw::SpecialFolder::Caches, "XDG_CACHE_HOME", ".", true, nullptr},
    {"desktop of a relative home", fw::SpecialFolder::Desktop, "XDG_CONFIG_HOME", nullptr, true, nullptr},
};

class RelativeFolder : public ::testing::TestWithParam<FolderCase> {
protected:
    // the account has no home either: what a relative HOME leaves is nothing
    void SetUp() override { fw::SpecialFolder::setAccountHome(fw::String()); }
    void TearDown() override
    {
        fw::SpecialFolder::setAccountHome(std::nullopt);
        QDir::setCurrent(m_cwd);
    }
    const QString m_cwd = QDir::currentPath();
};

TEST_P(RelativeFolder, IsIgnored)
{
    const FolderCase& c = GetParam();
    QTemporaryDir home;
    QTemporaryDir working;
    ASSERT_TRUE(home.isValid() && working.isValid());
    ASSERT_TRUE(QDir::setCurrent(working.path()));
    const std::string homePath = home.path().toStdString();
    const EnvValue homeValue("HOME", c.homeRelative ? "home" : homePath.c_str());
    const EnvValue value(c.variable, c.value);

    const fw::FolderItem folder = c.folder();
    if (c.wanted) {
        EXPECT_EQ(folder.NativePath(), homePath + c.wanted);
        EXPECT_TRUE(folder.Directory());
    } else {
        EXPECT_FALSE(folder.IsValid()) << folder.NativePath();
    }
    // nothing made in, nor named by way of, the working folder
    EXPECT_EQ(QDir(working.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
}

INSTANTIATE_TEST_SUITE_P(SpecialFolder, RelativeFolder, ::testing::ValuesIn(kFolders), NameFromWhat());

// Where the files of the user go. A variable's value is nullptr for unset, "@home", "@account",
// "@run" or "@tmp" for a folder of the test's own, else taken as it is.
enum class Base { Home, Account, Run, Tmp, SystemTmp, None };

struct EnvironmentCase {
    const char* what;
    const char* home; // HOME
    const char* config; // XDG_CONFIG_HOME
    const char* runtime; // XDG_RUNTIME_DIR
    const char* tmpdir; // TMPDIR
    const char* account; // the home the password database gives
    Base settings; // the settings, the favourites and the lock: <base>/.config
    Base socket; // <base> or <base>/Lunavelt-<uid>
    Base desktop; // <base>/Desktop
};

// With HOME and XDG_CONFIG_HOME unset or relative the lock went to /.Lunavelt.lock, and with a
// relative TMPDIR the socket's folder to /Lunavelt-<uid>; the toolkit read the desktop below a
// relative HOME, by way of the working folder.
const EnvironmentCase kEnvironments[] = {
    {"nothing set", nullptr, nullptr, nullptr, nullptr, "@account", Base::Account, Base::SystemTmp, Base::Account},
    {"all empty", "", "", "", "", "@account", Base::Account, Base::SystemTmp, Base::Account},
    {"all relative", "home", ".", "run", ".", "@account", Base::Account, Base::SystemTmp, Base::Account},
    {"relative folders below an absolute home", "@home", "settings", "run", "tmp", "@account", Base::Home,
     Base::SystemTmp, Base::Home},
    {"all absolute", "@home", nullptr, "@run", "@tmp", "@account", Base::Home, Base::Run, Base::Home},
    {"relative runtime folder and absolute TMPDIR", "home", nullptr, "run", "@tmp", "@account", Base::Account,
     Base::Tmp, Base::Account},
    {"home at the root", "/", nullptr, "@run", "@tmp", "@account", Base::Account, Base::Run, Base::Account},
    {"home and settings folder above the root", "/..", "/../..", "@run", "@tmp", "@account", Base::Account, Base::Run,
     Base::Account},
    {"no home anywhere", nullptr, nullptr, "@run", "@tmp", "", Base::None, Base::None, Base::None},
    {"relative home and an account home at the root", "home", "", "@run", "@tmp", "/", Base::None, Base::None,
     Base::None},
    {"relative home and a relative account home", "home", nullptr, "@run", "@tmp", "account", Base::None, Base::None,
     Base::None},
};

// What the variables the folders come from held before a case, put back after it.
class SavedEnvironment {
public:
    SavedEnvironment()
    {
        for (const char* name : kNames)
            if (const char* value = std::getenv(name))
                m_values.emplace_back(name, value);
    }
    ~SavedEnvironment()
    {
        for (const char* name : kNames)
            ::unsetenv(name);
        for (const auto& [name, value] : m_values)
            ::setenv(name, value.c_str(), 1);
    }
    SavedEnvironment(const SavedEnvironment&) = delete;
    SavedEnvironment& operator=(const SavedEnvironment&) = delete;

    static constexpr const char* kNames[] = {"HOME",           "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME",
                                             "XDG_STATE_HOME", "XDG_RUNTIME_DIR", "TMPDIR"};

private:
    std::vector<std::pair<const char*, std::string>> m_values;
};

QStringList entriesOf(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

class UserFiles : public ::testing::TestWithParam<EnvironmentCase> {
protected:
    void TearDown() override
    {
        fw::SpecialFolder::setAccountHome(std::nullopt);
        QDir::setCurrent(m_cwd);
    }
    const QString m_cwd = QDir::currentPath();
};

TEST_P(UserFiles, GoWhereTheRuleSaysAndNeverAtTheRootOrInTheWorkingFolder)
{
    const EnvironmentCase& c = GetParam();
    QTemporaryDir home, account, run, tmp, working;
    ASSERT_TRUE(home.isValid() && account.isValid() && run.isValid() && tmp.isValid() && working.isValid());
    ASSERT_TRUE(QDir::setCurrent(working.path()));
    const QStringList rootBefore = entriesOf("/");
    const auto folder = [&](Base base) -> std::string {
        switch (base) {
        case Base::Home:
            return home.path().toStdString();
        case Base::Account:
            return account.path().toStdString();
        case Base::Run:
            return run.path().toStdString();
        case Base::Tmp:
            return tmp.path().toStdString() + "/Lunavelt-" + std::to_string(::geteuid());
        case Base::SystemTmp:
            return "/tmp/Lunavelt-" + std::to_string(::geteuid());
        case Base::None:
            break;
        }
        return std::string();
    };
    const auto value = [&](const char* v) -> std::optional<std::string> {
        if (!v)
            return std::nullopt;
        const std::string s = v;
        return s == "@home"   ? folder(Base::Home)
            : s == "@account" ? folder(Base::Account)
            : s == "@run"     ? folder(Base::Run)
            : s == "@tmp"     ? tmp.path().toStdString()
                              : s;
    };

    const SavedEnvironment saved;
    for (const char* name : SavedEnvironment::kNames)
        ::unsetenv(name);
    const std::pair<const char*, const char*> set[] = {
        {"HOME", c.home}, {"XDG_CONFIG_HOME", c.config}, {"XDG_RUNTIME_DIR", c.runtime}, {"TMPDIR", c.tmpdir}};
    for (const auto& [name, v] : set)
        if (const auto resolved = value(v))
            ::setenv(name, resolved->c_str(), 1);
    fw::SpecialFolder::setAccountHome(value(c.account));
    // as the program starts
    fw::SpecialFolder::settleEnvironment();

    const fw::FolderItem preferences = fw::SpecialFolder::Preferences();
    for (const char* name : {"settings", "favourites"}) {
        const fw::FolderItem file = preferences.Child(name);
        if (c.settings == Base::None) {
            EXPECT_FALSE(file.IsValid()) << file.NativePath();
            continue;
        }
        EXPECT_EQ(file.NativePath(), folder(c.settings) + "/.config/" + name);
        std::ofstream(file.NativePath()) << "x";
        EXPECT_TRUE(QFile::exists(QString::fromStdString(file.NativePath())));
    }

    {
        fw::SingleInstance single;
        EXPECT_TRUE(single.claim(preferences.NativePath(), [] {}));
        if (c.settings != Base::None) {
            EXPECT_TRUE(QFile::exists(QString::fromStdString(folder(c.settings) + "/.config/.Lunavelt.lock")));
        }
        if (c.socket != Base::None) {
            const std::string socket = fw::SingleInstance::socketPath(preferences.NativePath());
            EXPECT_EQ(socket.substr(0, socket.rfind('/')), folder(c.socket));
            struct stat st;
            EXPECT_TRUE(::lstat(socket.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) << socket;
        } else {
            EXPECT_EQ(entriesOf(run.path()), QStringList());
            EXPECT_EQ(entriesOf(tmp.path()), QStringList());
        }
    }

    const fw::FolderItem desktop = fw::SpecialFolder::Desktop();
    if (c.desktop == Base::None) {
        EXPECT_FALSE(desktop.IsValid()) << desktop.NativePath();
    } else {
        EXPECT_EQ(desktop.NativePath(), folder(c.desktop) + "/Desktop");
        // the toolkit, as the burn panel's chooser and its file dialogs ask it, says the same
        EXPECT_EQ(QStandardPaths::writableLocation(QStandardPaths::DesktopLocation).toStdString(),
                  desktop.NativePath());
        EXPECT_EQ(QDir::homePath().toStdString(), folder(c.desktop));
    }
    EXPECT_EQ(QDir::tempPath().toStdString(),
              c.tmpdir && value(c.tmpdir)->starts_with('/') && *value(c.tmpdir) != "/" ? *value(c.tmpdir)
                                                                                       : std::string("/tmp"));

    EXPECT_EQ(entriesOf(working.path()), QStringList()) << "written in the working folder";
    EXPECT_EQ(entriesOf("/"), rootBefore) << "written at the root";
}

INSTANTIATE_TEST_SUITE_P(SpecialFolder, UserFiles, ::testing::ValuesIn(kEnvironments), NameFromWhat());

} // namespace
