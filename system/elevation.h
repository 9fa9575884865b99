#pragma once
// Whether the installer runs elevated, and starting a copy through the elevation verb.

#include <windows.h>

#include <string>
#include <string_view>

namespace kolvara {

// False also when the token cannot be read; the system's text has then been shown.
bool IsProcessElevated();

// Returns once the shell is done, whether or not the program started. Both texts are UTF-8.
void RunElevated(HWND owner, std::string_view programPath, std::string_view parameters);

// The full path of the running executable as the system reports it, read in UTF-16
// and given as UTF-8: an ANSI path could name a different program.
std::string OwnProgramPath();

}  // namespace kolvara
