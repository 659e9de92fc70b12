#pragma once

// The tests' main on the framework alone: a QApplication on the offscreen platform, the build's
// plug-ins, then every case. connectLayers links the tested layers as the program's start does
// (may be null).
int runTests(int argc, char** argv, void (*connectLayers)());
