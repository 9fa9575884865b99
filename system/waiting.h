#pragma once
// Waits that keep the window painting and answering.

#include <windows.h>

#include <cstdint>

namespace kolvara::system {

using TickCounter = std::uint32_t (*)();

// Milliseconds since the system started, as an unsigned 32-bit count that wraps.
std::uint32_t SystemTickCount();

// True once at least milliseconds have passed between two readings, across the wrap.
bool WaitIsOver(std::uint32_t start, std::uint32_t now, std::int32_t milliseconds);

// What sees every message before it is translated and dispatched: a window's keyboard
// (its navigation, its access keys, its focus cues).
class MessageFilter {
public:
    // True when it took the message, which then goes nowhere else.
    virtual bool Takes(MSG& message) = 0;

protected:
    ~MessageFilter() = default;
};

// Hands one message on: to the keyboard first, where there is one (nullptr: none).
void DeliverMessage(MSG& message, MessageFilter* keyboard);

// Serves every message already waiting, once; WM_QUIT is posted again for the loop.
void ProcessPendingMessages(MessageFilter* keyboard = nullptr);

// Until the object is signalled or the time (INFINITE: none) has passed, serving the
// queue all the while as WaitWithMessages does; the object is looked at at least once.
// WAIT_OBJECT_0, WAIT_ABANDONED_0 (a mutex whose holder ended without letting it go:
// taken over, it is now this thread's), WAIT_TIMEOUT or WAIT_FAILED. A stop flag that a
// served message sets (the window closed by its user) ends the wait as a time-out.
DWORD WaitForObjectWithMessages(HANDLE object, DWORD milliseconds, MessageFilter* keyboard = nullptr,
                                const bool* stop = nullptr);

// How a routine waits for an object when its caller decides: WAIT_OBJECT_0,
// WAIT_ABANDONED_0, WAIT_TIMEOUT (also when the wait was stopped, which Stopped then
// says) or WAIT_FAILED. A null object: only the time.
class ObjectWaits {
public:
    virtual DWORD WaitFor(HANDLE object, DWORD milliseconds) = 0;
    virtual bool Stopped() const = 0;

protected:
    ~ObjectWaits() = default;
};

// WaitForObjectWithMessages with that keyboard and stop flag (nullptr: none).
class ServedWaits final : public ObjectWaits {
public:
    explicit ServedWaits(MessageFilter* keyboard = nullptr, const bool* stop = nullptr)
        : keyboard_(keyboard), stop_(stop) {}
    DWORD WaitFor(HANDLE object, DWORD milliseconds) override;
    bool Stopped() const override { return stop_ && *stop_; }

private:
    MessageFilter* keyboard_;
    const bool* stop_;
};

// An ended process's exit code, or 1 when it cannot be read: a process whose code
// cannot be read did not report success.
DWORD ProcessExitCode(HANDLE process);

// Serves the queue at least once, then until the time has passed. Between passes it
// sleeps until a message arrives or the time is up, so a wait costs no processor. A
// WM_QUIT that comes during the wait is posted again when the wait is over. The
// keyboard sees every message, as in the message loop.
void WaitWithMessages(std::int32_t milliseconds, MessageFilter* keyboard = nullptr,
                      TickCounter ticks = SystemTickCount);

}  // namespace kolvara::system
