#pragma once
// Fragments of the call sequences that the procedures make, as the recording
// environment writes them.

#include <algorithm>
#include <initializer_list>
#include <string_view>
#include <string>
#include <vector>

#include "engine/install_layout.h"

namespace kolvara::testing::expected {

using Calls = std::vector<std::string>;

inline Calls Join(std::initializer_list<Calls> parts) {
    Calls all;
    for (const Calls& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

inline const Calls kTakeLock = {"AcquireInstallLock(120000, both)"};
inline const Calls kStart = {"DisableButtons", "SetBusy(on)", "AcquireInstallLock(120000, both)"};
// A procedure later in the run's turn, which holds the lock already.
inline const Calls kStartInTurn = {"DisableButtons", "SetBusy(on)"};
// A copy whose first process holds the installer lock for it takes the change lock alone.
inline const Calls kStartOfCopy = {"DisableButtons", "SetBusy(on)", "AcquireInstallLock(120000, changes)"};
// The run's turn ends on every way out, before its error reaches a prompt.
inline const Calls kRelease = {"ReleaseChangeLock", "ReleaseInstallLock"};
// The rows' target files, each behind a space, as the recording environment lists them.
inline std::string Rows() {
    std::string text;
    for (const PayloadEntry& row : InstallLayout::Payloads) text += " " + std::string(row.targetFile);
    return text;
}
// The stop phase over the layout's stop list, with those of its names running, and then
// what ended runs left, dealt with before anything is written.
inline Calls StopPhase(std::initializer_list<std::string_view> running) {
    Calls calls;
    for (std::string_view name : InstallLayout::StopList) {
        calls.push_back("IsProcessRunning(" + std::string(name) + ")");
        if (std::find(running.begin(), running.end(), name) == running.end()) continue;
        calls.insert(calls.end(), {"ProcessPendingMessages", "KillProcessesByName(" + std::string(name) + ")",
                                   "WaitWithMessages(2000)"});
    }
    calls.push_back("RecoverEndedRuns(" + Rows().substr(1) + ")");
    return calls;
}
inline const Calls kNothingRunning = StopPhase({});
inline const Calls kKolvaraAndHushboxRunning = StopPhase({"kolvara.exe", "hushbox.exe"});
inline const Calls kLookForProduct = {"ProcessPendingMessages", "FolderExists(C:\\Zentrovia\\Kolvara)"};
inline const Calls kCreateFolders = {"CreateFolder(C:\\Zentrovia)", "CreateFolder(C:\\Zentrovia\\Kolvara)",
                                     "CreateFolder(C:\\Zentrovia\\Kolvara\\Tools)"};
// The program files of the layout's table, written as one change.
inline const Calls kAllWrite = [] {
    std::string line = "ExtractPayloads(";
    for (const PayloadEntry& row : InstallLayout::Payloads)
        line += std::string(row.resourceName) + " " + std::string(row.targetFile) +
                (&row == &InstallLayout::Payloads.back() ? ")" : ", ");
    return Calls{line};
}();
// What else the earlier tree held goes only once the new files are in.
inline const Calls kRemoveOldTree = {"DeleteFolderTree(C:\\Zentrovia\\Kolvara but" + Rows() + ")",
                                     "WaitWithMessages(2000)"};
inline const Calls kRemoveSettings = {"ProcessPendingMessages", "DeleteUserSettings", "WaitWithMessages(1000)"};
// The fresh install from its look for an earlier tree to the settings' removal.
inline Calls FreshWrites(bool productFolderExisted) {
    return Join(
        {kLookForProduct, kCreateFolders, kAllWrite, productFolderExisted ? kRemoveOldTree : Calls{}, kRemoveSettings});
}
// The failing write of a fresh install.
inline const Calls kFreshWritesFail = Join({kLookForProduct, kCreateFolders, kAllWrite});
// The machine's value is written, and on the disk, before the user's old one goes: never
// a moment, nor a power cut, without one.
inline const Calls kAutostartAllUsers = {"RegisterAutostart(AllUsers)", "FlushAutostart(AllUsers)",
                                         "DeleteUserAutostart", "FlushAutostart(CurrentUser)"};
// For this account over no machine's value.
inline const Calls kAutostartCurrentUser = {"HasAutostart(AllUsers)", "RegisterAutostart(CurrentUser)",
                                            "FlushAutostart(CurrentUser)"};
// An update over one Run value: nothing to end.
inline const Calls kOneAutostart = {"HasAutostart(AllUsers)"};
inline const Calls kShortcuts = {"SetBusy(off)", "CreateDesktopShortcut(\\Kolvara.lnk)",
                                 "CreateDesktopShortcut(\\Hushbox.lnk)"};
inline const Calls kPageAndProduct = {"OpenWebPage(https://www.zentrovia.com/)", "LaunchProduct"};
// The end of a procedure within the run's turn.
inline const Calls kFinishInTurn = Join({kPageAndProduct, {"CloseMainWindow"}});
// The lock goes only once the product has been started, which the next run's stop phase
// then finds; the shell shows no dialog there to wait for.
inline const Calls kFinish = Join({kFinishInTurn, kRelease});

inline Calls Install(const Calls& autostart) {
    return Join({kStart, kNothingRunning, FreshWrites(false), kShortcuts, autostart, kFinish});
}
// A run for nobody who can use the page and the product (a hidden window station, the
// system account).
inline Calls InstallWithoutPageAndProduct(const Calls& autostart) {
    return Join({kStart, kNothingRunning, FreshWrites(false), kShortcuts, autostart, {"CloseMainWindow"}, kRelease});
}
// The copy for all users that a live first process started: that process holds the
// installer lock and starts the page and the product.
inline Calls InstallAsCopy(const Calls& autostart) {
    return Join({kStartOfCopy,
                 kNothingRunning,
                 FreshWrites(false),
                 kShortcuts,
                 autostart,
                 {"CloseMainWindow"},
                 {"ReleaseChangeLock"}});
}
// The first process of an install for all users: the lock before the copy, and let go
// only once the page and the product have been started.
inline const std::string kCopyStarted =
    "RunElevated(Form1, C:\\Descargas\\Kolvara Setup.exe, -all --copia-elevada=" + std::string(32, '7') + ")";
// A copy that starts is waited for under the installer lock: its consent prompt and its
// own error prompt wait for a person while the first process holds the lock.
inline const std::string kWaitForTheCopy = "WaitForObject(the copy, no limit)";
inline const Calls kThroughCopy = {"AcquireInstallLock(120000, installer)", "CopyMarker", kCopyStarted,
                                   kWaitForTheCopy};
// One that never starts: nothing to wait for.
inline const Calls kCopyNeverStarts = {"AcquireInstallLock(120000, installer)", "CopyMarker", kCopyStarted};
inline const Calls kReleaseAfterCopy = {"ReleaseInstallLock"};
inline const Calls kUpdate = Join({kStart, kNothingRunning, kAllWrite, kShortcuts, kOneAutostart, kFinish});

}  // namespace kolvara::testing::expected
