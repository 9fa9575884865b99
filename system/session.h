#pragma once
// What the process's place on the machine offers: whether anybody can see it, and
// the standard error handle its caller may have given it.

#include <string_view>

#include "win_handles.h"
#include "windows_version.h"

namespace kolvara::system {

class ObjectWaits;

// False in a window station that nobody sees (services, and the deployment tools that
// run as one), and from Vista on in session 0 whatever its station's flags say (a
// service allowed to interact, a remote agent that starts programs there): a window or
// a prompt there waits for ever. Where the flags cannot be read, it counts as visible.
bool SomebodyCanSeeThisSession();

// The rule of SomebodyCanSeeThisSession over what it reads. On XP session 0 is the
// console, where a person sits.
bool SomebodyCanSee(bool stationVisible, DWORD sessionId, WindowsVersion version);

// The text (UTF-8) as one line on the standard error handle, when the caller gave one;
// nothing is written or created otherwise.
void WriteStandardErrorLine(std::string_view text);

// Waits, serving the window's queue, until this thread owns the machine-wide mutex of
// that name (in the global namespace, which every session sees), at most timeoutMs, or
// until the stop flag is set (the window closed by its user). The mutex is made so that
// every account may wait for it and take it (kLockSecurity); one left by a process that
// ended while holding it is taken over. A name that exists but cannot be opened (an
// object of another kind, or a mutex whose security shuts this account out) counts as
// held, and is looked at again in a moment. Letting go of the mutex member lets go of
// the mutex.
struct MachineLock {
    UniqueHeldMutex mutex;  // empty after the time-out or the stop
    // After the time-out: the name is shown to be no installer's lock, which another
    // installer could have made or taken over (IsNoInstallersLock).
    bool heldByAnotherProgram = false;
    bool stopped = false;  // the waits were stopped (the window closed by its user)
};
// waits: how it waits, between its looks too (nullptr: as ServedWaits without a window).
MachineLock TakeMachineLock(std::string_view name, DWORD timeoutMs, ObjectWaits* waits = nullptr);

// Whether another thread or process holds the mutex of that name right now. One that is
// free (or left abandoned) is held by nobody, and this look lets it go again.
bool MachineLockIsHeldElsewhere(std::string_view name);

// The rule for a name held past the time, from how it refused to open (openError:
// ERROR_SUCCESS when it opened as a mutex one may wait for) and, for a mutex that shuts
// this account out, whether its readable DACL lets nobody wait (nobodyMayWait). Only
// these are shown to be no installer's: an object of another kind, and a mutex nobody
// may wait for, which no installer makes and none can take over. Every other mutex is
// one that some installer could hold, whatever its security reads (Windows stores
// generic rights mapped, earlier versions wrote other rights, a mutex taken over keeps
// its maker's): another installation, worth trying again.
bool IsNoInstallersLock(DWORD openError, bool nobodyMayWait);

// Whether the ACEs let nobody wait: no ACE that allows may carry a right that waits
// (synchronize, or a generic or maximum right that maps to it). An ACE of a kind this
// rule does not know counts as one that may. No DACL at all lets everyone.
bool DaclLetsNobodyWait(const ACL* dacl);

// Every account may wait for the lock, take it and read its security; only the system
// and administrators may do more with it (change its security, say). No waiter compares
// it with what it reads back: Windows stores the generic rights mapped.
inline constexpr wchar_t kLockSecurity[] = L"D:(A;;0x120001;;;WD)(A;;GA;;;SY)(A;;GA;;;BA)";

}  // namespace kolvara::system
