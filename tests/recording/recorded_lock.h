#pragma once
// The lock's part: what the wait comes to, and a token that records being let go.

#include <memory>

#include "call_log.h"
#include "engine/install_lock.h"

namespace kolvara::testing {

class RecordedLock final : public InstallLock {
public:
    explicit RecordedLock(CallLog& log) : log_(log) {}

    LockOutcome outcome = LockOutcome::Taken;  // what the wait for the installer lock comes to

    // Each token records when it is let go, wherever that happens.
    LockAcquisition AcquireInstallLock(std::int32_t ms, LockNames names) override {
        const char* asked = names == LockNames::Both            ? "both"
                            : names == LockNames::InstallerOnly ? "installer"
                                                                : "changes";
        log_.Record("AcquireInstallLock(" + std::to_string(ms) + ", " + asked + ")");
        if (outcome != LockOutcome::Taken) return {outcome, {}, {}};
        LockAcquisition taken;
        if (names != LockNames::ChangesOnly) taken.installer = std::make_unique<Token>(log_, "ReleaseInstallLock");
        if (names != LockNames::InstallerOnly) taken.changes = std::make_unique<Token>(log_, "ReleaseChangeLock");
        return taken;
    }

private:
    class Token final : public HeldLock {
    public:
        Token(CallLog& log, const char* release) : log_(log), release_(release) {}
        ~Token() override { log_.Record(release_); }

    private:
        CallLog& log_;
        const char* release_;
    };
    CallLog& log_;
};

}  // namespace kolvara::testing
