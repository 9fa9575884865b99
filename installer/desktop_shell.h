#pragma once
// The shell and registry's part of the environment: the product's keys and values, its
// shortcuts on the desktop, and what the shell opens and starts.

#include "engine/shell_and_registry.h"
#include "ui/main_window.h"

namespace kolvara {

class DesktopShell final : public ShellAndRegistry {
public:
    // form: the owner of what the shell shows as it starts the product, and served while
    // a shortcut held for a moment is waited for.
    explicit DesktopShell(ui::MainWindow& form) : form_(form) {}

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
    ui::MainWindow& form_;
};

}  // namespace kolvara
