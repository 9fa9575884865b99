#pragma once
// DLLs that are not known to Windows are loaded here, never from the installer's own
// folder (often a downloads folder). shell32 is among them although Windows knows it:
// under Wine its dependencies would otherwise be searched for beside the installer
// before start-up can close that folder.

#include <windows.h>

namespace kolvara::system {

// Before anything can load a DLL by name. Where the system can, the search is limited
// to the system folder for the rest of the process. On Windows Vista that setting
// makes the shell-link object fail later, and Windows XP has no such setting: there
// the DLLs that a planted copy could stand in for are loaded ahead from the system
// folder, so that a later load by name finds them loaded.
void LimitDllSearchToSystemFolder();

// By its full path in the system folder. Loaded once and kept for the life of the
// process; nullptr when it cannot be had.
HMODULE SystemLibrary(const wchar_t* name);

// By name, for the libraries that the manifest takes side by side (common controls 6,
// GDI+): the activation context picks the version, which a load by full path would
// bypass (it gives common controls 5.82). The search was limited at start-up.
HMODULE SideBySideLibrary(const wchar_t* name);

// An entry of a library, or nullptr.
template <typename Function>
Function LibraryFunction(HMODULE module, const char* name) {
    return module ? reinterpret_cast<Function>(reinterpret_cast<void*>(::GetProcAddress(module, name))) : nullptr;
}
template <typename Function>
Function SystemFunction(const wchar_t* library, const char* name) {
    return LibraryFunction<Function>(SystemLibrary(library), name);
}
template <typename Function>
Function SideBySideFunction(const wchar_t* library, const char* name) {
    return LibraryFunction<Function>(SideBySideLibrary(library), name);
}

}  // namespace kolvara::system
