#pragma once
// The shell and registry's part of the environment: the product's keys and values, its
// shortcuts on the desktop, and what the shell opens and starts.

#include "engine/shell_and_registry.h"
#include "engine/install_window.h"
#include "engine/waiting.h"

namespace kolvara {

class DesktopShell final : public ShellAndRegistry {
public:
    // window: the owner of what the shell shows as it starts the product. waiting: how a
    // shortcut held for a moment is waited for.
    DesktopShell(InstallWindow& window, Waiting& waiting) : window_(window), waiting_(waiting) {}

    void DeleteUserSettings() override;
    void DeleteUserAutostart() override;
    std::string CreateDesktopShortcut(const ShortcutEntry& shortcut) override;
    void RegisterAutostart(InstallScope scope) override;
    bool HasAutostart(InstallScope scope) override;
    bool MayDeleteMachineAutostart() override;
    void DeleteMachineAutostart() override;
    void FlushAutostart(InstallScope scope) override;
    bool OpenWebPage(std::string_view address) override;
    void LaunchProduct() override;

private:
    InstallWindow& window_;
    Waiting& waiting_;
};

}  // namespace kolvara
