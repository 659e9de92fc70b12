#pragma once

#include "framework/Text.h"
#include "support/SettingsFile.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <concepts>
#include <functional>
#include <string>
#include <vector>

// Runs the program in-process against a copy of the bundle in a temporary folder,
// with HOME and the XDG settings, data and cache folders in temporary folders, and with every modal
// dialog and Quit replaced by a recorder.
class ProgramFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The start-up chain, the application's Open event and the deferred window opens.
    void startProgram();
    // Turns off the two checks a start arms (the catalogue's and the program's version): their
    // messages land at any time and are not what most tests look at.
    void stopStartupChecks();
    // Pumps until cond holds (what a timer writes may come late on a loaded machine), at most
    // maxMs; returns whether it holds. The one way the tests wait.
    static bool pumpUntil(const std::function<bool()>& cond, int maxMs = 10000);
    // Pumps for ms milliseconds: only to show that something does not happen meanwhile.
    static void pumpFor(int ms);
    // Runs what is already queued, without waiting.
    static void processEvents();

    std::string prefsPath(const std::string& name) const;
    std::string resourcesPath() const;
    std::string settingsPath() const { return prefsPath(kSettingsFileName); }
    void writeSettings(const SettingsFile& settings) { writeFile(settingsPath(), bytesOf(settings)); }
    // Bytes as they are, for a file the program never writes; a template, so a braced list of
    // fields can only mean the settings above.
    template <class Bytes>
    requires std::convertible_to<Bytes, std::string>
    void writeSettings(const Bytes& bytes) { writeFile(settingsPath(), bytes); }
    std::string readFile(const std::string& path) const;
    // The names in the bundle's catalogue folder, hidden ones too: what a catalogue update left.
    std::vector<std::string> baseFolder() const;
    void writeFile(const std::string& path, const std::string& bytes) const;
    // Replaces the bundle's catalogue.
    void writeCatalogue(const std::string& xml);
    // Selects the main list's row of that name; the test fails when the list has none.
    void selectRecord(const std::string& name);

    QTemporaryDir m_root;
    std::vector<std::string> m_messages;
    std::vector<int> m_quits;
};
