#include "framework/Application.h"
#include "framework/PrinterDevice.h"
#include "support/EventPump.h"

#include <QFile>
#include <QObject>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace fw;

namespace {

// A plug-ins folder of its own holding a fresh copy of the build's print plug-in under a name no
// case opened before: a plug-in stays open once loaded, so each case needs one not yet open.
class PlugInsAhead : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_folder.isValid());
        static int copies = 0;
        m_name = "liblunavelt_ahead" + std::to_string(++copies) + ".so";
        ASSERT_TRUE(QFile::copy(QString(LUNAVELT_BUILD_PLUGINS) + "/" + kPrintPlugInFile,
                                m_folder.filePath(QString::fromStdString(m_name))));
        Application::setPlugInsFolderOverride(m_folder.path().toStdString());
    }
    void TearDown() override { Application::setPlugInsFolderOverride(LUNAVELT_BUILD_PLUGINS); }

    const char* name() const { return m_name.c_str(); }

private:
    QTemporaryDir m_folder;
    std::string m_name;
};

// Who waits is told on the window's thread once the plug-in is open, and its symbols are had
// from then on; every waiter is told once, and one that comes later is told at once.
TEST_F(PlugInsAhead, WaitersAreToldOnceOnTheWindowsThreadWhenOpen)
{
    QObject context;
    int told = 0;
    int later = 0;
    bool openWhenTold = false;
    bool onWindowThread = true;
    const auto ready = [&](int& count) {
        return [&, counter = &count] {
            ++*counter;
            onWindowThread = onWindowThread && QThread::currentThread() == context.thread();
            openWhenTold = Application::plugInSymbol(name(), kCreatePrinterDeviceSymbol) != nullptr;
        };
    };
    Application::openPlugInAhead(name(), &context, ready(told));
    Application::openPlugInAhead(name(), &context, ready(later));
    EXPECT_EQ(told + later, 0) << "told before the load, on the caller's stack";
    ASSERT_TRUE(harness::pumpUntil([&] { return told == 1 && later == 1; }));
    EXPECT_TRUE(openWhenTold);
    EXPECT_TRUE(onWindowThread);

    int afterwards = 0;
    Application::openPlugInAhead(name(), &context, ready(afterwards));
    EXPECT_EQ(afterwards, 1) << "an open plug-in makes its waiter wait";
    harness::processEvents();
    EXPECT_EQ(told + later + afterwards, 3) << "a waiter told twice";
}

// A symbol asked for while the plug-in opens on the other thread waits for it: never null, never
// a second, racing open.
TEST_F(PlugInsAhead, ASymbolAskedWhileItOpensIsHad)
{
    QObject context;
    bool told = false;
    Application::openPlugInAhead(name(), &context, [&] { told = true; });
    EXPECT_NE(Application::plugInSymbol(name(), kCreatePrinterDeviceSymbol), nullptr);
    EXPECT_TRUE(harness::pumpUntil([&] { return told; }));
}

// A waiter whose context ended meanwhile is not told; a plug-in that cannot be opened still ends
// the wait, and its symbols stay null.
TEST_F(PlugInsAhead, EndedContextsAreLeftAndAMissingFileEndsTheWait)
{
    auto gone = std::make_unique<QObject>();
    QObject context;
    int goneTold = 0;
    bool missingTold = false;
    Application::openPlugInAhead(name(), gone.get(), [&] { ++goneTold; });
    gone.reset();
    Application::openPlugInAhead("liblunavelt_none.so", &context, [&] { missingTold = true; });
    ASSERT_TRUE(harness::pumpUntil([&] { return missingTold; }));
    EXPECT_EQ(Application::plugInSymbol("liblunavelt_none.so", kCreatePrinterDeviceSymbol), nullptr);
    EXPECT_NE(Application::plugInSymbol(name(), kCreatePrinterDeviceSymbol), nullptr);
    harness::processEvents();
    EXPECT_EQ(goneTold, 0);
}

} // namespace
