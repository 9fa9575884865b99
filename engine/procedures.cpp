#include "procedures.h"

namespace kolvara {
namespace {

// A name that is running costs one kill and one wait; one that is not costs nothing.
// Whether the processes really ended is not checked again.
void StopRunningPrograms(const InstallEnvironment& env) {
    for (std::string_view imageName : InstallLayout::StopList) {
        if (!env.programs.IsProcessRunning(imageName)) continue;
        env.waiting.ProcessPendingMessages();
        env.programs.KillProcessesByName(imageName);
        env.waiting.WaitWithMessages(InstallLayout::WaitAfterStop);
    }
}

// Before anything is written: what a killed run left costs this one no room, and a
// name it left without its file gets it back.
KeptOldFiles RecoverEndedRuns(const InstallEnvironment& env) {
    return env.files.RecoverEndedRuns(InstallLayout::Payloads);
}

// All of them or none: never a product of two versions. What ended runs kept goes once
// the change is done.
void WriteProgramFiles(const InstallEnvironment& env, const KeptOldFiles& keptByEndedRuns) {
    env.files.ExtractPayloads(InstallLayout::Payloads, keptByEndedRuns);
}

// One Run value starts the product at each logon, whatever installs came before. The
// value of the scope is written, and on the disk, before the other scope's goes, so that
// no moment, nor a power cut, finds the product without one (the machine's and the
// user's values live in two hives, each written to the disk on its own time); a run
// killed in between leaves both, which the next run ends. For this account, where the
// machine's value stays because this account may not delete it, that value is kept to:
// the user's would start the product a second time.
void RegisterAutostart(const InstallEnvironment& env, InstallScope scope) {
    if (scope == InstallScope::AllUsers) {
        env.shell.RegisterAutostart(scope);
        env.shell.FlushAutostart(scope);
        env.shell.DeleteUserAutostart();
        env.shell.FlushAutostart(InstallScope::CurrentUser);
        return;
    }
    bool machine = env.shell.HasAutostart(InstallScope::AllUsers);
    if (machine && !env.shell.MayDeleteMachineAutostart()) {
        env.reporting.WriteStandardError(InstallLayout::MachineAutostartKeptLine);
        env.shell.DeleteUserAutostart();
        env.shell.FlushAutostart(InstallScope::CurrentUser);
        return;
    }
    env.shell.RegisterAutostart(scope);  // writes over the user's old value in one step
    env.shell.FlushAutostart(scope);
    if (!machine) return;
    env.shell.DeleteMachineAutostart();
    env.shell.FlushAutostart(InstallScope::AllUsers);
}

// An update leaves the scope as it is, but ends what a killed install left: both values,
// of which the machine's already starts the product for this user too.
void KeepOneAutostart(const InstallEnvironment& env) {
    if (!env.shell.HasAutostart(InstallScope::AllUsers) || !env.shell.HasAutostart(InstallScope::CurrentUser)) return;
    env.shell.DeleteUserAutostart();
    env.shell.FlushAutostart(InstallScope::CurrentUser);
}

// A shortcut not made fails no run, and is said.
void CreateShortcuts(const InstallEnvironment& env) {
    for (const ShortcutEntry& shortcut : InstallLayout::Shortcuts)
        if (std::string notMade = env.shell.CreateDesktopShortcut(shortcut); !notMade.empty())
            env.reporting.WriteStandardError(notMade);
}

// Once the new program files are in place: deletes everything else the product folder
// held before, where it existed, then waits.
void RemoveInstallFolder(const InstallEnvironment& env, bool existed) {
    if (!existed) return;
    env.files.DeleteFolderTree(InstallLayout::ProductFolder, InstallLayout::Payloads);  // what stays is no harm
    env.waiting.WaitWithMessages(InstallLayout::WaitAfterFolderRemoval);
}

// Clears the per-user settings of an earlier install, then waits, in every case.
void RemoveUserSettings(const InstallEnvironment& env) {
    env.shell.DeleteUserSettings();
    env.waiting.WaitWithMessages(InstallLayout::WaitAfterSettingsRemoval);
}

void Acquire(const InstallEnvironment& env, RunLocks& locks, LockNames names) {
    LockAcquisition lock = env.lock.AcquireInstallLock(InstallLayout::InstallLockWait, names);
    switch (lock.outcome) {
        case LockOutcome::Taken:
            if (lock.installer) locks.installer = std::move(lock.installer);
            if (lock.changes) locks.changes = std::move(lock.changes);
            return;
        case LockOutcome::AnotherRun:
            throw AnotherInstallationRunning();
        case LockOutcome::WindowClosed:
            throw ClosedWhileWaiting();
        case LockOutcome::AnotherProgram:
            break;
    }
    throw InstallLockHeldByAnotherProgram();
}

}  // namespace

void TakeInstallLock(const InstallEnvironment& env, RunLocks& locks) {
    if (locks.changes) return;
    // A copy never waits for the installer lock: its first process holds it, and waits
    // for the copy.
    bool both = locks.run == InstallRun::OnItsOwn && !locks.installer;
    Acquire(env, locks, both ? LockNames::Both : LockNames::ChangesOnly);
}

std::string ElevationRefusal(std::string_view whyNot, std::string_view lineBreak, std::string_view refused) {
    std::string text(refused);
    if (!whyNot.empty()) text.append(lineBreak).append(whyNot);
    return text;
}

void OpenPageAndProduct(const InstallEnvironment& env) {
    // Autostart still starts the product at each user's next logon.
    if (!StartsPageAndProduct(env.reporting.SomebodyCanSee(), env.process.RunsAsLocalSystem())) return;
    env.shell.OpenWebPage(InstallLayout::HomePage);
    env.shell.LaunchProduct();
}

ElevatedCopy InstallThroughElevatedCopy(const InstallEnvironment& env, RunLocks& locks) {
    if (!locks.installer) Acquire(env, locks, LockNames::InstallerOnly);
    locks.changes.reset();  // the copy changes the machine under it
    std::string parameters = std::string(InstallLayout::SwitchAllUsers) + " " + env.process.CopyMarker();
    ElevatedCopy copy =
        env.process.RunElevated(env.window.MainWindowHandle(), env.process.OwnProgramPath(), parameters);
    if (copy.exitCode == 0) OpenPageAndProduct(env);
    return copy;
}

void InstallProduct(const InstallEnvironment& env, RunLocks& locks) {
    env.window.DisableButtons();
    env.window.SetBusy(true);
    TakeInstallLock(env, locks);
    StopRunningPrograms(env);
    KeptOldFiles kept = RecoverEndedRuns(env);
    env.waiting.ProcessPendingMessages();
    bool existed = env.files.FolderExists(InstallLayout::ProductFolder);
    for (std::string_view folder : InstallLayout::Folders)
        env.files.CreateFolder(folder);  // an existing folder is no error
    WriteProgramFiles(env, kept);
    RemoveInstallFolder(env, existed);
    env.waiting.ProcessPendingMessages();
    RemoveUserSettings(env);
    env.window.SetBusy(false);
    CreateShortcuts(env);
    // Read now, not at the start: the user may change the scope while a wait serves the window.
    RegisterAutostart(env, env.window.SelectedScope());
    if (locks.run == InstallRun::OnItsOwn) OpenPageAndProduct(env);
    env.window.CloseMainWindow();
}

void UpdateProduct(const InstallEnvironment& env, RunLocks& locks) {
    env.window.DisableButtons();
    env.window.SetBusy(true);
    TakeInstallLock(env, locks);
    StopRunningPrograms(env);
    WriteProgramFiles(env, RecoverEndedRuns(env));
    env.window.SetBusy(false);
    CreateShortcuts(env);
    KeepOneAutostart(env);
    if (locks.run == InstallRun::OnItsOwn) OpenPageAndProduct(env);
    env.window.CloseMainWindow();
}

bool StartsPageAndProduct(bool somebodyCanSee, bool runsAsLocalSystem) { return somebodyCanSee && !runsAsLocalSystem; }

}  // namespace kolvara
