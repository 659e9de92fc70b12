#pragma once

#include <cstddef>
#include <functional>
#include <memory>

class QObject;

// The one rule for lifetimes (HACKING.md, "Lifetimes"):
// - what outlives the window or call that started it is held by Kept, which the application
//   ends; nothing deletes itself;
// - a deferred call goes through later(), tied to an object whose end cancels it;
// - code after a modal dialog, a wait or a deferred call asks a WindowGuard whether its window
//   is still open.
namespace fw {

class Window;

// Is this window still open? Taken before whatever may close or destroy the window (a modal
// dialog, a wait on the network, a deferred call), asked after it.
class WindowGuard {
public:
    explicit WindowGuard(Window* window = nullptr);
    // The window exists and has not been closed.
    bool open() const;
    // The window exists, closed or not: its own state may still be used.
    bool exists() const;
    // The window while it is open, else null.
    Window* window() const;
    // The window while it exists, closed or not, else null.
    Window* existing() const;
    explicit operator bool() const { return open(); }

private:
    std::weak_ptr<bool> m_alive;
    Window* m_window;
};

// Runs fn once from the event loop, after the current event, unless context is destroyed first.
void later(QObject* context, std::function<void()> fn);
// The same, unless the window has closed by then.
void later(Window& window, std::function<void()> fn);
// The same, unless the application has ended by then.
void later(std::function<void()> fn);

// The one owner of what outlives the window or call that started it: a socket still sending
// after its form closed, a fade, a transition, a burn, a closed window waiting to be deleted.
// The application ends whatever is still held when it ends (endAll), in the reverse order of
// holding, so nothing deletes itself and nothing is left at exit. An address is held once: a
// second adopt or share of an object already held stops the program.
class Kept {
public:
    // Takes the object over; returns it, for wiring its events.
    template <class T> static T* adopt(std::unique_ptr<T> object)
    {
        T* raw = object.get();
        hold(raw, std::make_unique<Owned<T>>(std::move(object)));
        return raw;
    }
    // Holds one reference; the object ends when the last goes.
    template <class T> static void share(std::shared_ptr<T> object)
    {
        const void* key = object.get();
        hold(key, std::make_unique<Shared<T>>(std::move(object)));
    }
    // Lets go of the object now. Not from inside the object's own member functions, unless
    // nothing of it is used after the call.
    static void end(const void* object);
    // Lets go of the object from the event loop, once the current event is over: safe inside
    // the object's own events.
    static void endLater(const void* object);
    // Forgets the object without ending it: for an object destroyed by other hands (a test
    // deleting a closed window).
    static void disown(const void* object);
    static bool holds(const void* object);
    static std::size_t count();
    // The application's end: everything still held ends, and deferred calls tied to the
    // application are dropped.
    static void endAll();

private:
    struct Holder {
        virtual ~Holder() = default;
        virtual void release() = 0;
    };
    template <class T> struct Owned : Holder {
        explicit Owned(std::unique_ptr<T> p)
            : object(std::move(p))
        { }
        void release() override { (void)object.release(); }
        std::unique_ptr<T> object;
    };
    template <class T> struct Shared : Holder {
        explicit Shared(std::shared_ptr<T> p)
            : object(std::move(p))
        { }
        void release() override { object.reset(); }
        std::shared_ptr<T> object;
    };
    static void hold(const void* key, std::unique_ptr<Holder> holder);
};

} // namespace fw
