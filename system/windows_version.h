#pragma once
// The version of Windows the installer runs on, as the system reports it to this
// process (under Wine, whatever the prefix or the program's settings make it).

#include <cstdint>

namespace kolvara::system {

struct WindowsVersion {
    std::uint32_t major = 0;
    std::uint32_t minor = 0;
};

// Read once, as the process started.
WindowsVersion RunningWindowsVersion();

// What versions before Vista lack (task dialogs, the padded border's metric, the
// basic search level); start-up's rule for "-all" is its own, in the engine.
inline bool IsWindowsXpOrOlder(WindowsVersion v) { return v.major < 6; }
inline bool IsWindowsVista(WindowsVersion v) { return v.major == 6 && v.minor == 0; }

}  // namespace kolvara::system
