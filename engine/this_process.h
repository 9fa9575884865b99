#pragma once
// The installer's own process: what it is, its rights, and the copy it starts for them.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "install_window.h"

namespace kolvara {

// The engine's own record of the version (system/ has one for its routines): the
// engine sees nothing of system/.
struct OsVersion {
    std::uint32_t major = 0;
    std::uint32_t minor = 0;
};

// Whether the process is elevated; when its token cannot be read, not, and why in the
// system's words.
struct Elevation {
    bool elevated = false;
    std::string unreadable;
};

// What became of the copy started for elevation.
struct ElevatedCopy {
    std::optional<int> exitCode;  // none: no copy ran
    // Why none ran, in the system's words; empty when consent was declined or could not
    // be given, which the installer's own message says.
    std::string whyNot;
};

class ThisProcess {
public:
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
    // The system account, which is never a person.
    virtual bool RunsAsLocalSystem() = 0;
    virtual OsVersion SystemVersion() = 0;
    virtual std::string OwnProgramPath() = 0;

protected:
    ~ThisProcess() = default;
};

}  // namespace kolvara
