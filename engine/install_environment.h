#pragma once
// The only view the engine has of the machine and the window, one part for each role.
// The installer wires the parts to the real system and window; tests put recorders there.

#include "install_lock.h"
#include "install_window.h"
#include "product_files.h"
#include "reporting.h"
#include "running_programs.h"
#include "shell_and_registry.h"
#include "this_process.h"
#include "waiting.h"

namespace kolvara {

struct InstallEnvironment {
    InstallWindow& window;
    RunningPrograms& programs;
    ProductFiles& files;
    ShellAndRegistry& shell;
    ThisProcess& process;
    InstallLock& lock;
    Reporting& reporting;
    Waiting& waiting;
};

}  // namespace kolvara
