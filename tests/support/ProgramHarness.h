#pragma once

#include "support/EventPump.h"

#include <string>
#include <vector>

// Runs the program in-process against a copy of the built bundle under a folder of
// the caller's, with HOME and the XDG settings, data and cache folders inside it, every modal dialog and Quit
// replaced by a recorder, and no network. Shared by the tests and the benchmarks.
namespace harness {

// The bundle lands in root/Lunavelt.app, the home in root/home. False when a folder
// or file could not be made.
bool prepare(const std::string& root, std::vector<std::string>* messages, std::vector<int>* quits);
// The start-up chain, the application's Open event and the deferred window opens.
void start();
// Closes every window, ends the application object and takes the hooks back.
void stop();

} // namespace harness
