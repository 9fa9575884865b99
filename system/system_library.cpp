#include "system_library.h"

#include "windows_version.h"

namespace kolvara::system {
namespace {

// What the system and the installer's own calls load by name after start-up and
// Windows does not always take from its own folder, each with who loads it.
constexpr const wchar_t* kLoadedByName[] = {
    L"uxtheme.dll",        // user32 and common controls 6, for the visual styles
    L"dwmapi.dll",         // uxtheme and common controls 6, for the composited frame
    L"version.dll",        // shell32, reading the version resources of programs it starts
    L"cryptbase.dll",      // advapi32, for the random numbers COM asks of it
    L"propsys.dll",        // shell32 from Vista on, for the properties of the shell-link object
    L"msimg32.dll",        // common controls 6, for alpha-blended drawing
    L"winmm.dll",          // user32, for the sound of a message box
    L"userenv.dll",        // shell32, naming the desktop folder from the user's profile
    L"profapi.dll",        // userenv from Windows 7 on
    L"apphelp.dll",        // shell32, the compatibility check of a program it starts
    L"oleacc.dll",         // common controls 6, answering accessibility clients
    L"clbcatq.dll",        // ole32, the catalogue in which it looks up a class to create
    L"ntmarta.dll",        // advapi32, reading the security of the token and of files
    L"sspicli.dll",        // advapi32 from Windows 7 on, the user's name for the elevation prompt
    L"shfolder.dll",       // GDI+, naming the fonts folder
    L"windowscodecs.dll",  // GDI+ and common controls 6, decoding pictures
    L"shell32.dll",        // the installer, by name too: under Wine its dependencies would be
                           // searched for beside the installer before the search is limited
};

}  // namespace

void LimitDllSearchToSystemFolder() {
    using Function = BOOL(WINAPI*)(DWORD);
    auto setDirectories = SystemFunction<Function>(L"kernel32.dll", "SetDefaultDllDirectories");
    if (setDirectories && !IsWindowsVista(RunningWindowsVersion()) && setDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32))
        return;
    for (const wchar_t* name : kLoadedByName) SystemLibrary(name);
}

HMODULE SystemLibrary(const wchar_t* name) {
    if (HMODULE loaded = ::GetModuleHandleW(name)) return loaded;
    // By its full path in the system folder, with the search for what it needs in turn
    // starting there too. Windows honours that; Wine does not for what a DLL loads on
    // demand later, which is why GDI+'s codecs are loaded ahead (pictures.cpp).
    wchar_t path[MAX_PATH];
    UINT length = ::GetSystemDirectoryW(path, MAX_PATH);
    if (length == 0 || length + 1 + lstrlenW(name) >= MAX_PATH) return nullptr;
    path[length] = L'\\';
    lstrcpyW(path + length + 1, name);
    return ::LoadLibraryExW(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

HMODULE SideBySideLibrary(const wchar_t* name) {
    if (HMODULE loaded = ::GetModuleHandleW(name)) return loaded;
    return ::LoadLibraryW(name);
}

}  // namespace kolvara::system
