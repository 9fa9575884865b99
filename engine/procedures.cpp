#include "procedures.h"

namespace kolvara {
namespace {

// A name that is running costs one kill and one wait; one that is not costs nothing.
// Whether the processes really ended is not checked again.
void StopRunningPrograms(InstallEnvironment& env) {
    for (std::string_view imageName : InstallLayout::StopList) {
        if (!env.IsProcessRunning(imageName)) continue;
        env.ProcessPendingMessages();
        env.KillProcessesByName(imageName);
        env.WaitWithMessages(InstallLayout::WaitAfterStop);
    }
}

// Held from the stop phase until the last change to the machine, and let go on every
// way out, before an error reaches its prompt and before the page and the product
// start (a shell dialog they open must not hold other installations off). Taken in the
// busy state: a run that finds the lock held waits there, then runs its procedure from
// the start.
class InstallLock {
public:
    explicit InstallLock(InstallEnvironment& env) : env_(env) {
        switch (env.AcquireInstallLock(InstallLayout::InstallLockWait)) {
            case LockOutcome::Taken:
                return;
            case LockOutcome::AnotherRun:
                throw AnotherInstallationRunning();
            case LockOutcome::AnotherProgram:
                throw InstallLockHeldByAnotherProgram();
        }
    }
    ~InstallLock() { Release(); }
    void Release() {
        if (held_) env_.ReleaseInstallLock();
        held_ = false;
    }
    InstallLock(const InstallLock&) = delete;
    InstallLock& operator=(const InstallLock&) = delete;

private:
    InstallEnvironment& env_;
    bool held_ = true;
};

// Before anything is written: what a killed run left costs this one no room, and a
// name it left without its file gets it back.
void RecoverEndedRuns(InstallEnvironment& env) { env.RecoverEndedRuns(InstallLayout::Payloads); }

// All of them or none: never a product of two versions.
void WriteProgramFiles(InstallEnvironment& env) { env.ExtractPayloads(InstallLayout::Payloads); }

// The autostart value of the scope is written before the per-user one of an earlier
// install goes, so that no moment finds the product without one. Scope CurrentUser
// writes over that value in one step instead of deleting it first.
void RegisterAutostart(InstallEnvironment& env, InstallScope scope) {
    env.RegisterAutostart(scope);
    if (scope == InstallScope::AllUsers) env.DeleteUserAutostart();
}

void CreateShortcuts(InstallEnvironment& env) {
    for (const ShortcutEntry& shortcut : InstallLayout::Shortcuts) env.CreateDesktopShortcut(shortcut);
}

}  // namespace

void RemoveInstallFolder(InstallEnvironment& env, bool existed) {
    if (!existed) return;
    env.DeleteFolderTree(InstallLayout::ProductFolder, InstallLayout::Payloads);  // what stays is no harm
    env.WaitWithMessages(InstallLayout::WaitAfterFolderRemoval);
}

void RemoveUserSettings(InstallEnvironment& env) {
    env.DeleteUserSettings();
    env.WaitWithMessages(InstallLayout::WaitAfterSettingsRemoval);
}

std::string ElevationRefusal(std::string_view whyNot, std::string_view lineBreak) {
    std::string text(InstallLayout::ElevationRefused);
    if (!whyNot.empty()) text.append(lineBreak).append(whyNot);
    return text;
}

bool StartsPageAndProduct(bool somebodyCanSee, bool runsAsLocalSystem) { return somebodyCanSee && !runsAsLocalSystem; }

void OpenPageAndProduct(InstallEnvironment& env) {
    // Autostart still starts the product at each user's next logon.
    if (!StartsPageAndProduct(env.SomebodyCanSee(), env.RunsAsLocalSystem())) return;
    env.OpenWebPage(InstallLayout::HomePage);
    env.LaunchProduct();
}

void InstallProduct(InstallEnvironment& env, InstallEnd end) {
    env.DisableButtons();
    env.SetBusy(true);
    InstallLock lock(env);
    StopRunningPrograms(env);
    RecoverEndedRuns(env);
    env.ProcessPendingMessages();
    bool existed = env.FolderExists(InstallLayout::ProductFolder);
    for (std::string_view folder : InstallLayout::Folders) env.CreateFolder(folder);  // an existing folder is no error
    WriteProgramFiles(env);
    RemoveInstallFolder(env, existed);
    env.ProcessPendingMessages();
    RemoveUserSettings(env);
    env.SetBusy(false);
    CreateShortcuts(env);
    // Read now, not at the start: the user may change the scope while a wait serves the window.
    RegisterAutostart(env, env.SelectedScope());
    lock.Release();
    if (end == InstallEnd::OpenPageAndProduct) OpenPageAndProduct(env);
    env.CloseMainWindow();
}

void UpdateProduct(InstallEnvironment& env) {
    env.DisableButtons();
    env.SetBusy(true);
    InstallLock lock(env);
    StopRunningPrograms(env);
    RecoverEndedRuns(env);
    WriteProgramFiles(env);
    env.SetBusy(false);
    CreateShortcuts(env);
    lock.Release();
    OpenPageAndProduct(env);
    env.CloseMainWindow();
}

}  // namespace kolvara
