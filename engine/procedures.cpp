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

void WriteProgramFiles(InstallEnvironment& env) {
    for (const PayloadEntry& payload : InstallLayout::Payloads)
        env.ExtractPayload(payload.resourceName, payload.targetFile);
}

void CreateShortcuts(InstallEnvironment& env) {
    for (const ShortcutEntry& shortcut : InstallLayout::Shortcuts)
        env.CreateDesktopShortcut(shortcut);
}

}  // namespace

void RemoveInstallFolder(InstallEnvironment& env) {
    if (!env.FolderExists(InstallLayout::ProductFolder)) return;
    env.DeleteFolderTree(InstallLayout::ProductFolder);  // whatever is left is written over
    env.WaitWithMessages(InstallLayout::WaitAfterFolderRemoval);
}

void RemoveUserSettings(InstallEnvironment& env) {
    env.DeleteUserSettings();
    env.WaitWithMessages(InstallLayout::WaitAfterSettingsRemoval);
}

void OpenPageAndProduct(InstallEnvironment& env) {
    env.OpenWebPage(InstallLayout::HomePage);
    env.LaunchProduct();
}

void InstallProduct(InstallEnvironment& env, InstallEnd end) {
    env.DisableButtons();
    env.SetBusy(true);
    StopRunningPrograms(env);
    env.ProcessPendingMessages();
    RemoveInstallFolder(env);
    env.ProcessPendingMessages();
    RemoveUserSettings(env);
    for (std::string_view folder : InstallLayout::Folders)
        env.CreateFolder(folder);  // an existing folder is no error
    WriteProgramFiles(env);
    env.SetBusy(false);
    CreateShortcuts(env);
    // Read now, not at the start: the user may change the scope while a wait serves the window.
    env.RegisterAutostart(env.SelectedScope());
    if (end == InstallEnd::OpenPageAndProduct) OpenPageAndProduct(env);
    env.CloseMainWindow();
}

void UpdateProduct(InstallEnvironment& env) {
    env.DisableButtons();
    env.SetBusy(true);
    StopRunningPrograms(env);
    WriteProgramFiles(env);
    env.SetBusy(false);
    CreateShortcuts(env);
    OpenPageAndProduct(env);
    env.CloseMainWindow();
}

}  // namespace kolvara
