#include "window_handlers.h"

#include "procedures.h"

namespace kolvara {

namespace {

// A procedure that stopped (it never got the installer lock, or a step failed) gives
// the window back as it was before the click, behind the prompt, so that a later click
// tries again: what it left, the next run finishes. The keyboard first, then the bar
// goes: one move of the focus, to where it was.
// A window closed while it waited is gone: the click ends there, and so does the run.
// The click's turn of the lock is let go before any prompt. False: the window was closed.
template <typename Procedure>
bool GivingTheWindowBack(const InstallEnvironment& env, Procedure procedure) {
    try {
        RunLocks locks;
        procedure(locks);
        return true;
    } catch (const ClosedWhileWaiting&) {
        return false;
    } catch (...) {
        env.window.EnableButtons();
        env.window.SetBusy(false);
        throw;
    }
}

}  // namespace

void InstallButtonClick(const InstallEnvironment& env) {
    if (env.window.SelectedScope() != InstallScope::AllUsers) {
        GivingTheWindowBack(env, [&](RunLocks& locks) { InstallProduct(env, locks); });
        return;
    }
    env.window.DisableButtons();
    env.window.SetBusy(true);
    ElevatedCopy copy;
    if (!GivingTheWindowBack(env, [&](RunLocks& locks) { copy = InstallThroughElevatedCopy(env, locks); })) return;
    if (copy.exitCode == 0) {
        env.window.CloseMainWindow();
        return;
    }
    // The copy has shown its own error; one that never ran is said here. The user may
    // then choose "Usuario actual", or close the window.
    env.window.EnableButtons();
    env.window.SetBusy(false);
    if (!copy.exitCode) env.reporting.ShowMessage(ElevationRefusal(copy.whyNot));
}

void UpdateButtonClick(const InstallEnvironment& env) {
    GivingTheWindowBack(env, [&](RunLocks& locks) { UpdateProduct(env, locks); });
}

}  // namespace kolvara
