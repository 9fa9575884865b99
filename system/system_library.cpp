#include "system_library.h"

#include "windows_version.h"

namespace kolvara {
namespace {

// What the system and the installer's own calls load by name after start-up and
// Windows does not always take from its own folder.
constexpr const wchar_t* kLoadedByName[] = {
    L"uxtheme.dll",  L"dwmapi.dll",  L"version.dll", L"cryptbase.dll", L"propsys.dll", L"msimg32.dll",
    L"winmm.dll",    L"userenv.dll", L"profapi.dll", L"apphelp.dll",   L"oleacc.dll",  L"clbcatq.dll",
    L"ntmarta.dll",  L"sspicli.dll", L"shfolder.dll", L"windowscodecs.dll", L"shell32.dll",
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

}  // namespace kolvara
