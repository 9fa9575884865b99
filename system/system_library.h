#pragma once
// DLLs that are not known to Windows are loaded here, by name, from the system folder
// only, never from the installer's own folder (often a downloads folder). shell32 is
// among them although Windows knows it: under Wine its dependencies would otherwise
// be searched for beside the installer before start-up can close that folder.

#include <windows.h>

namespace kolvara {

// Loaded once and kept for the life of the process; nullptr when it cannot be had.
HMODULE SystemLibrary(const wchar_t* name);

// An entry of a system library, or nullptr.
template <typename Function>
Function SystemFunction(const wchar_t* library, const char* name) {
    HMODULE module = SystemLibrary(library);
    return module ? reinterpret_cast<Function>(reinterpret_cast<void*>(::GetProcAddress(module, name))) : nullptr;
}

}  // namespace kolvara
