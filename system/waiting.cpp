#include "waiting.h"

#include <windows.h>

#include <optional>


namespace kolvara {
namespace {

// Serves every message already waiting, once. A WM_QUIT ends the pass and is handed
// back, not served.
std::optional<int> ServeQueue(HWND navigation) {
    MSG message;
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) return static_cast<int>(message.wParam);
        DeliverMessage(message, navigation);
    }
    return std::nullopt;
}

}  // namespace

// The 32-bit count on every version: a wait compares two readings modulo 2^32, so the
// wrap after 49.7 days costs nothing (WaitIsOver).
std::uint32_t SystemTickCount() { return ::GetTickCount(); }

bool WaitIsOver(std::uint32_t start, std::uint32_t now, std::int32_t milliseconds) {
    std::uint32_t elapsed = now - start;  // modulo 2^32: right across the wrap
    return milliseconds <= 0 || elapsed >= static_cast<std::uint32_t>(milliseconds);
}

void DeliverMessage(MSG& message, HWND navigation) {
    if (navigation && (message.message == WM_KEYDOWN || message.message == WM_SYSKEYDOWN) &&
        (message.hwnd == navigation || ::IsChild(navigation, message.hwnd))) {
        // Focus cues are hidden until the keyboard is used, as in every dialog. Sent for
        // every key: a window that shows them already ignores it.
        ::SendMessageW(navigation, WM_CHANGEUISTATE, MAKEWPARAM(UIS_CLEAR, UISF_HIDEFOCUS), 0);
    }
    if (navigation && ::IsDialogMessageW(navigation, &message)) return;
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
}

void ProcessPendingMessages(HWND navigation) {
    if (std::optional<int> quit = ServeQueue(navigation)) ::PostQuitMessage(*quit);
}

DWORD WaitForProcess(HANDLE process, HWND navigation) {
    std::optional<int> quit;
    for (;;) {
        if (std::optional<int> code = ServeQueue(navigation)) quit = code;
        DWORD woke = ::MsgWaitForMultipleObjectsEx(1, &process, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        if (woke == WAIT_OBJECT_0 || woke == WAIT_FAILED) break;
    }
    if (quit) ::PostQuitMessage(*quit);
    DWORD code = 1;  // a process whose code cannot be read did not report success
    if (!::GetExitCodeProcess(process, &code)) code = 1;
    return code;
}

void WaitWithMessages(std::int32_t milliseconds, HWND navigation, TickCounter ticks) {
    const std::uint32_t start = ticks();
    // A quit is kept aside until the wait is over: waiting in the queue, it would wake
    // every sleep at once and turn the rest of the wait into a spin.
    std::optional<int> quit;
    for (;;) {
        if (std::optional<int> code = ServeQueue(navigation)) quit = code;
        std::uint32_t now = ticks();
        if (WaitIsOver(start, now, milliseconds)) break;
        DWORD remaining = static_cast<std::uint32_t>(milliseconds) - (now - start);
        ::MsgWaitForMultipleObjectsEx(0, nullptr, remaining, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    }
    if (quit) ::PostQuitMessage(*quit);
}

}  // namespace kolvara
