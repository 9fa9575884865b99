#pragma once
// The installer's InstallEnvironment: the real system and the real window.

#include <span>
#include <string>
#include <vector>

#include "engine/install_environment.h"
#include "system/elevation.h"
#include "system/folders.h"
#include "ui/main_window.h"

namespace kolvara {

// The layout's payload names, entered from the executable's resources.
void RegisterInstallerPayloads();

// Links on the way to the tree are followed only where the process is known not to be
// elevated (its token was read): the product folder moved to another disk and linked
// back must still be updated by the update program's -u. The risk accepted: a link that
// another user planted sends this user's writes where that user chose; but every user
// may change what lies under C:\Zentrovia anyway, so it gives nobody a right they lack.
// An elevated run follows none.
system::Links LinkPolicy(const system::ElevationAnswer& elevation);

// Who the process runs for, asked once as it starts.
struct Session {
    bool somebodyCanSee = true;  // a person can see its windows (not a service's station, nor session 0)
    bool localSystem = false;    // it runs as the system account
    // The copy for all users that a live first process of ours started and waits for:
    // that process holds the installer lock for it, and starts the page and the product.
    bool copyOfFirstProcess = false;
};
Session ThisSession();

// Whether the arguments carry the marker of a copy that a live first process of ours
// vouches for ("--copia-elevada=" and the number it made).
bool IsCopyOfLiveFirstProcess(std::span<const std::string> args);

// What the last resort, before any window exists, reports through: the same rule for
// whether a person can see it as every other failure.
class ProcessReporting final : public Reporting {
public:
    bool SomebodyCanSee() override;
    void WriteStandardError(std::string_view text) override;
    PromptChoice ShowErrorPrompt(std::string_view text) override;
};

class DesktopEnvironment final : public InstallEnvironment {
public:
    // elevation: this process's, asked once as it starts; it also decides whether
    // folders are made and program files written through links.
    DesktopEnvironment(ui::MainWindow& form, system::ElevationAnswer elevation, Session session = {})
        : form_(form), elevation_(elevation), links_(LinkPolicy(elevation)), session_(session) {}

    void DisableButtons() override;
    void EnableButtons() override;
    void SetBusy(bool on) override;
    void CloseMainWindow() override;
    void ProcessPendingMessages() override;
    void WaitWithMessages(std::int32_t milliseconds) override;
    bool IsProcessRunning(std::string_view imageName) override;
    void KillProcessesByName(std::string_view imageName) override;
    bool FolderExists(std::string_view path) override;
    bool CreateFolder(std::string_view path) override;
    bool DeleteFolderTree(std::string_view path, std::span<const PayloadEntry> keep) override;
    void ExtractPayloads(std::span<const PayloadEntry> payloads) override;
    void RecoverEndedRuns(std::span<const PayloadEntry> payloads) override;
    void DeleteUserSettings() override;
    void DeleteUserAutostart() override;
    void CreateDesktopShortcut(const ShortcutEntry& shortcut) override;
    void RegisterAutostart(InstallScope scope) override;
    void FlushAutostart(InstallScope scope) override;
    bool OpenWebPage(std::string_view address) override;
    void LaunchProduct() override;
    Elevation IsProcessElevated() override;
    ElevatedCopy RunElevated(WindowHandle owner, std::string_view programPath, std::string_view parameters) override;
    std::string CopyMarker() override;
    bool IsCopyOfFirstProcess() override;
    InstallScope SelectedScope() override;
    void SelectScope(InstallScope scope) override;
    void HideProgressBar() override;
    void SetScopeLabel(std::string_view text) override;
    void ShowButtonPage(ButtonPage page) override;
    WindowHandle MainWindowHandle() override;
    bool SomebodyCanSee() override;
    bool RunsAsLocalSystem() override;
    LockAcquisition AcquireInstallLock(std::int32_t milliseconds) override;
    void WriteStandardError(std::string_view text) override;
    OsVersion SystemVersion() override;
    std::string OwnProgramPath() override;
    void ShowMessage(std::string_view text) override;
    PromptChoice ShowErrorPrompt(std::string_view text) override;

private:
    ui::MainWindow& form_;
    system::ElevationAnswer elevation_;
    system::Links links_;
    Session session_;
    system::CopyMarker copyMarker_;  // vouches for the copy until this process ends
    // Found by RecoverEndedRuns before this run changed anything; ExtractPayloads
    // removes them once its change is done.
    std::vector<std::wstring> keptByEndedRuns_;
};

}  // namespace kolvara
