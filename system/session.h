#pragma once
// What the process's place on the machine offers: whether anybody can see it, and
// the standard error handle its caller may have given it.

#include <string_view>

#include "win_handles.h"

namespace kolvara {

// False in a window station that nobody sees (services, and the deployment tools that
// run as one, in session 0): a window or a prompt there waits for ever. Where the
// flags cannot be read, it counts as visible.
bool WindowStationIsVisible();

// The text (UTF-8) as one line on the standard error handle, when the caller gave one;
// nothing is written or created otherwise.
void WriteStandardErrorLine(std::string_view text);

// Waits, serving the window's queue, until this thread owns the machine-wide mutex of
// that name (in the global namespace, which every session sees), at most timeoutMs.
// The mutex is made so that every account may wait for it and take it; one left by a
// process that was killed is taken over. A name that exists but cannot be opened (an
// object of another account, or of another kind) counts as held. Empty after the
// time-out. Letting go of the owner lets go of the mutex.
UniqueHeldMutex TakeMachineLock(std::string_view name, DWORD timeoutMs, HWND navigation = nullptr);

}  // namespace kolvara
