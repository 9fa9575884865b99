#include "installer_lock.h"

#include <utility>

#include "system/session.h"

namespace kolvara {
namespace {

class HeldMachineLock final : public HeldLock {
public:
    explicit HeldMachineLock(UniqueHeldMutex mutex) : mutex_(std::move(mutex)) {}

private:
    UniqueHeldMutex mutex_;
};

}  // namespace

LockAcquisition InstallerLock::AcquireInstallLock(std::int32_t ms) {
    system::MachineLock lock =
        system::TakeMachineLock(InstallLayout::InstallLockName, static_cast<DWORD>(ms), form_.Keyboard());
    if (!lock.mutex) return {lock.heldByAnotherProgram ? LockOutcome::AnotherProgram : LockOutcome::AnotherRun, {}};
    return {LockOutcome::Taken, std::make_unique<HeldMachineLock>(std::move(lock.mutex))};
}

}  // namespace kolvara
