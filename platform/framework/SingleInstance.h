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
    // start knocks. False when another process holds it and has been told. True as well
    // when no socket can be held: the program then runs alone.
    bool claim(const String& key, std::function<void()> onAnotherStart);

    // Where the socket of a key lives.
    static String socketPath(const String& key);

private:
    void acceptAll();

    int m_fd = -1;
    String m_path;
    dev_t m_dev = 0;
    ino_t m_ino = 0;
    std::unique_ptr<QSocketNotifier> m_notifier;
    std::function<void()> m_onAnotherStart;
};

} // namespace fw
