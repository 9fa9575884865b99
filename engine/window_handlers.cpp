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
    ElevatedCopy copy =
        env.RunElevated(env.MainWindowHandle(), env.OwnProgramPath(), InstallLayout::RelaunchParameters);
    if (copy.exitCode == 0) {
        OpenPageAndProduct(env);
        env.CloseMainWindow();
        return;
    }
    // The copy has shown its own error; one that never ran is said here. The user may
    // then choose "Usuario actual", or close the window.
    env.SetBusy(false);
    env.EnableButtons();
    if (!copy.exitCode) env.ShowMessage(ElevationRefusal(copy.whyNot));
}

void UpdateButtonClick(InstallEnvironment& env) { UpdateProduct(env); }

}  // namespace kolvara
