#include "framework/Lifetimes.h"

#include "framework/Window.h"

#include <QMainWindow>
#include <QMetaObject>
#include <QObject>
#include <QtGlobal>

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

namespace fw {

WindowGuard::WindowGuard(Window* window)
    : m_alive(window ? window->aliveToken() : std::weak_ptr<bool>())
    , m_window(window)
{ }

bool WindowGuard::exists() const
{
    // false while the window is being destroyed, expired once it is gone
    const std::shared_ptr<bool> alive = m_alive.lock();
    return alive && *alive;
}

bool WindowGuard::open() const { return exists() && !m_window->isClosed(); }

Window* WindowGuard::window() const { return open() ? m_window : nullptr; }

Window* WindowGuard::existing() const { return exists() ? m_window : nullptr; }

namespace {

struct Entry {
    const void* key;
    std::uint64_t id;
};

// Ended with the application: the deferred calls tied to it go with it.
QObject* g_appContext = nullptr;
bool g_ending = false;
std::uint64_t g_nextId = 1;

QObject* appContext()
{
    if (!g_appContext)
        g_appContext = new QObject();
    return g_appContext;
}

} // namespace

void later(QObject* context, std::function<void()> fn)
{
    if (!context || !fn)
        return;
    // a posted call goes with its context, unrun
    QMetaObject::invokeMethod(context, std::move(fn), Qt::QueuedConnection);
}

void later(Window& window, std::function<void()> fn)
{
    const WindowGuard guard(&window);
    if (!guard.open() || !fn)
        return;
    later(window.frameWidget(), [guard, fn = std::move(fn)] {
        if (guard.open())
            fn();
    });
}

void later(std::function<void()> fn) { later(appContext(), std::move(fn)); }

// Held objects, in the order they were taken.
namespace {
template <class H> std::vector<std::pair<Entry, std::unique_ptr<H>>>& store()
{
    static std::vector<std::pair<Entry, std::unique_ptr<H>>> held;
    return held;
}
} // namespace

void Kept::hold(const void* key, std::unique_ptr<Holder> holder)
{
    if (!key)
        return;
    // two holders of one address: dropping the second would end the object under the first,
    // keeping both would end it twice. A caller's fault, in every build: stop here, not later
    // on a freed object
    if (holds(key))
        qFatal("fw::Kept: %p is held already", key);
    store<Holder>().emplace_back(Entry{key, g_nextId++}, std::move(holder));
}

namespace {
template <class H, class Match> std::unique_ptr<H> take(Match match)
{
    auto& held = store<H>();
    const auto it = std::find_if(held.begin(), held.end(), match);
    if (it == held.end())
        return nullptr;
    std::unique_ptr<H> out = std::move(it->second);
    held.erase(it);
    return out;
}
} // namespace

void Kept::end(const void* object)
{
    // taken out first: ending it may end or hold others
    std::unique_ptr<Holder> h = take<Holder>([object](const auto& e) { return e.first.key == object; });
    h.reset();
}

void Kept::endLater(const void* object)
{
    // the application's end takes everything anyway
    if (g_ending)
        return;
    const auto& held = store<Holder>();
    const auto it = std::find_if(held.begin(), held.end(), [object](const auto& e) { return e.first.key == object; });
    if (it == held.end())
        return;
    // by id: the address may be held again by another object meanwhile
    const std::uint64_t id = it->first.id;
    later([id] {
        std::unique_ptr<Holder> h = take<Holder>([id](const auto& e) { return e.first.id == id; });
        h.reset();
    });
}

void Kept::disown(const void* object)
{
    if (std::unique_ptr<Holder> h = take<Holder>([object](const auto& e) { return e.first.key == object; }))
        h->release();
}

bool Kept::holds(const void* object)
{
    const auto& held = store<Holder>();
    return std::any_of(held.begin(), held.end(), [object](const auto& e) { return e.first.key == object; });
}

std::size_t Kept::count() { return store<Holder>().size(); }

void Kept::endAll()
{
    if (g_ending)
        return;
    g_ending = true;
    delete g_appContext;
    g_appContext = nullptr;
    auto& held = store<Holder>();
    while (!held.empty()) {
        std::unique_ptr<Holder> h = std::move(held.back().second);
        held.pop_back();
        h.reset();
    }
    g_ending = false;
}

} // namespace fw
