#pragma once
// The running programs' part: the image names that run.

#include <set>
#include <string>

#include "call_log.h"
#include "engine/running_programs.h"

namespace kolvara::testing {

class RecordedPrograms final : public RunningPrograms {
public:
    explicit RecordedPrograms(CallLog& log) : log_(log) {}

    std::set<std::string, std::less<>> running;  // image names that are running

    bool IsProcessRunning(std::string_view name) override {
        log_.Record("IsProcessRunning(" + std::string(name) + ")");
        return running.contains(name);
    }
    void KillProcessesByName(std::string_view name) override {
        log_.Record("KillProcessesByName(" + std::string(name) + ")");
    }

private:
    CallLog& log_;
};

}  // namespace kolvara::testing
