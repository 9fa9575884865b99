#include "installer_process.h"

#include "system/session.h"
#include "system/text.h"
#include "system/waiting.h"
#include "system/windows_version.h"

namespace kolvara {

Session ThisSession() { return {system::SomebodyCanSeeThisSession(), system::RunsAsLocalSystem()}; }

bool IsCopyOfLiveFirstProcess(std::span<const std::string> args) {
    const std::string prefix = std::string(InstallLayout::RelaunchMarker) + "=";
    for (const std::string& arg : args)
        // The first process holds the installer lock for its copy from before it starts
        // it: without that, the marker vouches for nothing. Looked at only for a marker.
        if (arg.starts_with(prefix) && system::CopyMarkerIsLive(InstallLayout::CopyMarkerObjectPrefix,
                                                                std::string_view(arg).substr(prefix.size())))
            return system::MachineLockIsHeldElsewhere(InstallLayout::InstallLockName);
    return false;
}

Elevation InstallerProcess::IsProcessElevated() {
    if (elevation_.error != ERROR_SUCCESS) return {false, SystemErrorText(elevation_.error)};
    return {elevation_.elevated, {}};
}
ElevatedCopy InstallerProcess::RunElevated(WindowHandle owner, std::string_view path, std::string_view params) {
    DWORD error = ERROR_SUCCESS;
    UniqueHandle copy = system::StartElevated(static_cast<HWND>(owner), path, params, error);
    ElevatedCopy result;
    // A declined consent, or one nobody could give, is said in the installer's own words.
    if (!copy)
        result = {std::nullopt, error == ERROR_CANCELLED ? std::string() : SystemErrorText(error)};
    else if (waiting_.WaitForObject(copy.get(), kNoTimeLimit, OnClose::GoesOn) == WaitEnd::Signalled)
        result = {static_cast<int>(system::ProcessExitCode(copy.get())), {}};
    else
        result = {1, {}};  // a copy that cannot be waited for did not report success
    return result;
}
std::string InstallerProcess::CopyMarker() {
    copyMarker_ = system::MakeCopyMarker(InstallLayout::CopyMarkerObjectPrefix);
    return std::string(InstallLayout::RelaunchMarker) + "=" + copyMarker_.number;
}
bool InstallerProcess::IsCopyOfFirstProcess() { return session_.copyOfFirstProcess; }
bool InstallerProcess::RunsAsLocalSystem() { return session_.localSystem; }
OsVersion InstallerProcess::SystemVersion() {
    system::WindowsVersion version = system::RunningWindowsVersion();
    return {version.major, version.minor};
}
std::string InstallerProcess::OwnProgramPath() { return system::OwnProgramPath(); }

}  // namespace kolvara
