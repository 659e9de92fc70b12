#include "support/ProgramFixture.h"

#include "app/App.h"
#include "app/Pictures.h"
#include "app/ServerSettings.h"
#include "components/AnimationCore.h"
#include "framework/Application.h"
#include "framework/System.h"
#include "framework/Timer.h"
#include "framework/Window.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <fstream>
#include <sstream>

namespace {
void copyTree(const QString& from, const QString& to)
{
    QDir().mkpath(to);
    QDirIterator it(from, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString src = it.next();
        const QString rel = QDir(from).relativeFilePath(src);
        const QString dst = to + "/" + rel;
        QDir().mkpath(QFileInfo(dst).path());
        QFile::copy(src, dst);
    }
}
} // namespace

void ProgramFixture::SetUp()
{
    ASSERT_TRUE(m_root.isValid());
    const QString root = m_root.path();
    QDir().mkpath(root + "/home/.config");
    setenv("HOME", (root + "/home").toUtf8().constData(), 1);
    setenv("XDG_CONFIG_HOME", (root + "/home/.config").toUtf8().constData(), 1);
    setenv("LUNAVELT_WEB_SERVER", "http://127.0.0.1:9", 1);
    const QString bundle = root + "/Lunavelt.app/Contents";
    QDir().mkpath(bundle + "/MacOS");
    QFile exe(bundle + "/MacOS/Lunavelt");
    exe.open(QIODevice::WriteOnly);
    exe.close();
    copyTree(QStringLiteral(LUNAVELT_BUILD_RESOURCES), bundle + "/Resources");
    fw::Application::setExecutableFileOverride((bundle + "/MacOS/Lunavelt").toStdString());
    fw::setMsgBoxHook([this](const fw::String& m) { m_messages.push_back(m); });
    fw::setShowURLHook([](const fw::String&) { return true; });
    fw::Application::setQuitHook([this](int code) { m_quits.push_back(code); });
    fw::System::setGestaltHook(nullptr);
    fw::System::Network::setIsConnectedHook([] { return false; });
    fw::System::clearLog();
    pictures::resetCacheForTests();
    ServerSettings::reload();
}

void ProgramFixture::TearDown()
{
    if (fw::Application* app = fw::Application::instance()) {
        std::vector<fw::Window*> open = app->windows();
        for (fw::Window* w : open)
            w->Close();
        pump(20);
        delete app;
    }
    AnimationCore::Stop();
    pictures::resetCacheForTests();
    fw::Timer::setTimeScale(1.0);
    fw::setMsgBoxHook(nullptr);
    fw::Application::setQuitHook(nullptr);
    pump(10);
}

void ProgramFixture::startProgram()
{
    _Startup();
    fw::Application::instance()->start();
}

void ProgramFixture::pump(int ms)
{
    QElapsedTimer t;
    t.start();
    do {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QThread::msleep(1);
    } while (t.elapsed() < ms);
}

std::string ProgramFixture::prefsPath(const std::string& name) const
{
    return (m_root.path() + "/home/.config/").toStdString() + name;
}

std::string ProgramFixture::resourcesPath() const
{
    return (m_root.path() + "/Lunavelt.app/Contents/Resources").toStdString();
}

void ProgramFixture::writeSettings(const std::string& bytes)
{
    writeFile(prefsPath("com.tallowmarch.checkpref.plist"), bytes);
}

std::string ProgramFixture::readFile(const std::string& path) const
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void ProgramFixture::writeFile(const std::string& path, const std::string& bytes) const
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

void ProgramFixture::writeCatalogue(const std::string& xml)
{
    writeFile(resourcesPath() + "/Base/Freeware.xml", xml);
}
