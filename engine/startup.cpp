#include "startup.h"

#include <algorithm>
#include <exception>

#include "procedures.h"

namespace kolvara {
namespace {

// Exactly 5.1, as start-up's rule for "-all" names it (Windows 2000 still asks its
// token); the routines' own check for XP and older is about what those versions lack.
bool IsWindowsXp(OsVersion version) { return version.major == 5 && version.minor == 1; }

bool HasArgument(std::span<const std::string> args, std::string_view wanted) {
    return std::any_of(args.begin(), args.end(), [&](const std::string& a) { return a == wanted; });
}

}  // namespace

StartupOutcome FormCreate(InstallEnvironment& env, std::span<const std::string> args) {
    bool needsElevation = true;
    env.HideProgressBar();
    if (env.FolderExists(InstallLayout::ProductFolder)) {
        env.SetScopeLabel(InstallLayout::ScopeLabelInstalled);
        env.ShowButtonPage(ButtonPage::Update);
    } else {
        env.SetScopeLabel(InstallLayout::ScopeLabelAbsent);
        env.ShowButtonPage(ButtonPage::Install);
    }

    // Whole arguments, byte for byte: "-S", "/s" or "-s " are no switches. Asking the
    // application to end does not stop the walk, so "-s -u" runs both procedures.
    StartupOutcome outcome;
    for (const std::string& arg : args) {
        if (arg == InstallLayout::SwitchInstall) {
            env.SelectScope(InstallScope::CurrentUser);
            InstallProduct(env);
            outcome.end = StartupEnd::EndApplication;
        } else if (arg == InstallLayout::SwitchUpdate) {
            needsElevation = false;
            UpdateProduct(env);
            outcome.end = StartupEnd::EndApplication;
        } else if (arg == InstallLayout::SwitchAllUsers) {
            // Windows XP has no elevation; its token is never asked.
            if (IsWindowsXp(env.SystemVersion()))
                needsElevation = false;
            else if (env.IsProcessElevated())
                needsElevation = false;
            if (needsElevation) {
                if (HasArgument(args, InstallLayout::RelaunchMarker)) {
                    // This copy was started to be elevated and is not: ask no more.
                    env.ShowMessage(InstallLayout::ElevationRefused);
                    return {StartupEnd::ExitProcess, 1};
                }
                // A caller, a deployment script say, learns what the copy did.
                std::optional<int> copy = env.RunElevated(env.MainWindowHandle(), env.OwnProgramPath(),
                                                          InstallLayout::RelaunchParameters);
                if (!copy) {
                    env.ShowMessage(InstallLayout::ElevationRefused);
                    return {StartupEnd::ExitProcess, 1};
                }
                if (*copy == 0) OpenPageAndProduct(env);
                return {StartupEnd::ExitProcess, *copy};
            }
            env.SelectScope(InstallScope::AllUsers);
            InstallProduct(env, HasArgument(args, InstallLayout::RelaunchMarker) ? InstallEnd::LeaveToFirstProcess
                                                                                 : InstallEnd::OpenPageAndProduct);
            outcome.end = StartupEnd::EndApplication;
        }
    }
    return outcome;
}

StartupOutcome CreateMainForm(InstallEnvironment& env, std::span<const std::string> args) {
    try {
        return FormCreate(env, args);
    } catch (const std::exception& error) {
        env.ShowErrorPrompt(ErrorPromptText(error.what()));
    } catch (...) {
        env.ShowErrorPrompt(ErrorPromptText("Unknown error"));
    }
    return {StartupEnd::ExitProcess, 1};
}

std::string ErrorPromptText(std::string_view message) {
    std::string text(message);
    if (text.empty() || text.back() != '.') text += '.';
    text += "\r\n\r\nPress OK to ignore and risk data corruption.\r\nPress Abort to kill the program.";
    return text;
}

}  // namespace kolvara
