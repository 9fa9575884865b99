#pragma once
// The window's part of the environment: the form's effects (its waits: window_waiting.h).

#include "engine/install_window.h"
#include "ui/main_window.h"

namespace kolvara {

class WindowEffects final : public InstallWindow {
public:
    explicit WindowEffects(ui::MainWindow& form) : form_(form) {}

    void DisableButtons() override;
    void EnableButtons() override;
    void SetBusy(bool on) override;
    void CloseMainWindow() override;
    InstallScope SelectedScope() override;
    void SelectScope(InstallScope scope) override;
    void HideProgressBar() override;
    void SetScopeLabel(std::string_view text) override;
    void ShowButtonPage(ButtonPage page) override;
    WindowHandle MainWindowHandle() override;

private:
    ui::MainWindow& form_;
};

}  // namespace kolvara
