#pragma once
// An InstallEnvironment whose every part records its calls, as one line of text each,
// to one list in the order made, and plays a machine described by its public fields.

#include "engine/install_environment.h"
#include "recording/recorded_files.h"
#include "recording/recorded_lock.h"
#include "recording/recorded_process.h"
#include "recording/recorded_programs.h"
#include "recording/recorded_reporting.h"
#include "recording/recorded_shell.h"
#include "recording/recorded_waiting.h"
#include "recording/recorded_window.h"

namespace kolvara::testing {

class RecordingEnvironment {
public:
    RecordingEnvironment() = default;
    RecordingEnvironment(const RecordingEnvironment&) = delete;
    RecordingEnvironment& operator=(const RecordingEnvironment&) = delete;

    // What happened.
    CallLog log;
    std::vector<std::string>& calls = log.calls;

    // The parts, each with the machine it plays.
    RecordedWindow window{log};
    RecordedWaiting waiting{log};
    RecordedPrograms programs{log};
    RecordedFiles files{log, waiting};
    RecordedShell shell{log};
    RecordedProcess process{log, waiting};
    RecordedLock lock{log};
    RecordedReporting reporting{log};

    operator InstallEnvironment() { return {window, programs, files, shell, process, lock, reporting, waiting}; }
};

}  // namespace kolvara::testing
