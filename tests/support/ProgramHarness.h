#pragma once

#include <functional>
#include <string>
#include <vector>

// Runs the program in-process against a copy of the built bundle under a folder of
// the caller's, with HOME and XDG_CONFIG_HOME inside it, every modal dialog and Quit
// replaced by a recorder, and no network. Shared by the tests and the benchmarks.
namespace harness {

// The bundle lands in root/Lunavelt.app, the home in root/home. False when a folder
// or file could not be made.
bool prepare(const std::string& root, std::vector<std::string>* messages, std::vector<int>* quits);
// The start-up chain, the application's Open event and the deferred window opens.
void start();
// Closes every window, ends the application object and takes the hooks back.
void stop();
// Pumps until cond holds, at most maxMs; returns whether it holds. The one way the tests wait.
bool pumpUntil(const std::function<bool()>& cond, int maxMs = 10000);
// Pumps for ms milliseconds. Only to show that something does not happen within that time:
// whatever is expected to happen is waited for with pumpUntil.
void pumpFor(int ms);
// Runs what is already queued (posted events, zero timers, deferred deletes) without waiting.
void processEvents();
// Whether this process already opened the build's plug-in of that file name: a plug-in stays
// open once loaded, so a case about its absence can only run in a process of its own.
bool plugInLoaded(const char* fileName);

} // namespace harness
