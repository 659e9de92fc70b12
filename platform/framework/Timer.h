#pragma once

#include <functional>
#include <memory>

class QTimer;

namespace fw {

// Mode 0 off, 1 fires once per arming, 2 repeats. Setting Mode or Period re-arms.
class Timer {
public:
    Timer();
    virtual ~Timer();
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    int Mode() const { return m_mode; }
    void setMode(int mode);
    int Period() const { return m_period; }
    void setPeriod(int ms);
    bool Enabled() const { return m_enabled; }
    void setEnabled(bool on);
    void Reset();
    // Raises the action event now, as a tick would; the timer's state is left as it is.
    void CallAction();

    std::function<void()> Action;

    // Tests may shorten every period alike (0.01 = a hundred times faster).
    static void setTimeScale(double scale);
    static double timeScale();

protected:
    // Subclasses handle their own action event here; by default it raises Action.
    virtual void Event_Action();

private:
    void rearm();
    void fire();
    void raiseAction();
    std::unique_ptr<QTimer> m_timer;
    // The object may be destroyed inside its own action event (a self-owned subclass letting go
    // of itself): the token tells the event's caller, the depth tells the destructor.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    int m_firing = 0;
    int m_mode = 0;
    int m_period = 1000;
    bool m_enabled = true;
};

} // namespace fw
