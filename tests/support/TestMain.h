#pragma once

// The tests' main on the framework alone: a QApplication on the offscreen platform, the build's
// plug-ins, then every case. registerParts puts the tested layer's parts in place (may be null).
int runTests(int argc, char** argv, void (*registerParts)());
