#pragma once
// The installer's InstallEnvironment: each role's part over the real system and the
// real window, wired together once.

#include "desktop_shell.h"
#include "disk_files.h"
#include "engine/install_environment.h"
#include "installer_process.h"
#include "installer_lock.h"
#include "session_reporting.h"
#include "system_programs.h"
#include "window_effects.h"
#include "window_waiting.h"

namespace kolvara {

// The layout's payload names, entered from the executable's resources.
void RegisterInstallerPayloads();

class DesktopEnvironment {
public:
    // elevation: this process's, asked once as it starts; it also decides whether
    // folders are made and program files written through links.
    DesktopEnvironment(ui::MainWindow& form, system::ElevationAnswer elevation, Session session = {})
        : window(form),
          waiting(form),
          files(waiting, LinkPolicy(elevation)),
          shell(window, waiting),
          process(waiting, elevation, session),
          lock(waiting),
          reporting(&window, session.somebodyCanSee) {}
    DesktopEnvironment(const DesktopEnvironment&) = delete;
    DesktopEnvironment& operator=(const DesktopEnvironment&) = delete;

    WindowEffects window;
    WindowWaiting waiting;
    SystemPrograms programs;
    DiskFiles files;
    DesktopShell shell;
    InstallerProcess process;
    InstallerLock lock;
    SessionReporting reporting;

    operator InstallEnvironment() { return {window, programs, files, shell, process, lock, reporting, waiting}; }
};

}  // namespace kolvara
