#pragma once

#include "framework/Text.h"

#include <functional>
#include <vector>

namespace fw {

// Operating-system queries, each with a seam so tests choose the answer.
namespace System {

// Gestalt: true and the value when the selector is known. "sysv" answers 0x1050
// (the first version that has every feature the program asks for) unless overridden.
bool Gestalt(const String& selector, int32_t& result);
void setGestaltHook(std::function<bool(const String&, int32_t&)> hook);

namespace Network {
// True when an interface other than loopback is up (or the hook says so).
bool IsConnected();
void setIsConnectedHook(std::function<bool()> hook);
} // namespace Network

// Writes to syslog and to the test sink.
void Log(int level, const String& message);
void DebugLog(const String& message);
struct LogLine {
    int level; // -1 for DebugLog
    String text;
};
const std::vector<LogLine>& logLines();
void clearLog();

void Beep();
int beepCount();

} // namespace System

// Modal message box (OK only). Tests install a hook that records and returns at once.
void MsgBox(const String& message);
// The same, once the current event is over: a failure inside a window's opening or a drop must
// not hold a modal loop there.
void MsgBoxLater(const String& message);
// Qt's own dialogs and buttons speak the interface's language: "fr" loads Qt's French
// translations, anything else leaves its English. False when they could not be loaded.
bool setToolkitLanguage(const String& code);
// The code last given to setToolkitLanguage; "" before the interface's language is applied.
String toolkitLanguage();
// Whether the program speaks French: the interface's language once applied, the system's before.
bool interfaceInFrench();
void setMsgBoxHook(std::function<void(const String&)> hook);

// Opens an address in the user's browser; only http and https are opened.
// Returns false when refused or when no browser took it.
bool ShowURL(const String& url);
void setShowURLHook(std::function<bool(const String&)> hook);
bool isWebAddress(const String& url);

// Monotonic clock in microseconds (from an unspecified start, never going back).
double Microseconds();

} // namespace fw
