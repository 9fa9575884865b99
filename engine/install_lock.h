#pragma once
// The machine's one installer lock.

#include <cstdint>
#include <memory>

namespace kolvara {

// What a wait for the machine's installer lock came to.
enum class LockOutcome {
    Taken,
    AnotherRun,      // another installer held it all the while
    AnotherProgram,  // its name is held by something no installer makes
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
    LockToken token;  // held only when Taken
};

class InstallLock {
public:
    // Until this process holds the machine's one installer lock, serving the window,
    // at most that long. The token lets it go.
    virtual LockAcquisition AcquireInstallLock(std::int32_t milliseconds) = 0;

protected:
    ~InstallLock() = default;
};

}  // namespace kolvara
