#include "window_handlers.h"

#include "procedures.h"

namespace kolvara {

void InstallButtonClick(InstallEnvironment& env) {
    if (env.SelectedScope() != InstallScope::AllUsers) {
        InstallProduct(env);
        return;
    }
    env.DisableButtons();
    env.SetBusy(true);
    std::optional<int> copy =
        env.RunElevated(env.MainWindowHandle(), env.OwnProgramPath(), InstallLayout::RelaunchParameters);
    if (copy == 0) {
        OpenPageAndProduct(env);
        env.CloseMainWindow();
        return;
    }
    // The copy has shown its own error; one that never ran is said here. The user may
    // then choose "Usuario actual", or close the window.
    env.SetBusy(false);
    env.EnableButtons();
    if (!copy) env.ShowMessage(InstallLayout::ElevationRefused);
}

void UpdateButtonClick(InstallEnvironment& env) { UpdateProduct(env); }

}  // namespace kolvara
