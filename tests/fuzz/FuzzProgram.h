#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The program started once in-process, offscreen, for a fuzz target: a bundle copy in a
// temporary folder, the interface in French so no assistant opens, every message recorded.
namespace fuzzprogram {

void startOnce(int* argc, char*** argv);
// Replaces the file with the input's bytes.
void writeFile(const std::string& path, const uint8_t* data, size_t size);
// Lets the event loop run what the input queued, and forgets the messages it raised.
void settle();

} // namespace fuzzprogram
