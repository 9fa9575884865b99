#pragma once
// Traces in the shell and the registry, and programs and pages handed to the shell.
// Every path, key and name comes from the caller, in UTF-8.

#include <windows.h>

#include <string>
#include <string_view>

#include "file_moves.h"

namespace kolvara::system {

// A link to target in the desktop folder of the account the process runs under, named
// desktop folder + linkName (which brings its own backslash); its working folder is the
// target's. It is saved beside that name, flushed, and put in place in one replacing
// rename, so the name holds the old link or the whole new one at every instant and is
// never written through into another file; staged links of ended runs go first. A file
// held for a moment (a scanner's) is waited out with the program files' patience,
// through moves. Raises ShellLinkError only when the shell-link object cannot be had.
// Empty when the link is in place; otherwise its staged file is gone and the one line
// (English, the system's words behind) says why the link is not there.
std::string CreateDesktopShortcut(std::string_view target, std::string_view linkName, FileMoves& moves);

// Whether the value exists below keyPath.
bool HasRegistryValue(HKEY root, std::string_view keyPath, std::string_view valueName);

// Whether the key opens for setting and deleting its values.
bool KeyOpensForWriting(HKEY root, std::string_view keyPath);

// keyPath begins with a backslash and is opened below root with full access, never
// created. Raises RegistryWriteError when the key is missing or refuses the write.
void SetRegistryString(HKEY root, std::string_view keyPath, std::string_view valueName, std::string_view data);

// Deletes subkey below keyPath only when it has no subkeys of its own; a key that does
// not open, a missing subkey and a refusal pass without notice.
void DeleteKeyWithoutSubkeys(HKEY root, std::string_view keyPath, std::string_view subkey);

// Deletes a value; a key that does not open, a missing value and a refusal pass without notice.
void DeleteRegistryValue(HKEY root, std::string_view keyPath, std::string_view valueName);

// What the key holds is on the disk when it returns yes: the system writes its hives
// lazily, each on its own time. No when the key does not open or the flush fails.
bool FlushRegistryKey(HKEY root, std::string_view keyPath);

// Asks the default handler of the address to open it; yes when the shell accepted.
// Neither call shows a dialog of the shell's, and both return once the shell has
// handed the address or the program on.
bool OpenWebPage(std::string_view address);

// Hands a program to the shell to start; does not wait for it and reports nothing.
void LaunchProgram(HWND owner, std::string_view program);

}  // namespace kolvara::system
