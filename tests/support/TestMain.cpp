#include "support/TestMain.h"

#include "framework/Application.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>

int runTests(int argc, char** argv, void (*connectLayers)())
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    fw::prepareApplication();
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    // test programs live outside the bundle
    fw::Application::setPlugInsFolderOverride(LUNAVELT_BUILD_PLUGINS);
    if (connectLayers)
        connectLayers();
    ::testing::InitGoogleTest(&argc, argv);
    const int failed = RUN_ALL_TESTS();
    // cases that ran windows without an application object end as the program does
    fw::Application::runEndHooks();
    return failed;
}
