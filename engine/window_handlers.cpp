#include "window_handlers.h"

#include "procedures.h"

namespace kolvara {

AfterClick InstallButtonClick(InstallEnvironment& env) {
    if (env.SelectedScope() == InstallScope::AllUsers) {
        env.RunElevated(env.MainWindowHandle(), env.OwnProgramPath(), InstallLayout::RelaunchParameters);
        return AfterClick::EndProcess;  // whatever the shell reported
    }
    InstallProduct(env);
    return AfterClick::Continue;
}

void UpdateButtonClick(InstallEnvironment& env) { UpdateProduct(env); }

}  // namespace kolvara
