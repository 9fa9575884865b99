// What the action buttons do, against a recording environment.

#include <gtest/gtest.h>

#include "engine/procedures.h"
#include "engine/window_handlers.h"
#include "expected_calls.h"
#include "recording_environment.h"

namespace kolvara {

namespace {

using testing::RecordingEnvironment;
using namespace testing::expected;

// The lock is taken before the copy starts, and held for it while it works.

struct CopyCase {
    const char* name;
    std::optional<int> copyExit;
    Calls after;              // what follows the copy's end
    std::string whyNot = {};  // the system's words when it never started
};

void PrintTo(const CopyCase& c, std::ostream* os) { *os << c.name; }

class InstallForAllUsers : public ::testing::TestWithParam<CopyCase> {};

// The window waits, busy, for the copy; what the user will use then starts from here,
// with the user's own rights, or the window comes back as it was.
TEST_P(InstallForAllUsers, WaitsForTheCopyThenFinishesOrComesBack) {
    const CopyCase& c = GetParam();
    RecordingEnvironment env;
    env.window.scope = InstallScope::AllUsers;
    env.process.copyExit = c.copyExit;
    env.process.copyWhyNot = c.whyNot;
    InstallButtonClick(env);
    EXPECT_EQ(env.calls,
              Join({{"DisableButtons", "SetBusy(on)"}, c.copyExit ? kThroughCopy : kCopyNeverStarts, c.after}));
}

INSTANTIATE_TEST_SUITE_P(
    InstallButton, InstallForAllUsers,
    ::testing::Values(
        CopyCase{"CopyInstalled",
                 0,
                 {"OpenWebPage(https://www.zentrovia.com/)", "LaunchProduct", "ReleaseInstallLock", "CloseMainWindow"}},
        CopyCase{"CopyFailedAndSaidSo", 1, {"ReleaseInstallLock", "EnableButtons", "SetBusy(off)"}},
        CopyCase{"CopyNeverStarted",
                 std::nullopt,
                 {"ReleaseInstallLock", "EnableButtons", "SetBusy(off)",
                  "ShowMessage(La instalación para todos los usuarios necesita derechos de administrador. "
                  "No se ha instalado nada.)"}},
        CopyCase{"CopyNeverStartedForAnotherReason",
                 std::nullopt,
                 {"ReleaseInstallLock", "EnableButtons", "SetBusy(off)",
                  "ShowMessage(La instalación para todos los usuarios necesita derechos de administrador. "
                  "No se ha instalado nada.\r\nFile not found.)"},
                 "File not found."}),
    [](const ::testing::TestParamInfo<CopyCase>& info) { return std::string(info.param.name); });

TEST(InstallButton, ForTheCurrentUserInstallsInThisProcess) {
    RecordingEnvironment env;
    env.window.scope = InstallScope::CurrentUser;
    InstallButtonClick(env);
    EXPECT_EQ(env.calls, Install(kAutostartCurrentUser));
}

// A procedure that never got the installer lock stopped and wrote nothing: the window
// comes back as it was, and the error still reaches its prompt.
TEST(Buttons, WithoutTheLockTheWindowComesBackAsItWas) {
    struct Case {
        const char* name;
        LockOutcome lock;
        bool update;
        InstallScope scope = InstallScope::CurrentUser;
    };
    for (const Case& c :
         {Case{"update, another run", LockOutcome::AnotherRun, true},
          Case{"install, another program", LockOutcome::AnotherProgram, false},
          Case{"install for all users: no copy", LockOutcome::AnotherRun, false, InstallScope::AllUsers}}) {
        RecordingEnvironment env;
        env.window.scope = c.scope;
        env.lock.outcome = c.lock;
        EXPECT_THROW(c.update ? UpdateButtonClick(env) : InstallButtonClick(env), InstallLockUnavailable) << c.name;
        Calls start = c.scope == InstallScope::AllUsers
                          ? Calls{"DisableButtons", "SetBusy(on)", "AcquireInstallLock(120000, installer)"}
                          : kStart;
        EXPECT_EQ(env.calls, Join({start, {"EnableButtons", "SetBusy(off)"}})) << c.name;
    }
}

// A step that fails stops the procedure there; its turn of the lock is let go and the
// window comes back as it was before the click (bar hidden, buttons usable, keyboard
// home), and the error still reaches its prompt. Also after the bar has gone by itself.
TEST(Buttons, AFailedStepGivesTheWindowBackAsItWas) {
    struct Case {
        const char* name;
        bool update;
        void (*arrange)(RecordingEnvironment&);
        Calls done;  // what the procedure did until it stopped
    };
    for (const Case& c :
         {Case{"update, a program file", true, [](RecordingEnvironment& e) { e.files.failingPayload = "refresher"; },
               Join({kStart, kNothingRunning, kAllWrite})},
          Case{"install, the autostart", false, [](RecordingEnvironment& e) { e.shell.autostartFails = true; },
               Join({kStart,
                     kNothingRunning,
                     FreshWrites(false),
                     kShortcuts,
                     {"HasAutostart(AllUsers)", "RegisterAutostart(CurrentUser)"}})}}) {
        RecordingEnvironment env;
        env.window.scope = InstallScope::CurrentUser;
        c.arrange(env);
        EXPECT_ANY_THROW(c.update ? UpdateButtonClick(env) : InstallButtonClick(env)) << c.name;
        EXPECT_EQ(env.calls, Join({c.done, kRelease, {"EnableButtons", "SetBusy(off)"}})) << c.name;
    }
}

// Closed by its user while the click waits for the lock: the click ends there, with
// nothing changed and nothing said; the window does not come back.
TEST(Buttons, AWindowClosedWhileItsClickWaitsEndsTheClick) {
    for (InstallScope scope : {InstallScope::CurrentUser, InstallScope::AllUsers}) {
        RecordingEnvironment env;
        env.window.scope = scope;
        env.lock.outcome = LockOutcome::WindowClosed;
        EXPECT_NO_THROW(InstallButtonClick(env));
        Calls start = scope == InstallScope::AllUsers
                          ? Calls{"DisableButtons", "SetBusy(on)", "AcquireInstallLock(120000, installer)"}
                          : kStart;
        EXPECT_EQ(env.calls, start) << testing::ScopeName(scope);
    }
    RecordingEnvironment env;
    env.lock.outcome = LockOutcome::WindowClosed;
    EXPECT_NO_THROW(UpdateButtonClick(env));
    EXPECT_EQ(env.calls, kStart);
}

TEST(UpdateButton, UpdatesInThisProcessWhateverTheScope) {
    RecordingEnvironment env;
    env.window.scope = InstallScope::AllUsers;
    UpdateButtonClick(env);
    EXPECT_EQ(env.calls, kUpdate);
}

}  // namespace
}  // namespace kolvara
