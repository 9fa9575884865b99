#include "desktop_shell.h"

#include "system/shell_integration.h"
#include "role_waits.h"

namespace kolvara {
namespace {

// No view flag: a 32-bit process lands in the WOW64 view of HKLM\SOFTWARE.
HKEY RunKeyRoot(InstallScope scope) { return scope == InstallScope::AllUsers ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER; }

}  // namespace

void DesktopShell::DeleteUserSettings() {
    system::DeleteKeyWithoutSubkeys(HKEY_CURRENT_USER, InstallLayout::SettingsKey, InstallLayout::SettingsSubkey);
}
void DesktopShell::DeleteUserAutostart() {
    system::DeleteRegistryValue(HKEY_CURRENT_USER, InstallLayout::RunKey,
                                InstallLayout::AutostartValueName);  // never the machine's
}
std::string DesktopShell::CreateDesktopShortcut(const ShortcutEntry& s) {
    RoleFileMoves moves(waiting_);
    return system::CreateDesktopShortcut(s.target, s.linkName, moves);
}

bool DesktopShell::HasAutostart(InstallScope scope) {
    return system::HasRegistryValue(RunKeyRoot(scope), InstallLayout::RunKey, InstallLayout::AutostartValueName);
}

bool DesktopShell::MayDeleteMachineAutostart() {
    return system::KeyOpensForWriting(HKEY_LOCAL_MACHINE, InstallLayout::RunKey);
}

void DesktopShell::DeleteMachineAutostart() {
    system::DeleteRegistryValue(HKEY_LOCAL_MACHINE, InstallLayout::RunKey, InstallLayout::AutostartValueName);
}
void DesktopShell::RegisterAutostart(InstallScope scope) {
    system::SetRegistryString(RunKeyRoot(scope), InstallLayout::RunKey, InstallLayout::AutostartValueName,
                              InstallLayout::AutostartData);
}
void DesktopShell::FlushAutostart(InstallScope scope) {
    system::FlushRegistryKey(RunKeyRoot(scope), InstallLayout::RunKey);
}
bool DesktopShell::OpenWebPage(std::string_view address) { return system::OpenWebPage(address); }
void DesktopShell::LaunchProduct() {
    system::LaunchProgram(static_cast<HWND>(window_.MainWindowHandle()), InstallLayout::ProductProgram);
}

}  // namespace kolvara
