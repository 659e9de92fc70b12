/*
 * Wires the layers and the saved language before running the start-up chain.
 */
#include "app/App.h"

#include "framework/Application.h"

int main(int argc, char** argv)
{
    fw::Runtime runtime(argc, argv);
    connectProgramLayers();
    applySavedLanguage();
    return runtime.Run(_Startup);
}
