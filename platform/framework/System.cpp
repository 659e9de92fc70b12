/*
 * Gives the program its operating-system services: a Gestalt query, a network check, a message box
 * and a browser opener each call a test hook when one is installed and fall back to the system
 * otherwise. Log and DebugLog keep every line in an in-memory list that logLines and clearLog
 * expose, and also send it to syslog, while Beep counts its calls. setToolkitLanguage records the
 * code that toolkitLanguage and interfaceInFrench read, and swaps Qt's translator.
 */
#include "framework/System.h"

#include "framework/Lifetimes.h"
#include "framework/Window.h"

#include <QApplication>
#include <QDesktopServices>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QPointer>
#include <QTranslator>
#include <QUrl>

#include <ifaddrs.h>
#include <net/if.h>
#include <syslog.h>

#include <chrono>

namespace fw {

namespace {
std::function<bool(const String&, int32_t&)> g_gestalt;
std::function<bool()> g_network;
std::function<void(const String&)> g_msgbox;
std::function<bool(const String&)> g_showurl;
std::vector<System::LogLine> g_log;
int g_beeps = 0;
} // namespace

bool System::Gestalt(const String& selector, int32_t& result)
{
    if (g_gestalt)
        return g_gestalt(selector, result);
    // Without a hook only "sysv" is known; any other selector returns false and leaves result
    // untouched.
    if (selector == "sysv") {
        result = 0x1050;
        return true;
    }
    return false;
}

void System::setGestaltHook(std::function<bool(const String&, int32_t&)> hook) { g_gestalt = std::move(hook); }

bool System::Network::IsConnected()
{
    if (g_network)
        return g_network();
    // Without a hook, a failed getifaddrs reads as not connected, and the list is freed whether or
    // not a matching interface was found.
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return false;
    bool up = false;
    for (ifaddrs* a = list; a; a = a->ifa_next) {
        if ((a->ifa_flags & IFF_UP) && (a->ifa_flags & IFF_RUNNING) && !(a->ifa_flags & IFF_LOOPBACK)) {
            up = true;
            break;
        }
    }
    freeifaddrs(list);
    return up;
}

void System::Network::setIsConnectedHook(std::function<bool()> hook) { g_network = std::move(hook); }

void System::Log(int level, const String& message)
{
    // Levels 1004 and up go to syslog as warnings and every lower level as a notice; DebugLog
    // lines are stored with level -1.
    g_log.push_back({level, message});
    // the framework's level 1003 is a notice-level line
    syslog(level >= 1004 ? LOG_WARNING : LOG_NOTICE, "%s", message.c_str());
}

void System::DebugLog(const String& message)
{
    g_log.push_back({-1, message});
    syslog(LOG_DEBUG, "%s", message.c_str());
}

const std::vector<System::LogLine>& System::logLines() { return g_log; }
void System::clearLog() { g_log.clear(); }

void System::Beep()
{
    ++g_beeps;
    QApplication::beep();
}

int System::beepCount() { return g_beeps; }

void MsgBox(const String& message)
{
    if (g_msgbox) {
        g_msgbox(message);
        return;
    }
    QMessageBox box;
    keepInFrontOf(&box, dialogOwner());
    // Program texts separate lines with CR, so they are turned into LF lines for the dialog.
    box.setText(QString::fromStdString(textToLines(message)));
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
}

namespace {
String g_toolkitLanguage;
}

String toolkitLanguage() { return g_toolkitLanguage; }

bool interfaceInFrench()
{
    // An empty code, whether never set or set to "", defers to the system locale; otherwise only
    // "fr" counts as French.
    return g_toolkitLanguage.empty() ? QLocale().language() == QLocale::French : g_toolkitLanguage == "fr";
}

bool setToolkitLanguage(const String& code)
{
    // held weakly: it goes with the application that owns it
    static QPointer<QTranslator> translator;
    // result keeps the outcome of the last real load, so a repeated call with the same code
    // reports it again without reloading.
    static bool applied = false;
    static bool result = true;
    // the same language again (each record shown applies it once more) leaves the translator
    // alone: changing it sends every widget a language change
    if (applied && code == g_toolkitLanguage && translator)
        return result;
    g_toolkitLanguage = code;
    applied = true;
    // The translator is parented to the application; if it is destroyed, the QPointer turns null
    // and the next call makes a new one.
    if (!translator)
        translator = new QTranslator(QCoreApplication::instance());
    // Removed before any reload, so switching away from "fr" leaves Qt's own English; for "fr" a
    // failed load or install yields false.
    QCoreApplication::removeTranslator(translator);
    result = true;
    // Debian's qt6-translations-l10n puts them here
    if (code == "fr")
        result = translator->load(QStringLiteral("qtbase_fr"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)) &&
            QCoreApplication::installTranslator(translator);
    return result;
}

void setMsgBoxHook(std::function<void(const String&)> hook) { g_msgbox = std::move(hook); }

bool isWebAddress(const String& url)
{
    const QUrl u(QString::fromStdString(url), QUrl::StrictMode);
    if (!u.isValid() || u.host().isEmpty())
        return false;
    const QString scheme = u.scheme().toLower();
    return scheme == "http" || scheme == "https";
}

bool ShowURL(const String& url)
{
    if (!isWebAddress(url))
        return false;
    // The check runs first, so a hook only ever sees http and https addresses.
    if (g_showurl)
        return g_showurl(url);
    return QDesktopServices::openUrl(QUrl(QString::fromStdString(url)));
}

void setShowURLHook(std::function<bool(const String&)> hook) { g_showurl = std::move(hook); }

double Microseconds()
{
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return std::chrono::duration<double, std::micro>(now).count();
}

void MsgBoxLater(const String& message)
{
    // The message is captured by value because the caller's string may be gone by the time the
    // deferred call runs.
    later([message] { MsgBox(message); });
}

} // namespace fw
