#pragma once
// What the product is on the desktop: its settings and autostart in the registry, its
// shortcuts, and what the shell opens and starts.

#include <string>
#include <string_view>

#include "install_layout.h"

namespace kolvara {

class ShellAndRegistry {
public:
    // The per-user settings key, where it can go.
    virtual void DeleteUserSettings() = 0;
    // The per-user autostart value, where it can go; never the machine's.
    virtual void DeleteUserAutostart() = 0;
    // Empty when the shortcut is in place; otherwise the one line that says why it is
    // not, in English, for standard error: a shortcut not made fails no run.
    virtual std::string CreateDesktopShortcut(const ShortcutEntry& shortcut) = 0;
    virtual void RegisterAutostart(InstallScope scope) = 0;
    // Whether the Run key of the scope holds the product's value.
    virtual bool HasAutostart(InstallScope scope) = 0;
    // Whether this account may delete the machine's value (its Run key opens for it).
    virtual bool MayDeleteMachineAutostart() = 0;
    virtual void DeleteMachineAutostart() = 0;
    // The Run key of the scope is on the disk, as far as the system allows.
    virtual void FlushAutostart(InstallScope scope) = 0;
    virtual bool OpenWebPage(std::string_view address) = 0;
    virtual void LaunchProduct() = 0;

protected:
    ~ShellAndRegistry() = default;
};

}  // namespace kolvara
