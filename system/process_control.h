#pragma once
// Finding and stopping the product's running programs by image name.

#include <string_view>

namespace kolvara {

// True when a process reported under reportedName is one of imageName: the file-name
// part (after the last backslash, slash or colon), or failing that the whole name,
// equals imageName with only the ASCII letters folded to upper case.
bool ImageNameMatches(std::string_view reportedName, std::string_view imageName);

bool IsProcessRunning(std::string_view imageName);

// Asks every matching process to end with exit code 0; does not wait for it.
void KillProcessesByName(std::string_view imageName);

}  // namespace kolvara
