/*
 * Runs the tests through runTests, with carbon::registerFunctions as its set-up hook.
 */
#include "support/TestMain.h"

#include "carbon/CarbonCore.h"

int main(int argc, char** argv) { return runTests(argc, argv, carbon::registerFunctions); }
