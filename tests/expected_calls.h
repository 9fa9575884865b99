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

inline const Calls kStart = {"DisableButtons", "SetBusy(on)", "AcquireInstallLock(120000)"};
// A procedure lets the lock go on every way out, before its error reaches a prompt.
inline const Calls kRelease = {"ReleaseInstallLock"};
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
// The machine's value is written before the user's old one goes: never a moment without one.
inline const Calls kAutostartAllUsers = {"RegisterAutostart(AllUsers)", "DeleteUserAutostart"};
inline const Calls kAutostartCurrentUser = {"RegisterAutostart(CurrentUser)"};
inline const Calls kShortcuts = {"SetBusy(off)", "CreateDesktopShortcut(\\Kolvara.lnk)",
                                 "CreateDesktopShortcut(\\Hushbox.lnk)"};
inline const Calls kPageAndProduct = {"OpenWebPage(https://www.zentrovia.com/)", "LaunchProduct"};
// The lock goes before the page and the product start: a dialog they open holds nothing off.
inline const Calls kFinish = Join({kRelease, kPageAndProduct, {"CloseMainWindow"}});

inline Calls Install(const Calls& autostart) {
    return Join({kStart, kNothingRunning, FreshWrites(false), kShortcuts, autostart, kFinish});
}
// The copy for all users that a first process started, which leaves the page and the
// product to that process, and a run for nobody who can use them (a hidden window
// station, the system account).
inline Calls InstallWithoutPageAndProduct(const Calls& autostart) {
    return Join({kStart, kNothingRunning, FreshWrites(false), kShortcuts, autostart, kRelease, {"CloseMainWindow"}});
}
inline const Calls kUpdate = Join({kStart, kNothingRunning, kAllWrite, kShortcuts, kFinish});

}  // namespace kolvara::testing::expected
