#pragma once

#include <functional>

// Waiting on the event loop, on the framework alone: every layer's tests and the benchmarks.
namespace harness {

// Pumps until cond holds, at most maxMs (three times that in the sanitizer build); returns
// whether it holds. The one way the tests wait.
bool pumpUntil(const std::function<bool()>& cond, int maxMs = 10000);
// How many times longer the waits' limits are in this build (3 in the sanitizer build, else 1);
// also for a bound on how late something may come.
int waitScale();
// Pumps for ms milliseconds. Only to show that something does not happen within that time:
// whatever is expected to happen is waited for with pumpUntil.
void pumpFor(int ms);
// Runs what is already queued (posted events, zero timers, deferred deletes) without waiting.
void processEvents();
// Whether this process already opened the build's plug-in of that file name: a plug-in stays
// open once loaded, so a case about its absence can only run in a process of its own.
bool plugInLoaded(const char* fileName);

} // namespace harness
