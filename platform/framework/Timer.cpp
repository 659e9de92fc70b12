/*
 * Wraps a QTimer in three modes: 0 is off, 1 fires once and then sets itself back to 0, and 2
 * repeats. Every setter calls rearm, which restarts the countdown from zero. A shared alive flag
 * and a firing count let Action destroy its own Timer.
 */
#include "framework/Timer.h"

#include <QTimer>

#include <algorithm>
#include <cmath>

namespace fw {

namespace {
double g_scale = 1.0;
}

// A scale of zero or less falls back to 1; it applies at the next rearm.
void Timer::setTimeScale(double scale) { g_scale = scale > 0 ? scale : 1.0; }
double Timer::timeScale() { return g_scale; }

Timer::Timer()
    : m_timer(std::make_unique<QTimer>())
{
    m_timer->setTimerType(Qt::PreciseTimer);
    // The QTimer is the connection's context, so the link dies with it.
    QObject::connect(m_timer.get(), &QTimer::timeout, m_timer.get(), [this] { fire(); });
}

Timer::~Timer()
{
    *m_alive = false;
    m_timer->stop();
    // A QTimer handed to deleteLater can no longer reach this destroyed object.
    QObject::disconnect(m_timer.get(), nullptr, nullptr, nullptr);
    // destroyed from inside its own timeout: the QTimer is still on the call stack
    if (m_firing > 0)
        m_timer.release()->deleteLater();
}

void Timer::setMode(int mode)
{
    m_mode = std::clamp(mode, 0, 2);
    rearm();
}

void Timer::setPeriod(int ms)
{
    m_period = std::max(ms, 1);
    rearm();
}

void Timer::setEnabled(bool on)
{
    m_enabled = on;
    rearm();
}

void Timer::Reset() { rearm(); }

void Timer::rearm()
{
    m_timer->stop();
    if (m_mode == 0 || !m_enabled)
        return;
    // A period of 100 at scale 0.5 gives 50 ms, and a result that rounds to 0 is raised to 1.
    const int scaled = std::max(1, static_cast<int>(std::lround(m_period * g_scale)));
    m_timer->setSingleShot(m_mode == 1);
    m_timer->start(scaled);
}

void Timer::fire()
{
    if (m_mode == 1)
        m_mode = 0;
    raiseAction();
}

void Timer::CallAction() { raiseAction(); }

void Timer::raiseAction()
{
    // The local copy outlives a Timer destroyed inside Action, and only a live Timer touches
    // m_firing.
    const std::shared_ptr<bool> alive = m_alive;
    ++m_firing;
    Event_Action();
    if (*alive)
        --m_firing;
}

void Timer::Event_Action()
{
    if (Action)
        Action();
}

} // namespace fw
