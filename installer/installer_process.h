#pragma once
// The process's part of the environment: who it runs for, its rights, and the copy it
// starts for all users.

#include <span>
#include <string>

#include "engine/this_process.h"
#include "system/elevation.h"
#include "engine/waiting.h"

namespace kolvara {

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
// vouches for ("--copia-elevada=" and the number it made) while somebody holds the
// installer lock, as that first process does for its copy.
bool IsCopyOfLiveFirstProcess(std::span<const std::string> args);

class InstallerProcess final : public ThisProcess {
public:
    // elevation: this process's, asked once as it starts. waiting: how the copy is waited
    // for, which the window's close does not end.
    InstallerProcess(Waiting& waiting, system::ElevationAnswer elevation, Session session)
        : waiting_(waiting), elevation_(elevation), session_(session) {}

    Elevation IsProcessElevated() override;
    ElevatedCopy RunElevated(WindowHandle owner, std::string_view programPath, std::string_view parameters) override;
    std::string CopyMarker() override;
    bool IsCopyOfFirstProcess() override;
    bool RunsAsLocalSystem() override;
    OsVersion SystemVersion() override;
    std::string OwnProgramPath() override;

private:
    Waiting& waiting_;
    system::ElevationAnswer elevation_;
    Session session_;
    system::CopyMarker copyMarker_;  // vouches for the copy until this process ends
};

}  // namespace kolvara
