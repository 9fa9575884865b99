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

    // The token records when it is let go, wherever that happens.
    LockAcquisition AcquireInstallLock(std::int32_t ms) override {
        log_.Record("AcquireInstallLock(" + std::to_string(ms) + ")");
        if (outcome != LockOutcome::Taken) return {outcome, {}};
        return {outcome, std::make_unique<Token>(log_)};
    }

private:
    class Token final : public HeldLock {
    public:
        explicit Token(CallLog& log) : log_(log) {}
        ~Token() override { log_.Record("ReleaseInstallLock"); }

    private:
        CallLog& log_;
    };
    CallLog& log_;
};

}  // namespace kolvara::testing
