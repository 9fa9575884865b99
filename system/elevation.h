#pragma once
// Whether the installer runs elevated, and starting a copy through the elevation verb.

#include <windows.h>

#include <string>
#include <string_view>

namespace kolvara {

// Whether the installer's token is elevated. When it cannot be read, elevated is false
// and error is the system's code for why; nothing is shown.
struct ElevationAnswer {
    bool elevated = false;
    DWORD error = ERROR_SUCCESS;
};
ElevationAnswer QueryElevation();

// Returns once the shell is done, whether or not the program started. Both texts are UTF-8.
void RunElevated(HWND owner, std::string_view programPath, std::string_view parameters);

// The full path of the running executable as the system reports it, read in UTF-16
// and given as UTF-8: an ANSI path could name a different program.
std::string OwnProgramPath();

}  // namespace kolvara
