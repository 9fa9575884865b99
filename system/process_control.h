#pragma once
// Finding and stopping the product's running programs by image name. No process that
// runs the installer's own program file is ever counted or stopped, whatever that file
// is called: not this one, not the first process that waits for it, no other copy.

#include <string_view>

namespace kolvara::system {

// True when a process reported under reportedName is one of imageName: the file-name
// part (after the last backslash, slash or colon), or failing that the whole name,
// equals imageName with only the ASCII letters folded to upper case. Both are UTF-16,
// as the system reports names: no code page can turn one name into another.
bool ImageNameMatches(std::wstring_view reportedName, std::wstring_view imageName);

// imageName is UTF-8.
bool IsProcessRunning(std::string_view imageName);

// Asks every matching process to end with exit code 0; does not wait for it.
void KillProcessesByName(std::string_view imageName);

}  // namespace kolvara::system
