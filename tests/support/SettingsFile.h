#pragma once

#include <optional>
#include <string>

// The settings file as the program writes it: each field a byte of length, then its bytes.
inline constexpr const char* kSettingsFileName = "com.tallowmarch.checkpref.plist";

struct SettingsFile {
    // "update" turns the catalogue check at launch on; the program takes any other text as off
    std::string launchCheck = "noupdate";
    std::string language = "French";
    // nullopt: a file from before the folder could be chosen, two fields long
    std::optional<std::string> downloadsFolder = "";
};

inline std::string bytesOf(const SettingsFile& s)
{
    std::string out;
    auto field = [&out](const std::string& text) {
        out += static_cast<char>(text.size());
        out += text;
    };
    field(s.launchCheck);
    field(s.language);
    if (s.downloadsFolder)
        field(*s.downloadsFolder);
    return out;
}
