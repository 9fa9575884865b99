#pragma once
// Traces in the shell and the registry, and programs and pages handed to the shell.
// Every path, key and name comes from the caller, in UTF-8.

#include <windows.h>

#include <string_view>

namespace kolvara::system {

// A link to target in the desktop folder of the account the process runs under, named
// desktop folder + linkName (which brings its own backslash); its working folder is the
// target's. Raises ShellLinkError only when the shell-link object cannot be had; a
// link that cannot be saved is simply not there.
void CreateDesktopShortcut(std::string_view target, std::string_view linkName);

// keyPath begins with a backslash and is opened below root with full access, never
// created. Raises RegistryWriteError when the key is missing or refuses the write.
void SetRegistryString(HKEY root, std::string_view keyPath, std::string_view valueName, std::string_view data);

// Deletes subkey below keyPath only when it has no subkeys of its own; a key that does
// not open, a missing subkey and a refusal pass without notice.
void DeleteKeyWithoutSubkeys(HKEY root, std::string_view keyPath, std::string_view subkey);

// Deletes a value; a key that does not open, a missing value and a refusal pass without notice.
void DeleteRegistryValue(HKEY root, std::string_view keyPath, std::string_view valueName);

// Asks the default handler of the address to open it; yes when the shell accepted.
// Neither call shows a dialog of the shell's, and both return once the shell has
// handed the address or the program on.
bool OpenWebPage(std::string_view address);

// Hands a program to the shell to start; does not wait for it and reports nothing.
void LaunchProgram(HWND owner, std::string_view program);

}  // namespace kolvara::system
