#include "window_handlers.h"

#include "procedures.h"

namespace kolvara {

namespace {

// A procedure that never got the installer lock stopped and wrote nothing: the window
// comes back as it was before the click, behind the prompt, so that a later click tries
// again. The keyboard first, then the bar goes: one move of the focus, to where it was.
template <typename Procedure>
void GivingTheWindowBackWithoutTheLock(InstallEnvironment& env, Procedure procedure) {
    try {
        procedure();
    } catch (const InstallLockUnavailable&) {
        env.EnableButtons();
        env.SetBusy(false);
        throw;
    }
}

}  // namespace

void InstallButtonClick(InstallEnvironment& env) {
    if (env.SelectedScope() != InstallScope::AllUsers) {
        GivingTheWindowBackWithoutTheLock(env, [&] { InstallProduct(env); });
        return;
    }
    env.DisableButtons();
    env.SetBusy(true);
    ElevatedCopy copy;
    GivingTheWindowBackWithoutTheLock(env, [&] { copy = InstallThroughElevatedCopy(env); });
    if (copy.exitCode == 0) {
        env.CloseMainWindow();
        return;
    }
    // The copy has shown its own error; one that never ran is said here. The user may
    // then choose "Usuario actual", or close the window.
    env.EnableButtons();
    env.SetBusy(false);
    if (!copy.exitCode) env.ShowMessage(ElevationRefusal(copy.whyNot));
}

void UpdateButtonClick(InstallEnvironment& env) {
    GivingTheWindowBackWithoutTheLock(env, [&] { UpdateProduct(env); });
}

}  // namespace kolvara
