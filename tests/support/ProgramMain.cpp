/*
 * Runs the tests through runTests, with connectProgramLayers as its set-up hook.
 */
#include "support/TestMain.h"

#include "app/App.h"

int main(int argc, char** argv) { return runTests(argc, argv, connectProgramLayers); }
