#pragma once
// The process's part: its rights, its version and path, and the copy it starts.

#include "call_log.h"
#include "engine/this_process.h"
#include "recorded_waiting.h"
#include "recorded_window.h"

namespace kolvara::testing {

class RecordedProcess final : public ThisProcess {
public:
    RecordedProcess(CallLog& log, Waiting& waiting) : log_(log), waiting_(waiting) {}

    bool elevated = false;
    std::string unreadableToken;  // the system's words where the token cannot be read
    OsVersion version{6, 1};
    std::string ownPath = "C:\\Descargas\\Kolvara Setup.exe";
    std::optional<int> copyExit = 0;  // what the copy started for elevation ends with; none: it never starts
    std::string copyWhyNot;           // the system's words when it never starts
    bool localSystem = false;         // the process runs as the system account
    bool copyOfFirstProcess = false;  // a live first process vouches for this copy

    Elevation IsProcessElevated() override {
        log_.Record("IsProcessElevated");
        return {elevated, unreadableToken};
    }
    ElevatedCopy RunElevated(WindowHandle owner, std::string_view path, std::string_view params) override {
        log_.Record(std::string("RunElevated(") + (owner == RecordedWindow::kForm1 ? "Form1" : "?") + ", " +
                    std::string(path) + ", " + std::string(params) + ")");
        // A copy that starts is waited for, as long as its consent prompt and its own
        // error prompt take: the window's close does not end that wait.
        if (copyExit) waiting_.WaitForObject(RecordedWaiting::Named("the copy"), kNoTimeLimit, OnClose::GoesOn);
        return {copyExit, copyExit ? std::string() : copyWhyNot};
    }
    std::string CopyMarker() override {
        log_.Record("CopyMarker");
        return "--copia-elevada=" + std::string(32, '7');
    }
    bool IsCopyOfFirstProcess() override { return copyOfFirstProcess; }
    bool RunsAsLocalSystem() override { return localSystem; }
    OsVersion SystemVersion() override { return version; }
    std::string OwnProgramPath() override { return ownPath; }

private:
    CallLog& log_;
    Waiting& waiting_;
};

}  // namespace kolvara::testing
