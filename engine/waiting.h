#pragma once
// Waiting, the one way every part of a run waits: the window, where there is one, is
// served all the while (it paints, answers and takes its keys), and where a test plays
// the machine each wait is written into the one call log.

#include <cstdint>

namespace kolvara {

// Opaque to the engine: something the system can wait for (the copy's process, the
// lock's mutex); none: only the time.
using WaitableObject = void*;

// How a wait for an object ended. Abandoned: a mutex whose holder ended without letting
// it go, taken over by this wait. Stopped: its window was closed by its user.
enum class WaitEnd { Signalled, Abandoned, TimedOut, Stopped, Failed };

// Whether closing the window ends a wait: the wait for the lock ends, the wait for the
// copy for all users goes on (the window goes, the process waits for the copy).
enum class OnClose { GoesOn, Ends };

inline constexpr std::int32_t kNoTimeLimit = -1;

class Waiting {
public:
    // Every message already waiting, once.
    virtual void ProcessPendingMessages() = 0;
    // That long.
    virtual void WaitWithMessages(std::int32_t milliseconds) = 0;
    // Until the object is signalled or the time has passed (kNoTimeLimit: none).
    virtual WaitEnd WaitForObject(WaitableObject object, std::int32_t milliseconds, OnClose onClose) = 0;
    // A pause between two tries on a file that another program holds for a moment.
    virtual void PauseForHeldFile(std::uint32_t milliseconds) = 0;

protected:
    ~Waiting() = default;
};

}  // namespace kolvara
