#pragma once
// The lock's part of the environment: the machine's one installer lock.

#include "engine/install_lock.h"
#include "ui/main_window.h"

namespace kolvara {

class InstallerLock final : public InstallLock {
public:
    // form: served while the lock is waited for; closed by its user, it ends the wait.
    explicit InstallerLock(ui::MainWindow& form) : form_(form) {}

    LockAcquisition AcquireInstallLock(std::int32_t milliseconds, LockNames names) override;

private:
    ui::MainWindow& form_;
};

}  // namespace kolvara
