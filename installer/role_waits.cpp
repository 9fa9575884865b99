#include "role_waits.h"

namespace kolvara {

DWORD RoleObjectWaits::WaitFor(HANDLE object, DWORD milliseconds) {
    WaitEnd end = waiting_.WaitForObject(
        object, milliseconds == INFINITE ? kNoTimeLimit : static_cast<std::int32_t>(milliseconds), onClose_);
    stopped_ = stopped_ || end == WaitEnd::Stopped;
    switch (end) {
        case WaitEnd::Signalled:
            return WAIT_OBJECT_0;
        case WaitEnd::Abandoned:
            return WAIT_ABANDONED_0;
        case WaitEnd::TimedOut:
        case WaitEnd::Stopped:
            return WAIT_TIMEOUT;
        default:
            return WAIT_FAILED;
    }
}

}  // namespace kolvara
