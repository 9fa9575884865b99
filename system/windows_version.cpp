/*
 * Gives the Windows version, read on the first call from GetVersion's low word: 0x0106 means 6.1.
 */
#include "windows_version.h"

#include <windows.h>

namespace kolvara::system {

WindowsVersion RunningWindowsVersion() {
    static const WindowsVersion version = [] {
        DWORD raw = ::GetVersion();
        return WindowsVersion{LOBYTE(LOWORD(raw)), HIBYTE(LOWORD(raw))};
    }();
    return version;
}

}  // namespace kolvara::system
