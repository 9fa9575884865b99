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

// Sent to the navigation window for an access key (Alt and a character, wParam): it
// answers nonzero when one of its controls took it.
constexpr UINT kAccessKeyMessage = WM_APP + 0x200;

// Hands one message on. Keys for navigation go first to the keyboard navigation of
// window (Tab, Shift+Tab, the arrows) and its access keys, the first key press turns its
// focus cues on and the first Alt its access keys' underlines; a window of nullptr has none.
void DeliverMessage(MSG& message, HWND navigation);

// Serves every message already waiting, once; WM_QUIT is posted again for the loop.
void ProcessPendingMessages(HWND navigation = nullptr);

// Until the object is signalled or the time (INFINITE: none) has passed, serving the
// queue all the while as WaitWithMessages does; the object is looked at at least once.
// WAIT_OBJECT_0, WAIT_ABANDONED_0 (a mutex whose holder ended without letting it go:
// taken over, it is now this thread's), WAIT_TIMEOUT or WAIT_FAILED.
DWORD WaitForObjectWithMessages(HANDLE object, DWORD milliseconds, HWND navigation = nullptr);

// Until the process has ended; its exit code, or 1 when that cannot be read. No time
// limit: the process is the installer's own copy, which may wait for its user to read
// its error prompt.
DWORD WaitForProcess(HANDLE process, HWND navigation = nullptr);

// Serves the queue at least once, then until the time has passed. Between passes it
// sleeps until a message arrives or the time is up, so a wait costs no processor. A
// WM_QUIT that comes during the wait is posted again when the wait is over. The
// navigation window's keys work as they do in the message loop.
void WaitWithMessages(std::int32_t milliseconds, HWND navigation = nullptr, TickCounter ticks = SystemTickCount);

}  // namespace kolvara::system
