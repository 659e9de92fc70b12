/*
 * Runs the tests through runTests, passing null as its third argument.
 */
#include "support/TestMain.h"

int main(int argc, char** argv) { return runTests(argc, argv, nullptr); }
