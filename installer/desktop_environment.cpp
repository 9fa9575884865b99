#include "desktop_environment.h"

#include <array>
#include <exception>
#include <utility>
#include <vector>

#include "payloads/payload_registry.h"
#include "system/elevation.h"
#include "system/folders.h"
#include "system/process_control.h"
#include "system/session.h"
#include "system/shell_integration.h"
#include "system/text.h"
#include "system/waiting.h"
#include "system/windows_version.h"
#include "ui/prompts.h"

namespace kolvara {

void RegisterInstallerPayloads() {
    std::array<std::string_view, InstallLayout::Payloads.size()> names;
    for (size_t i = 0; i < names.size(); ++i) names[i] = InstallLayout::Payloads[i].resourceName;
    payloads::RegisterPayloads(payloads::Payloads(), names);
}

Session ThisSession() { return {system::SomebodyCanSeeThisSession(), system::RunsAsLocalSystem()}; }

system::Links LinkPolicy(const system::ElevationAnswer& elevation) {
    return elevation.error == ERROR_SUCCESS && !elevation.elevated ? system::Links::Follow : system::Links::Refuse;
}

void DesktopEnvironment::DisableButtons() { form_.DisableButtons(); }
void DesktopEnvironment::EnableButtons() { form_.EnableButtons(); }
void DesktopEnvironment::SetBusy(bool on) { form_.SetBusy(on); }
void DesktopEnvironment::CloseMainWindow() { form_.Close(); }
void DesktopEnvironment::ProcessPendingMessages() { system::ProcessPendingMessages(form_.handle()); }
void DesktopEnvironment::WaitWithMessages(std::int32_t ms) { system::WaitWithMessages(ms, form_.handle()); }
bool DesktopEnvironment::IsProcessRunning(std::string_view name) { return system::IsProcessRunning(name); }
void DesktopEnvironment::KillProcessesByName(std::string_view name) { system::KillProcessesByName(name); }
bool DesktopEnvironment::FolderExists(std::string_view path) { return system::FolderExists(path); }
bool DesktopEnvironment::CreateFolder(std::string_view path) { return system::CreateFolder(path, links_); }
bool DesktopEnvironment::DeleteFolderTree(std::string_view path, std::span<const PayloadEntry> keep) {
    std::vector<std::string_view> files;
    for (const PayloadEntry& payload : keep) files.push_back(payload.targetFile);
    return system::DeleteFolderTree(path, files);
}
namespace {

std::vector<payloads::PayloadTarget> Targets(std::span<const PayloadEntry> entries) {
    std::vector<payloads::PayloadTarget> targets;
    for (const PayloadEntry& payload : entries) targets.push_back({payload.resourceName, payload.targetFile});
    return targets;
}

// A file held for a moment is waited for while the window keeps being served.
class WindowServingMoves final : public payloads::FileMoves {
public:
    explicit WindowServingMoves(HWND window) : window_(window) {}
    void Pause(std::uint32_t ms) override { system::WaitWithMessages(static_cast<std::int32_t>(ms), window_); }

private:
    HWND window_;
};

}  // namespace

void DesktopEnvironment::ExtractPayloads(std::span<const PayloadEntry> entries) {
    WindowServingMoves moves(form_.handle());
    payloads::ExtractPayloads(payloads::Payloads(), Targets(entries),
                              payloads::WriteOptions{links_, &moves, keptByEndedRuns_});
    keptByEndedRuns_.clear();
}
void DesktopEnvironment::RecoverEndedRuns(std::span<const PayloadEntry> entries) {
    keptByEndedRuns_ = payloads::RecoverEndedRuns(Targets(entries), links_);
}
void DesktopEnvironment::DeleteUserSettings() {
    system::DeleteKeyWithoutSubkeys(HKEY_CURRENT_USER, InstallLayout::SettingsKey, InstallLayout::SettingsSubkey);
}
void DesktopEnvironment::DeleteUserAutostart() {
    system::DeleteRegistryValue(HKEY_CURRENT_USER, InstallLayout::RunKey,
                                InstallLayout::AutostartValueName);  // never the machine's
}
void DesktopEnvironment::CreateDesktopShortcut(const ShortcutEntry& s) {
    system::CreateDesktopShortcut(s.target, s.linkName);
}
namespace {

// No view flag: a 32-bit process lands in the WOW64 view of HKLM\SOFTWARE.
HKEY RunKeyRoot(InstallScope scope) { return scope == InstallScope::AllUsers ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER; }

}  // namespace

void DesktopEnvironment::RegisterAutostart(InstallScope scope) {
    system::SetRegistryString(RunKeyRoot(scope), InstallLayout::RunKey, InstallLayout::AutostartValueName,
                              InstallLayout::AutostartData);
}
void DesktopEnvironment::FlushAutostart(InstallScope scope) {
    system::FlushRegistryKey(RunKeyRoot(scope), InstallLayout::RunKey);
}
bool DesktopEnvironment::OpenWebPage(std::string_view address) { return system::OpenWebPage(address); }
void DesktopEnvironment::LaunchProduct() { system::LaunchProgram(form_.handle(), InstallLayout::ProductProgram); }
Elevation DesktopEnvironment::IsProcessElevated() {
    if (elevation_.error != ERROR_SUCCESS) return {false, SystemErrorText(elevation_.error)};
    return {elevation_.elevated, {}};
}
ElevatedCopy DesktopEnvironment::RunElevated(WindowHandle owner, std::string_view path, std::string_view params) {
    DWORD error = ERROR_SUCCESS;
    UniqueHandle copy = system::StartElevated(static_cast<HWND>(owner), path, params, error);
    ElevatedCopy result;
    // A declined consent, or one nobody could give, is said in the installer's own words.
    if (!copy)
        result = {std::nullopt, error == ERROR_CANCELLED ? std::string() : SystemErrorText(error)};
    else
        result = {static_cast<int>(system::WaitForProcess(copy.get(), form_.handle())), {}};
    return result;
}
std::string DesktopEnvironment::CopyMarker() {
    copyMarker_ = system::MakeCopyMarker(InstallLayout::CopyMarkerObjectPrefix);
    return std::string(InstallLayout::RelaunchMarker) + "=" + copyMarker_.number;
}
bool DesktopEnvironment::IsCopyOfFirstProcess() { return session_.copyOfFirstProcess; }

bool IsCopyOfLiveFirstProcess(std::span<const std::string> args) {
    const std::string prefix = std::string(InstallLayout::RelaunchMarker) + "=";
    for (const std::string& arg : args)
        if (arg.starts_with(prefix) && system::CopyMarkerIsLive(InstallLayout::CopyMarkerObjectPrefix,
                                                                std::string_view(arg).substr(prefix.size())))
            return true;
    return false;
}
InstallScope DesktopEnvironment::SelectedScope() { return form_.SelectedScope(); }
void DesktopEnvironment::SelectScope(InstallScope scope) { form_.SelectScope(scope); }
void DesktopEnvironment::HideProgressBar() { form_.HideProgressBar(); }
void DesktopEnvironment::SetScopeLabel(std::string_view text) { form_.SetScopeLabel(text); }
void DesktopEnvironment::ShowButtonPage(ButtonPage page) { form_.ShowButtonPage(page); }
WindowHandle DesktopEnvironment::MainWindowHandle() { return form_.handle(); }

bool DesktopEnvironment::SomebodyCanSee() { return session_.somebodyCanSee; }
bool DesktopEnvironment::RunsAsLocalSystem() { return session_.localSystem; }
namespace {

class HeldMachineLock final : public HeldLock {
public:
    explicit HeldMachineLock(UniqueHeldMutex mutex) : mutex_(std::move(mutex)) {}

private:
    UniqueHeldMutex mutex_;
};

}  // namespace

LockAcquisition DesktopEnvironment::AcquireInstallLock(std::int32_t ms) {
    system::MachineLock lock =
        system::TakeMachineLock(InstallLayout::InstallLockName, static_cast<DWORD>(ms), form_.handle());
    if (!lock.mutex) return {lock.heldByAnotherProgram ? LockOutcome::AnotherProgram : LockOutcome::AnotherRun, {}};
    return {LockOutcome::Taken, std::make_unique<HeldMachineLock>(std::move(lock.mutex))};
}
void DesktopEnvironment::WriteStandardError(std::string_view text) { system::WriteStandardErrorLine(text); }

OsVersion DesktopEnvironment::SystemVersion() {
    system::WindowsVersion version = system::RunningWindowsVersion();
    return {version.major, version.minor};
}

std::string DesktopEnvironment::OwnProgramPath() { return system::OwnProgramPath(); }

void DesktopEnvironment::ShowMessage(std::string_view text) { ui::ShowMessage(ui::PromptOwner(form_.handle()), text); }

PromptChoice DesktopEnvironment::ShowErrorPrompt(std::string_view text) {
    return ui::ShowErrorPrompt(ui::PromptOwner(form_.handle()), text);
}

bool ProcessReporting::SomebodyCanSee() { return system::SomebodyCanSeeThisSession(); }
void ProcessReporting::WriteStandardError(std::string_view text) { system::WriteStandardErrorLine(text); }
PromptChoice ProcessReporting::ShowErrorPrompt(std::string_view text) { return ui::ShowErrorPrompt(nullptr, text); }

}  // namespace kolvara
