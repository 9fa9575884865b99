#pragma once
// The waiting role: each wait, in the one call log where the other parts' calls are.

#include <functional>
#include <string>

#include "call_log.h"
#include "engine/waiting.h"

namespace kolvara::testing {

class RecordedWaiting final : public Waiting {
public:
    explicit RecordedWaiting(CallLog& log) : log_(log) {}

    // Runs inside the n-th WaitWithMessages (1-based), as a window handler would.
    int hookWait = 0;
    std::function<void()> duringWait;

    // What the recorded parts wait for, by name: an object is its name's text.
    static WaitableObject Named(const char* name) { return const_cast<char*>(name); }

    void ProcessPendingMessages() override { log_.Record("ProcessPendingMessages"); }
    void WaitWithMessages(std::int32_t ms) override {
        log_.Record("WaitWithMessages(" + std::to_string(ms) + ")");
        if (++waits_ == hookWait && duringWait) duringWait();
    }
    WaitEnd WaitForObject(WaitableObject object, std::int32_t ms, OnClose onClose) override {
        log_.Record("WaitForObject(" + std::string(static_cast<const char*>(object)) + ", " +
                    (ms == kNoTimeLimit ? std::string("no limit") : std::to_string(ms)) +
                    (onClose == OnClose::Ends ? ", ends with the window)" : ")"));
        return WaitEnd::Signalled;
    }
    void PauseForHeldFile(std::uint32_t ms) override { log_.Record("PauseForHeldFile(" + std::to_string(ms) + ")"); }

private:
    CallLog& log_;
    int waits_ = 0;
};

}  // namespace kolvara::testing
