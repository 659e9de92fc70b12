// Writes the program's settings file for the end-to-end scripts, with the writer the C++ tests
// use: write_settings FILE [launchCheck=TEXT] [language=TEXT] [downloadsFolder=TEXT]
// A field left out keeps SettingsFile's default; downloadsFolder=- leaves the field out, as in a
// file from before the folder could be chosen.
#include "support/SettingsFile.h"

#include <cstdio>
#include <fstream>
#include <string>

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FILE [launchCheck=TEXT] [language=TEXT] [downloadsFolder=TEXT]\n", argv[0]);
        return 2;
    }
    SettingsFile settings;
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        const auto eq = arg.find('=');
        const std::string key = arg.substr(0, eq);
        const std::string value = eq == std::string::npos ? std::string() : arg.substr(eq + 1);
        if (eq == std::string::npos || value.size() > 255) {
            std::fprintf(stderr, "%s: bad field %s\n", argv[0], argv[i]);
            return 2;
        }
        if (key == "launchCheck") {
            settings.launchCheck = value;
        } else if (key == "language") {
            settings.language = value;
        } else if (key == "downloadsFolder") {
            if (value == "-")
                settings.downloadsFolder.reset();
            else
                settings.downloadsFolder = value;
        } else {
            std::fprintf(stderr, "%s: unknown field %s\n", argv[0], key.c_str());
            return 2;
        }
    }
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out << bytesOf(settings);
    out.close();
    return out ? 0 : 1;
}
