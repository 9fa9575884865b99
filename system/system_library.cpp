#include "system_library.h"

namespace kolvara {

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

}  // namespace kolvara
