#pragma once
// The only view the engine has of the machine and the window. The installer runs
// the procedures against the real system; tests put a recording environment here.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "install_layout.h"

namespace kolvara {

// The engine's own record of the version (system/ has one for its routines): the
// engine sees nothing of system/.
struct OsVersion {
    std::uint32_t major = 0;
    std::uint32_t minor = 0;
};

enum class ButtonPage { Install, Update };

enum class PromptChoice { Ok, Abort };

// Opaque to the engine: the main window's handle, handed on to the shell.
using WindowHandle = void*;

// Whether the process is elevated; when its token cannot be read, not, and why in the
// system's words.
struct Elevation {
    bool elevated = false;
    std::string unreadable;
};

// What a wait for the machine's installer lock came to.
enum class LockOutcome {
    Taken,
    AnotherRun,      // another installer held it all the while
    AnotherProgram,  // its name is held by something no installer makes
};

// A lock this process holds: destroying the token lets it go. Move-only, so one owner
// at a time decides when, and every way out of that owner lets it go.
class HeldLock {
public:
    virtual ~HeldLock() = default;
};
using LockToken = std::unique_ptr<HeldLock>;

struct LockAcquisition {
    LockOutcome outcome = LockOutcome::Taken;
    LockToken token;  // held only when Taken
};

// What became of the copy started for elevation.
struct ElevatedCopy {
    std::optional<int> exitCode;  // none: no copy ran
    // Why none ran, in the system's words; empty when consent was declined or could not
    // be given, which the installer's own message says.
    std::string whyNot;
};

// What every way of failing needs, the last resort before any window included: whether
// a person can see a prompt, and the two ways to tell.
class Reporting {
public:
    virtual ~Reporting() = default;
    // False where nobody can see a window (a service's window station, session 0 from
    // Vista on): nothing may wait for a person there.
    virtual bool SomebodyCanSee() = 0;
    // One line on the standard error handle the caller gave, if any.
    virtual void WriteStandardError(std::string_view text) = 0;
    virtual PromptChoice ShowErrorPrompt(std::string_view text) = 0;
};

class InstallEnvironment : public Reporting {
public:
    // Window effects.
    virtual void DisableButtons() = 0;
    // Only where the window comes back as it was before the click: the copy for all
    // users did not install, or the procedure never got the installer lock.
    virtual void EnableButtons() = 0;
    virtual void SetBusy(bool on) = 0;
    virtual void CloseMainWindow() = 0;

    // Waiting while the window stays responsive.
    virtual void ProcessPendingMessages() = 0;
    virtual void WaitWithMessages(std::int32_t milliseconds) = 0;

    // Processes.
    virtual bool IsProcessRunning(std::string_view imageName) = 0;
    virtual void KillProcessesByName(std::string_view imageName) = 0;

    // Folders.
    virtual bool FolderExists(std::string_view path) = 0;
    virtual bool CreateFolder(std::string_view path) = 0;
    // Everything below path but the rows' files and the folders on the way to them, as
    // far as it goes.
    virtual bool DeleteFolderTree(std::string_view path, std::span<const PayloadEntry> keep) = 0;

    // Payloads: the rows' files written as one change, all or none.
    virtual void ExtractPayloads(std::span<const PayloadEntry> payloads) = 0;
    // What ended runs left beside the rows' files: their new files removed, a name
    // without its file given its kept old one back, kept old files removed.
    virtual void RecoverEndedRuns(std::span<const PayloadEntry> payloads) = 0;

    // Shell and registry.
    // The per-user settings key, where it can go.
    virtual void DeleteUserSettings() = 0;
    // The per-user autostart value, where it can go; never the machine's.
    virtual void DeleteUserAutostart() = 0;
    virtual void CreateDesktopShortcut(const ShortcutEntry& shortcut) = 0;
    virtual void RegisterAutostart(InstallScope scope) = 0;
    // The Run key of the scope is on the disk, as far as the system allows.
    virtual void FlushAutostart(InstallScope scope) = 0;
    virtual bool OpenWebPage(std::string_view address) = 0;
    virtual void LaunchProduct() = 0;

    // Elevation.
    // Only answers: what is said where the token cannot be read is the caller's.
    virtual Elevation IsProcessElevated() = 0;
    // Starts the program through the elevation verb and waits for it to end, serving
    // the window meanwhile: its exit code, or none and why when it could not be started.
    virtual ElevatedCopy RunElevated(WindowHandle owner, std::string_view programPath, std::string_view parameters) = 0;
    // The argument that tells the copy started next that this process holds the
    // installer lock for it: made for this process, valid while it runs, and not one a
    // person or a script types by accident.
    virtual std::string CopyMarker() = 0;
    // This process is such a copy: its command line carries a marker that a live first
    // process made, which holds the installer lock for it and starts page and product.
    virtual bool IsCopyOfFirstProcess() = 0;

    // The main window as start-up and the procedures see it.
    virtual InstallScope SelectedScope() = 0;
    virtual void SelectScope(InstallScope scope) = 0;
    virtual void HideProgressBar() = 0;
    virtual void SetScopeLabel(std::string_view text) = 0;
    virtual void ShowButtonPage(ButtonPage page) = 0;
    virtual WindowHandle MainWindowHandle() = 0;

    // The process.
    // The system account, which is never a person.
    virtual bool RunsAsLocalSystem() = 0;
    // Until this process holds the machine's one installer lock, serving the window,
    // at most that long. The token lets it go.
    virtual LockAcquisition AcquireInstallLock(std::int32_t milliseconds) = 0;
    virtual OsVersion SystemVersion() = 0;
    virtual std::string OwnProgramPath() = 0;
    virtual void ShowMessage(std::string_view text) = 0;
};

}  // namespace kolvara
