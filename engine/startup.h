#pragma once
// How the installer decides, while its main window is being created, between
// showing the window and working unattended.

#include <span>
#include <string>
#include <string_view>

#include "install_environment.h"

namespace kolvara {

enum class StartupEnd {
    ShowWindow,      // no switch: the window is shown and the message loop runs
    EndApplication,  // a switch ran its procedure: serve what is waiting, then end
    ExitProcess,     // end at once with the exit code
};

struct StartupOutcome {
    StartupEnd end = StartupEnd::ShowWindow;
    int exitCode = 0;

    friend bool operator==(const StartupOutcome&, const StartupOutcome&) = default;
};

// The creation handler of the main window: picks the button page and walks the
// command line (the arguments after the program name). Errors pass to the caller.
StartupOutcome FormCreate(const InstallEnvironment& env, std::span<const std::string> args);

// The window's creation as the application runs it. An error can only come from an
// unattended procedure here: it goes to FailUnattended, and the process then ends with
// exit code 1618 when another installation kept the lock (deployment tools try again
// later on it), 1 for every other failure. Where nobody can see, nothing waits for a
// person: no prompt, no consent for all users, no window without a switch.
StartupOutcome CreateMainForm(const InstallEnvironment& env, std::span<const std::string> args);

// An unattended run, or the start-up itself, that cannot go on: its caller's standard
// error hears why in one line, and a person who can see it reads it in the error
// prompt; nobody waits for an answer where nobody can see. Returns the exit code.
int FailUnattended(Reporting& out, std::string_view message, int exitCode = 1);

}  // namespace kolvara
