#pragma once
// The lock's part of the environment: the machine's one installer lock.

#include "engine/install_lock.h"
#include "engine/waiting.h"

namespace kolvara {

class InstallerLock final : public InstallLock {
public:
    // waiting: how the lock is waited for; the window's close ends that wait.
    explicit InstallerLock(Waiting& waiting) : waiting_(waiting) {}

    LockAcquisition AcquireInstallLock(std::int32_t milliseconds, LockNames names) override;

private:
    Waiting& waiting_;
};

}  // namespace kolvara
