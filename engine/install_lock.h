#pragma once
// The machine's one installer lock, under its two names.

#include <cstdint>
#include <memory>

namespace kolvara {

// What a wait for the machine's installer lock came to.
enum class LockOutcome {
    Taken,
    AnotherRun,      // held all the while by what may be another installer
    AnotherProgram,  // its name is held by something no installer makes or takes over
    WindowClosed,    // the window's user closed it while its click waited
};

// Which names of the lock a run takes. Every version of the installer takes the
// installer lock before it stops anything; this one also takes the change lock, which
// whoever changes the machine holds. The copy for all users takes the change lock alone,
// while its first process holds the installer lock for it: a copy whose first process
// ends still changes the machine under the change lock, and the next run, which takes
// the installer lock over, waits for the change lock until the copy is done.
enum class LockNames {
    Both,           // a run on its own
    InstallerOnly,  // the first process of a copy for all users
    ChangesOnly,    // that copy
};

// A lock this process holds: destroying the token lets it go. Move-only, so one owner
// at a time decides when, and every way out of that owner lets it go.
class HeldLock {
public:
    virtual ~HeldLock() = default;
};
using LockToken = std::unique_ptr<HeldLock>;

struct LockAcquisition {
    LockOutcome outcome = LockOutcome::Taken;
    // Held only when Taken, each where asked for.
    LockToken installer;
    LockToken changes;
};

class InstallLock {
public:
    // Until this process holds those names of the lock, serving the window, at most that
    // long for all of them together; the installer lock first. Nothing is held unless
    // all were taken.
    virtual LockAcquisition AcquireInstallLock(std::int32_t milliseconds, LockNames names) = 0;

protected:
    ~InstallLock() = default;
};

}  // namespace kolvara
