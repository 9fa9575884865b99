#pragma once
// Whether the installer runs elevated, and starting a copy through the elevation verb.

#include <windows.h>

#include <string>
#include <string_view>

#include "win_handles.h"

namespace kolvara::system {

// Whether the installer's token is elevated. When it cannot be read, elevated is false
// and error is the system's code for why; nothing is shown.
struct ElevationAnswer {
    bool elevated = false;
    DWORD error = ERROR_SUCCESS;
};
ElevationAnswer QueryElevation();

// Whether the process runs as LocalSystem (S-1-5-18), the account of services and of
// the deployment tools that run as one: never a person. Yes also when the token cannot
// be read: a guard that cannot tell says no.
bool RunsAsLocalSystem();

// Starts the program through the elevation verb and returns once the shell is done:
// the new process, or nothing when it could not be started, with error the system's
// code (ERROR_CANCELLED: consent declined or not possible). Both texts are UTF-8.
UniqueHandle StartElevated(HWND owner, std::string_view programPath, std::string_view parameters, DWORD& error);

// For an elevated process: the system itself then ignores the links (junctions, mount
// points) that users without rights made, where it offers that (Windows 10 22H2, 11).
void GuardAgainstUserLinks();

// What a first process hands the copy it starts for elevation: a number made up for it
// (32 hex digits, from the system's random source), and the object of that number
// (objectPrefix and the number) by which this process vouches for it while it holds
// the handle. Every account may look for the object: the copy may run as another one.
struct CopyMarker {
    std::string number;
    UniqueHandle object;
};
CopyMarker MakeCopyMarker(std::string_view objectPrefix);

// Whether a first process vouches for that number now: it has the form MakeCopyMarker
// gives, and its object exists.
bool CopyMarkerIsLive(std::string_view objectPrefix, std::string_view number);

// The file held open for reading, with no sharing but reading: while the handle is
// kept, nobody can write, rename, replace or delete it. Empty when it cannot be held
// (a writer has it open).
UniqueFile HoldFileUnchanged(std::string_view path);

// The full path of the running executable as the system reports it, read in UTF-16
// and given as UTF-8: an ANSI path could name a different program.
std::string OwnProgramPath();

}  // namespace kolvara::system
