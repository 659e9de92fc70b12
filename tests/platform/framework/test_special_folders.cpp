#include "framework/FolderItem.h"
#include "support/CaseName.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <cstdlib>
#include <optional>
#include <string>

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
    void TearDown() override { QDir::setCurrent(m_cwd); }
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

} // namespace
