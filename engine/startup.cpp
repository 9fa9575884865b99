#include "startup.h"

#include <algorithm>
#include <exception>
#include <string>

#include "error_texts.h"
#include "procedures.h"

namespace kolvara {
namespace {

// Exactly 5.1, as start-up's rule for "-all" names it (Windows 2000 still asks its
// token); the routines' own check for XP and older is about what those versions lack.
bool IsExactlyWindowsXp(OsVersion version) { return version.major == 5 && version.minor == 1; }

// A copy started for elevation, or a run that says it is one: it starts no copy of its
// own, however it was marked.
bool IsMarkedAsCopy(const InstallEnvironment& env, std::span<const std::string> args) {
    return env.process.IsCopyOfFirstProcess() || std::any_of(args.begin(), args.end(), [](const std::string& a) {
               return a.starts_with(InstallLayout::RelaunchMarker);
           });
}

// No copy for all users: said as the installer's own message, where a person can see it.
StartupOutcome RefuseAllUsers(const InstallEnvironment& env, RunLocks& locks, std::string_view whyNot = {}) {
    locks.LetGo();
    env.reporting.WriteStandardError(ElevationRefusal(whyNot, " ", InstallLayout::ElevationRefusedLine));  // one line
    if (env.reporting.SomebodyCanSee()) env.reporting.ShowMessage(ElevationRefusal(whyNot));
    return {StartupEnd::ExitProcess, 1};
}

// The one line a failed copy for all users leaves on the first process's standard error.
std::string CopyFailure(int exitCode) {
    if (exitCode == InstallLayout::ExitCodeInstallInProgress)
        return ErrorSentence(InstallLayout::AnotherInstallationRunning);
    return "The elevated copy of the installer ended with exit code " + std::to_string(exitCode) + ".";
}

}  // namespace

StartupOutcome FormCreate(const InstallEnvironment& env, std::span<const std::string> args) {
    env.window.HideProgressBar();
    if (env.files.FolderExists(InstallLayout::ProductFolder)) {
        env.window.SetScopeLabel(InstallLayout::ScopeLabelInstalled);
        env.window.ShowButtonPage(ButtonPage::Update);
    } else {
        env.window.SetScopeLabel(InstallLayout::ScopeLabelAbsent);
        env.window.ShowButtonPage(ButtonPage::Install);
    }

    // Whole arguments, byte for byte: "-S", "/s" or "-s " are no switches. Asking the
    // application to end does not stop the walk, so "-s -u" runs both procedures, in one
    // turn of the lock: nobody else's run comes in between. One run makes one fresh
    // install, though: "-all -s" would leave the machine's Run value and the user's, and
    // start the product twice at that user's every logon.
    StartupOutcome outcome;
    RunLocks locks;
    if (env.process.IsCopyOfFirstProcess()) locks.run = InstallRun::ForTheFirstProcess;
    bool freshInstallMade = false;
    auto skipsFreshInstall = [&](std::string_view arg) {
        if (!freshInstallMade) return false;
        env.reporting.WriteStandardError("Skipped " + std::string(arg) +
                                         ": one run makes one fresh install, and this one has made it.");
        return true;
    };
    for (const std::string& arg : args) {
        if ((arg == InstallLayout::SwitchInstall || arg == InstallLayout::SwitchAllUsers) && skipsFreshInstall(arg))
            continue;
        if (arg == InstallLayout::SwitchInstall) {
            env.window.SelectScope(InstallScope::CurrentUser);
            InstallProduct(env, locks);
            freshInstallMade = true;
            outcome.end = StartupEnd::EndApplication;
        } else if (arg == InstallLayout::SwitchUpdate) {
            UpdateProduct(env, locks);
            outcome.end = StartupEnd::EndApplication;
        } else if (arg == InstallLayout::SwitchAllUsers) {
            // Decided here, whatever came before: an update earlier on the line changes
            // nothing of this process's rights.
            bool needsElevation = true;
            // Windows XP has no elevation; its token is never asked.
            if (IsExactlyWindowsXp(env.process.SystemVersion())) {
                needsElevation = false;
            } else {
                // A token that cannot be read counts as not elevated; a person who can see
                // is told why in the system's words.
                Elevation elevation = env.process.IsProcessElevated();
                if (!elevation.unreadable.empty() && env.reporting.SomebodyCanSee())
                    env.reporting.ShowMessage(elevation.unreadable);
                if (elevation.elevated) needsElevation = false;
            }
            if (needsElevation) {
                // This copy was started to be elevated and is not: ask no more. Where
                // nobody can see, nobody can give consent either.
                if (IsMarkedAsCopy(env, args) || !env.reporting.SomebodyCanSee()) return RefuseAllUsers(env, locks);
                // A caller, a deployment script say, learns what the copy did.
                ElevatedCopy copy = InstallThroughElevatedCopy(env, locks);
                if (!copy.exitCode) return RefuseAllUsers(env, locks, copy.whyNot);
                locks.LetGo();
                // The copy has no standard error of its caller's to write to.
                if (*copy.exitCode != 0) env.reporting.WriteStandardError(CopyFailure(*copy.exitCode));
                return {StartupEnd::ExitProcess, *copy.exitCode};
            }
            env.window.SelectScope(InstallScope::AllUsers);
            InstallProduct(env, locks);
            freshInstallMade = true;
            outcome.end = StartupEnd::EndApplication;
        }
    }
    // A window nobody can see would wait for ever: "/S" or "/silent" is no switch, and
    // the tool's log hears which there are.
    if (outcome.end == StartupEnd::ShowWindow && !env.reporting.SomebodyCanSee()) {
        env.reporting.WriteStandardError(InstallLayout::NoSwitchLine);
        return {StartupEnd::ExitProcess, 1};
    }
    return outcome;
}

int FailUnattended(Reporting& out, std::string_view message, int exitCode) {
    out.WriteStandardError(ErrorSentence(message));
    if (out.SomebodyCanSee()) out.ShowErrorPrompt(ErrorPromptText(message));
    return exitCode;
}

StartupOutcome CreateMainForm(const InstallEnvironment& env, std::span<const std::string> args) {
    try {
        return FormCreate(env, args);
    } catch (const AnotherInstallationRunning& error) {
        return {StartupEnd::ExitProcess,
                FailUnattended(env.reporting, error.what(), InstallLayout::ExitCodeInstallInProgress)};
    } catch (const std::exception& error) {
        return {StartupEnd::ExitProcess, FailUnattended(env.reporting, error.what())};
    } catch (...) {
        return {StartupEnd::ExitProcess, FailUnattended(env.reporting, "Unknown error")};
    }
}

}  // namespace kolvara
