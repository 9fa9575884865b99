#pragma once
// Traces in the shell and the registry: desktop shortcuts, the autostart value, the
// per-user settings, web pages and the product's start.

#include <windows.h>

#include <string_view>

#include "engine/install_layout.h"

namespace kolvara {

// Raises ShellLinkError only when the shell-link object cannot be had; a link that
// cannot be saved is simply not there.
void CreateDesktopShortcut(const ShortcutEntry& shortcut);

// Raises RegistryWriteError when the Run key of the scope is missing or refuses the write.
void RegisterAutostart(InstallScope scope);

// Deletes "Kolvara Plus" (only when it has no subkeys) and the per-user autostart value.
void DeleteUserSettings();

bool OpenWebPage(std::string_view address);

void LaunchProduct(HWND owner);

}  // namespace kolvara
