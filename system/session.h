#pragma once
// What the process's place on the machine offers: whether anybody can see it, and
// the standard error handle its caller may have given it.

#include <string_view>

#include "win_handles.h"
#include "windows_version.h"

namespace kolvara::system {

class MessageFilter;

// False in a window station that nobody sees (services, and the deployment tools that
// run as one), and from Vista on in session 0 whatever its station's flags say (a
// service allowed to interact, a remote agent that starts programs there): a window or
// a prompt there waits for ever. Where the flags cannot be read, it counts as visible.
bool SomebodyCanSeeThisSession();

// The rule of SomebodyCanSeeThisSession over what it reads. On XP session 0 is the
// console, where a person sits.
inline bool SomebodyCanSee(bool stationVisible, DWORD sessionId, WindowsVersion version) {
    // From Vista on session 0 is the services' alone: no person logs on to it.
    if (sessionId == 0 && !IsWindowsXpOrOlder(version)) return false;
    return stationVisible;
}

// The text (UTF-8) as one line on the standard error handle, when the caller gave one;
// nothing is written or created otherwise.
void WriteStandardErrorLine(std::string_view text);

// Waits, serving the window's queue, until this thread owns the machine-wide mutex of
// that name (in the global namespace, which every session sees), at most timeoutMs.
// The mutex is made so that every account may wait for it and take it (kLockSecurity);
// one left by a process that was killed is taken over. A name that exists but cannot be
// opened (an object of another kind, or a mutex whose security shuts this account out)
// counts as held, and is looked at again in a moment. Letting go of the mutex member
// lets go of the mutex. Held past the time by a mutex with other security than
// kLockSecurity, or by a name that cannot be opened, it was another program's.
struct MachineLock {
    UniqueHeldMutex mutex;  // empty after the time-out
    // After the time-out: the name was held by something this process could not open,
    // which no installer makes, rather than by another installer's lock.
    bool heldByAnotherProgram = false;
};
MachineLock TakeMachineLock(std::string_view name, DWORD timeoutMs, MessageFilter* keyboard = nullptr);

// Every account may wait for the lock, take it and read its security (which tells an
// installer's lock from another program's mutex of its name); only the system and
// administrators may do more with it (change its security, say).
inline constexpr wchar_t kLockSecurity[] = L"D:(A;;0x120001;;;WD)(A;;GA;;;SY)(A;;GA;;;BA)";

}  // namespace kolvara::system
