#pragma once
// Whether the installer runs elevated, and starting a copy through the elevation verb.

#include <windows.h>

#include <string>
#include <string_view>

namespace kolvara {

// False also when the token cannot be read; the system's text has then been shown.
bool IsProcessElevated();

// Returns once the shell is done, whether or not the program started.
void RunElevated(HWND owner, std::string_view programPath, std::string_view parameters);

// The full path of the running executable in the ANSI code page, as the system reports it.
std::string OwnProgramPath();

}  // namespace kolvara
