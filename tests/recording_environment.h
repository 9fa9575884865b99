#pragma once
// An InstallEnvironment that records every call as one line of text and plays a
// machine described by its public fields.

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/install_environment.h"
#include "payloads/payload_errors.h"

namespace kolvara::testing {

class RecordingEnvironment : public InstallEnvironment {
public:
    // The machine.
    std::set<std::string, std::less<>> running;  // image names that are running
    bool productFolderExists = false;
    bool elevated = false;
    OsVersion version{6, 1};
    std::string ownPath = "C:\\Descargas\\Kolvara Setup.exe";
    std::string failingPayload;   // ExtractPayloads raises, naming this payload's target
    bool autostartFails = false;  // RegisterAutostart raises
    PromptChoice promptAnswer = PromptChoice::Ok;
    std::optional<int> copyExit = 0;        // what the copy started for elevation ends with; none: it never starts
    std::string copyWhyNot;                 // the system's words when it never starts
    bool somebodyCanSee = true;             // a person can see the windows
    bool localSystem = false;               // the process runs as the system account
    LockOutcome lock = LockOutcome::Taken;  // what the wait for the installer lock comes to
    bool copyOfFirstProcess = false;        // a live first process vouches for this copy
    std::string unreadableToken;            // the system's words where the token cannot be read
    // Runs inside the n-th WaitWithMessages (1-based), as a window handler would.
    int hookWait = 0;
    std::function<void()> duringWait;

    // What happened.
    std::vector<std::string> calls;
    InstallScope scope = InstallScope::AllUsers;  // the window checks "all users" first

    void DisableButtons() override { Record("DisableButtons"); }
    void EnableButtons() override { Record("EnableButtons"); }
    void SetBusy(bool on) override { Record(on ? "SetBusy(on)" : "SetBusy(off)"); }
    void CloseMainWindow() override { Record("CloseMainWindow"); }
    void ProcessPendingMessages() override { Record("ProcessPendingMessages"); }
    void WaitWithMessages(std::int32_t ms) override {
        Record("WaitWithMessages(" + std::to_string(ms) + ")");
        if (++waits_ == hookWait && duringWait) duringWait();
    }
    bool IsProcessRunning(std::string_view name) override {
        Record("IsProcessRunning(" + std::string(name) + ")");
        return running.contains(name);
    }
    void KillProcessesByName(std::string_view name) override {
        Record("KillProcessesByName(" + std::string(name) + ")");
    }
    bool FolderExists(std::string_view path) override {
        Record("FolderExists(" + std::string(path) + ")");
        return productFolderExists && path == InstallLayout::ProductFolder;
    }
    bool CreateFolder(std::string_view path) override {
        Record("CreateFolder(" + std::string(path) + ")");
        return true;
    }
    bool DeleteFolderTree(std::string_view path, std::span<const PayloadEntry> keep) override {
        Record("DeleteFolderTree(" + std::string(path) + " but" + Rows(keep) + ")");
        return true;
    }
    void ExtractPayloads(std::span<const PayloadEntry> payloads) override {
        std::string line = "ExtractPayloads(";
        for (const PayloadEntry& p : payloads)
            line +=
                std::string(p.resourceName) + " " + std::string(p.targetFile) + (&p == &payloads.back() ? ")" : ", ");
        Record(line);
        for (const PayloadEntry& p : payloads)
            if (p.resourceName == failingPayload)
                throw FileCreateError("Unable to create file \"" + std::string(p.targetFile) + "\": Access denied.");
    }
    void RecoverEndedRuns(std::span<const PayloadEntry> payloads) override {
        Record("RecoverEndedRuns(" + Rows(payloads).substr(1) + ")");
    }
    void DeleteUserSettings() override { Record("DeleteUserSettings"); }
    void DeleteUserAutostart() override { Record("DeleteUserAutostart"); }
    void CreateDesktopShortcut(const ShortcutEntry& s) override {
        Record("CreateDesktopShortcut(" + std::string(s.linkName) + ")");
    }
    void RegisterAutostart(InstallScope s) override {
        Record(s == InstallScope::AllUsers ? "RegisterAutostart(AllUsers)" : "RegisterAutostart(CurrentUser)");
        if (autostartFails) throw RegistryWriteError("Failed to set data for value \"kolvara\"");
    }
    void FlushAutostart(InstallScope s) override {
        Record(s == InstallScope::AllUsers ? "FlushAutostart(AllUsers)" : "FlushAutostart(CurrentUser)");
    }
    bool OpenWebPage(std::string_view address) override {
        Record("OpenWebPage(" + std::string(address) + ")");
        return true;
    }
    void LaunchProduct() override { Record("LaunchProduct"); }
    Elevation IsProcessElevated() override {
        Record("IsProcessElevated");
        return {elevated, unreadableToken};
    }
    ElevatedCopy RunElevated(WindowHandle owner, std::string_view path, std::string_view params) override {
        Record(std::string("RunElevated(") + (owner == kForm1 ? "Form1" : "?") + ", " + std::string(path) + ", " +
               std::string(params) + ")");
        return {copyExit, copyExit ? std::string() : copyWhyNot};
    }
    std::string CopyMarker() override {
        Record("CopyMarker");
        return "--copia-elevada=" + std::string(32, '7');
    }
    bool IsCopyOfFirstProcess() override { return copyOfFirstProcess; }
    InstallScope SelectedScope() override { return scope; }
    void SelectScope(InstallScope s) override {
        scope = s;
        Record(s == InstallScope::AllUsers ? "SelectScope(AllUsers)" : "SelectScope(CurrentUser)");
    }
    void HideProgressBar() override { Record("HideProgressBar"); }
    void SetScopeLabel(std::string_view text) override { Record("SetScopeLabel(" + std::string(text) + ")"); }
    void ShowButtonPage(ButtonPage page) override {
        Record(page == ButtonPage::Install ? "ShowButtonPage(Install)" : "ShowButtonPage(Update)");
    }
    WindowHandle MainWindowHandle() override { return kForm1; }
    bool SomebodyCanSee() override { return somebodyCanSee; }
    bool RunsAsLocalSystem() override { return localSystem; }
    // The token records when it is let go, wherever that happens.
    LockAcquisition AcquireInstallLock(std::int32_t ms) override {
        Record("AcquireInstallLock(" + std::to_string(ms) + ")");
        if (lock != LockOutcome::Taken) return {lock, {}};
        return {lock, std::make_unique<RecordedLock>(*this)};
    }
    void WriteStandardError(std::string_view text) override { Record("StandardError(" + std::string(text) + ")"); }
    OsVersion SystemVersion() override { return version; }
    std::string OwnProgramPath() override { return ownPath; }
    void ShowMessage(std::string_view text) override { Record("ShowMessage(" + std::string(text) + ")"); }
    PromptChoice ShowErrorPrompt(std::string_view text) override {
        Record("ShowErrorPrompt(" + std::string(text) + ")");
        return promptAnswer;
    }

    static inline const WindowHandle kForm1 = reinterpret_cast<WindowHandle>(0x1234);

private:
    class RecordedLock final : public HeldLock {
    public:
        explicit RecordedLock(RecordingEnvironment& env) : env_(env) {}
        ~RecordedLock() override { env_.Record("ReleaseInstallLock"); }

    private:
        RecordingEnvironment& env_;
    };
    void Record(std::string line) { calls.push_back(std::move(line)); }
    // The rows' target files, each behind a space.
    static std::string Rows(std::span<const PayloadEntry> rows) {
        std::string text;
        for (const PayloadEntry& row : rows) text += " " + std::string(row.targetFile);
        return text;
    }
    int waits_ = 0;
};

}  // namespace kolvara::testing
