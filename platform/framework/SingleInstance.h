#pragma once

#include "framework/Text.h"

#include <functional>
#include <memory>

#include <sys/types.h>

class QSocketNotifier;

namespace fw {

// One running program per key (the user's settings folder): a later start finds the first
// through a local socket, tells it, and goes away.
class SingleInstance {
public:
    SingleInstance();
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;
    // True when this process now holds the key; onAnotherStart then runs each time a later
    // start knocks. False when another process of this user holds it: told() says whether it
    // could be told (brought forward). True as well when neither the socket nor the lock can
    // be had, or the key is no absolute folder: the program then runs alone.
    bool claim(const String& key, std::function<void()> onAnotherStart);
    bool told() const { return m_told; }

    // Where the socket of a key lives: in the user's runtime folder, else in a folder of the
    // user's own in the temporary folder; "" when there is none.
    static String socketPath(const String& key);
    // The lock the holder keeps, in the key's folder (the user's settings folder).
    static String lockPath(const String& key);
    // What a start that finds the program running but cannot reach it tells the user: in the
    // interface's language (setToolkitLanguage), or the system's while none is applied.
    static String alreadyOpenMessage();

private:
    void acceptAll();

    int m_fd = -1;
    int m_lockFd = -1;
    bool m_told = false;
    String m_path;
    dev_t m_dev = 0;
    ino_t m_ino = 0;
    std::unique_ptr<QSocketNotifier> m_notifier;
    std::function<void()> m_onAnotherStart;
};

} // namespace fw
