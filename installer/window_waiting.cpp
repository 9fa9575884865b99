#include "window_waiting.h"

#include "system/waiting.h"

namespace kolvara {

void WindowWaiting::ProcessPendingMessages() { system::ProcessPendingMessages(form_.Keyboard()); }

void WindowWaiting::WaitWithMessages(std::int32_t ms) { system::WaitWithMessages(ms, form_.Keyboard()); }

WaitEnd WindowWaiting::WaitForObject(WaitableObject object, std::int32_t ms, OnClose onClose) {
    const bool* stop = onClose == OnClose::Ends ? form_.ClosedByUser() : nullptr;
    DWORD woke = system::WaitForObjectWithMessages(static_cast<HANDLE>(object),
                                                   ms < 0 ? INFINITE : static_cast<DWORD>(ms), form_.Keyboard(), stop);
    switch (woke) {
        case WAIT_OBJECT_0:
            return WaitEnd::Signalled;
        case WAIT_ABANDONED_0:
            return WaitEnd::Abandoned;
        case WAIT_TIMEOUT:
            return stop && *stop ? WaitEnd::Stopped : WaitEnd::TimedOut;
        default:
            return WaitEnd::Failed;
    }
}

void WindowWaiting::PauseForHeldFile(std::uint32_t ms) {
    system::WaitWithMessages(static_cast<std::int32_t>(ms), form_.Keyboard());
}

}  // namespace kolvara
