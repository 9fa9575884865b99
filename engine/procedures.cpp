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

// Before anything is written: what a killed run left costs this one no room, and a
// name it left without its file gets it back.
void RecoverEndedRuns(InstallEnvironment& env) { env.RecoverEndedRuns(InstallLayout::Payloads); }

// All of them or none: never a product of two versions.
void WriteProgramFiles(InstallEnvironment& env) { env.ExtractPayloads(InstallLayout::Payloads); }

// The autostart value of the scope is written, and on the disk, before the per-user one
// of an earlier install goes, so that no moment, nor a power cut, finds the product
// without one (the machine's and the user's values live in two hives, each written to
// the disk on its own time). Scope CurrentUser writes over that value in one step
// instead of deleting it first.
void RegisterAutostart(InstallEnvironment& env, InstallScope scope) {
    env.RegisterAutostart(scope);
    env.FlushAutostart(scope);
    if (scope != InstallScope::AllUsers) return;
    env.DeleteUserAutostart();
    env.FlushAutostart(InstallScope::CurrentUser);
}

void CreateShortcuts(InstallEnvironment& env) {
    for (const ShortcutEntry& shortcut : InstallLayout::Shortcuts) env.CreateDesktopShortcut(shortcut);
}

// Once the new program files are in place: deletes everything else the product folder
// held before, where it existed, then waits.
void RemoveInstallFolder(InstallEnvironment& env, bool existed) {
    if (!existed) return;
    env.DeleteFolderTree(InstallLayout::ProductFolder, InstallLayout::Payloads);  // what stays is no harm
    env.WaitWithMessages(InstallLayout::WaitAfterFolderRemoval);
}

// Clears the per-user settings of an earlier install, then waits, in every case.
void RemoveUserSettings(InstallEnvironment& env) {
    env.DeleteUserSettings();
    env.WaitWithMessages(InstallLayout::WaitAfterSettingsRemoval);
}

}  // namespace

LockToken TakeInstallLock(InstallEnvironment& env) {
    LockAcquisition lock = env.AcquireInstallLock(InstallLayout::InstallLockWait);
    switch (lock.outcome) {
        case LockOutcome::Taken:
            return std::move(lock.token);
        case LockOutcome::AnotherRun:
            throw AnotherInstallationRunning();
        case LockOutcome::AnotherProgram:
            break;
    }
    throw InstallLockHeldByAnotherProgram();
}

std::string ElevationRefusal(std::string_view whyNot, std::string_view lineBreak, std::string_view refused) {
    std::string text(refused);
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

ElevatedCopy InstallThroughElevatedCopy(InstallEnvironment& env) {
    LockToken lock = TakeInstallLock(env);
    std::string parameters = std::string(InstallLayout::SwitchAllUsers) + " " + env.CopyMarker();
    ElevatedCopy copy = env.RunElevated(env.MainWindowHandle(), env.OwnProgramPath(), parameters);
    if (copy.exitCode == 0) OpenPageAndProduct(env);
    return copy;
}

void InstallProduct(InstallEnvironment& env, InstallRun run) {
    env.DisableButtons();
    env.SetBusy(true);
    LockToken lock = run == InstallRun::OnItsOwn ? TakeInstallLock(env) : nullptr;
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
    if (run == InstallRun::OnItsOwn) OpenPageAndProduct(env);
    lock.reset();
    env.CloseMainWindow();
}

void UpdateProduct(InstallEnvironment& env) {
    env.DisableButtons();
    env.SetBusy(true);
    LockToken lock = TakeInstallLock(env);
    StopRunningPrograms(env);
    RecoverEndedRuns(env);
    WriteProgramFiles(env);
    env.SetBusy(false);
    CreateShortcuts(env);
    OpenPageAndProduct(env);
    lock.reset();
    env.CloseMainWindow();
}

}  // namespace kolvara
