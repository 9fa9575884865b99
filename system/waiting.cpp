#include "waiting.h"

#include <windows.h>

#include <algorithm>
#include <climits>
#include <optional>

namespace kolvara::system {
namespace {

// Serves every message already waiting, once. A WM_QUIT ends the pass and is handed
// back, not served.
std::optional<int> ServeQueue(MessageFilter* keyboard) {
    MSG message;
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) return static_cast<int>(message.wParam);
        DeliverMessage(message, keyboard);
    }
    return std::nullopt;
}

}  // namespace

// The 32-bit count on every version: a wait compares two readings modulo 2^32, so the
// wrap after 49.7 days costs nothing (WaitIsOver).
std::uint32_t SystemTickCount() { return ::GetTickCount(); }

void DeliverMessage(MSG& message, MessageFilter* keyboard) {
    if (keyboard && keyboard->Takes(message)) return;
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
}

void ProcessPendingMessages(MessageFilter* keyboard) {
    if (std::optional<int> quit = ServeQueue(keyboard)) ::PostQuitMessage(*quit);
}

namespace {

// The one wait: over an object or none, with a time limit or none. A quit is kept aside
// until the wait is over: waiting in the queue, it would wake every sleep at once and
// turn the rest of the wait into a spin.
DWORD ServeQueueUntil(HANDLE object, DWORD milliseconds, MessageFilter* keyboard, TickCounter ticks,
                      const bool* stop = nullptr) {
    const std::uint32_t start = ticks();
    std::optional<int> quit;
    DWORD result = WAIT_TIMEOUT;
    for (;;) {
        if (std::optional<int> code = ServeQueue(keyboard)) quit = code;
        std::uint32_t now = ticks();
        // A stop still looks at the object once: one that is signalled is not missed.
        bool over = (stop && *stop) ||
                    (milliseconds != INFINITE &&
                     WaitIsOver(start, now, static_cast<std::int32_t>(std::min<DWORD>(milliseconds, INT32_MAX))));
        DWORD remaining = over ? 0 : milliseconds == INFINITE ? INFINITE : milliseconds - (now - start);
        if (!object && remaining == 0) break;
        DWORD woke = ::MsgWaitForMultipleObjectsEx(object ? 1 : 0, object ? &object : nullptr, remaining, QS_ALLINPUT,
                                                   MWMO_INPUTAVAILABLE);
        if (object && (woke == WAIT_OBJECT_0 || woke == WAIT_ABANDONED_0)) {
            result = woke;
            break;
        }
        if (woke == WAIT_FAILED) {
            result = WAIT_FAILED;
            break;
        }
        if (remaining == 0) break;
    }
    if (quit) ::PostQuitMessage(*quit);
    return result;
}

}  // namespace

DWORD WaitForObjectWithMessages(HANDLE object, DWORD milliseconds, MessageFilter* keyboard, const bool* stop) {
    return ServeQueueUntil(object, milliseconds, keyboard, SystemTickCount, stop);
}

DWORD ServedWaits::WaitFor(HANDLE object, DWORD milliseconds) {
    return WaitForObjectWithMessages(object, milliseconds, keyboard_, stop_);
}

DWORD ProcessExitCode(HANDLE process) {
    DWORD code = 1;
    if (!::GetExitCodeProcess(process, &code)) code = 1;
    return code;
}

void WaitWithMessages(std::int32_t milliseconds, MessageFilter* keyboard, TickCounter ticks) {
    ServeQueueUntil(nullptr, milliseconds > 0 ? static_cast<DWORD>(milliseconds) : 0, keyboard, ticks);
}

bool WaitIsOver(std::uint32_t start, std::uint32_t now, std::int32_t milliseconds) {
    std::uint32_t elapsed = now - start;  // modulo 2^32: right across the wrap
    return milliseconds <= 0 || elapsed >= static_cast<std::uint32_t>(milliseconds);
}

}  // namespace kolvara::system
