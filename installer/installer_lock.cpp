#include "installer_lock.h"

#include <utility>

#include "engine/install_layout.h"

#include "system/session.h"
#include "role_waits.h"
#include "system/waiting.h"

namespace kolvara {
namespace {

class HeldMachineLock final : public HeldLock {
public:
    explicit HeldMachineLock(UniqueHeldMutex mutex) : mutex_(std::move(mutex)) {}

private:
    UniqueHeldMutex mutex_;
};

}  // namespace

LockAcquisition InstallerLock::AcquireInstallLock(std::int32_t ms, LockNames names) {
    const std::uint32_t start = system::SystemTickCount();
    LockAcquisition taken;
    auto take = [&](std::string_view name, LockToken& token) {
        std::uint32_t spent = system::SystemTickCount() - start;
        DWORD left = spent >= static_cast<std::uint32_t>(ms) ? 0 : static_cast<DWORD>(ms) - spent;
        RoleObjectWaits waits(waiting_, OnClose::Ends);
        system::MachineLock lock = system::TakeMachineLock(name, left, &waits);
        if (lock.mutex) {
            token = std::make_unique<HeldMachineLock>(std::move(lock.mutex));
            return true;
        }
        taken = {lock.stopped                ? LockOutcome::WindowClosed
                 : lock.heldByAnotherProgram ? LockOutcome::AnotherProgram
                                             : LockOutcome::AnotherRun,
                 {},
                 {}};
        return false;
    };
    if (names != LockNames::ChangesOnly && !take(InstallLayout::InstallLockName, taken.installer)) return taken;
    if (names != LockNames::InstallerOnly && !take(InstallLayout::ChangeLockName, taken.changes)) return taken;
    return taken;
}

}  // namespace kolvara
