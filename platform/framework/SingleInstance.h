#pragma once

#include "framework/Text.h"

#include <functional>
#include <memory>

class QLocalServer;

namespace fw {

// One running program per key (the user's settings folder): a later start finds the first
// through a local socket, tells it, and goes away.
class SingleInstance {
public:
    SingleInstance();
    ~SingleInstance();
    // True when this process now holds the key; onAnotherStart then runs each time a later
    // start knocks. False when another process holds it and has been told.
    bool claim(const String& key, std::function<void()> onAnotherStart);

private:
    std::unique_ptr<QLocalServer> m_server;
    std::function<void()> m_onAnotherStart;
};

} // namespace fw
