// The order of operations of both procedures, proven against a recording environment.

#include <gtest/gtest.h>

#include "engine/procedures.h"
#include "expected_calls.h"
#include "recording_environment.h"

namespace kolvara {

namespace {

using testing::RecordingEnvironment;
using namespace testing::expected;
// Chooses the function that one table row runs, so both procedures share one test body and one
// table.
enum class Procedure { Install, Update };

// One row of the table. machine gets a fresh environment before the procedure starts, and expected
// is the complete log that must result, not just an excerpt.
struct ProcedureCase {
    const char* name;
    Procedure procedure;
    std::function<void(RecordingEnvironment&)> machine;
    Calls expected;
    // True where an InstallError must leave the procedure. The log is compared in that case too,
    // so the calls made before and after the failing step are both covered.
    bool raises;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ProcedureCase. Without it a failing row is printed as raw bytes.
void PrintTo(const ProcedureCase& c, std::ostream* os) { *os << c.name; }

class ProcedureOrder : public ::testing::TestWithParam<ProcedureCase> {};

TEST_P(ProcedureOrder, CallsTheEnvironmentInTheFixedOrder) {
    const ProcedureCase& c = GetParam();
    RecordingEnvironment env;
    c.machine(env);
    auto run = [&] {
        RunLocks locks;
        c.procedure == Procedure::Install ? InstallProduct(env, locks) : UpdateProduct(env, locks);
    };
    if (c.raises)
        EXPECT_THROW(run(), InstallError);
    else
        EXPECT_NO_THROW(run());
    EXPECT_EQ(env.calls, c.expected);
}

INSTANTIATE_TEST_SUITE_P(Engine, ProcedureOrder,
                         ::testing::Values(
                             ProcedureCase{"InstallWithNothingRunningAndNoProductFolder", Procedure::Install,
                                           [](RecordingEnvironment&) {},
                                           Join({kStart, kNothingRunning, FreshWrites(false), kShortcuts,
                                                 kAutostartAllUsers, kFinish}),
                                           false},
                             ProcedureCase{"InstallStopsTwoRunningProgramsInStopListOrder", Procedure::Install,
                                           [](RecordingEnvironment& e) {
                                               e.programs.running = {"hushbox.exe", "kolvara.exe"};
                                               e.files.productFolderExists = true;
                                           },
                                           Join({kStart, kKolvaraAndHushboxRunning, FreshWrites(true), kShortcuts,
                                                 kAutostartAllUsers, kFinish}),
                                           false},
                             ProcedureCase{"InstallStopsAtTheProgramFilesWhenOneCannotBeWritten", Procedure::Install,
                                           [](RecordingEnvironment& e) { e.files.failingPayload = "refresher"; },
                                           Join({kStart, kNothingRunning, kFreshWritesFail, kRelease}), true},
                             ProcedureCase{"InstallStopsAfterBothShortcutsWhenAutostartFails", Procedure::Install,
                                           [](RecordingEnvironment& e) {
                                               e.shell.autostartFails = true;
                                               e.window.scope = InstallScope::CurrentUser;
                                           },
                                           Join({kStart,
                                                 kNothingRunning,
                                                 FreshWrites(false),
                                                 kShortcuts,
                                                 {"HasAutostart(AllUsers)", "RegisterAutostart(CurrentUser)"},
                                                 kRelease}),
                                           true},
                             ProcedureCase{"InstallOverAnEarlierTreeThatFailsLeavesItsTreeSettingsAndAutostart",
                                           Procedure::Install,
                                           [](RecordingEnvironment& e) {
                                               e.files.productFolderExists = true;
                                               e.files.failingPayload = "hushbox";
                                           },
                                           Join({kStart, kNothingRunning, kFreshWritesFail, kRelease}), true},
                             ProcedureCase{"InstallForAllUsersKeepsTheUsersAutostartWhenTheMachinesFails",
                                           Procedure::Install,
                                           [](RecordingEnvironment& e) { e.shell.autostartFails = true; },
                                           Join({kStart,
                                                 kNothingRunning,
                                                 FreshWrites(false),
                                                 kShortcuts,
                                                 {"RegisterAutostart(AllUsers)"},
                                                 kRelease}),
                                           true},
                             ProcedureCase{"InstallUsesTheScopeChangedDuringAWait", Procedure::Install,
                                           [](RecordingEnvironment& e) {
                                               e.files.productFolderExists = true;
                                               e.waiting.hookWait = 2;  // the settings wait, after the folder's
                                               e.waiting.duringWait = [&e] {
                                                   e.window.scope = InstallScope::CurrentUser;
                                               };
                                           },
                                           Join({kStart, kNothingRunning, FreshWrites(true), kShortcuts,
                                                 kAutostartCurrentUser, kFinish}),
                                           false},
                             // One Run value at each logon after any sequence of installs: this account's
                             // install ends the machine's value where it may, and keeps to it where it may not.
                             ProcedureCase{"InstallForThisAccountOverTheMachinesValueDeletesIt", Procedure::Install,
                                           [](RecordingEnvironment& e) {
                                               e.window.scope = InstallScope::CurrentUser;
                                               e.shell.machineAutostart = true;
                                           },
                                           Join({kStart,
                                                 kNothingRunning,
                                                 FreshWrites(false),
                                                 kShortcuts,
                                                 {"HasAutostart(AllUsers)", "MayDeleteMachineAutostart",
                                                  "RegisterAutostart(CurrentUser)", "FlushAutostart(CurrentUser)",
                                                  "DeleteMachineAutostart", "FlushAutostart(AllUsers)"},
                                                 kFinish}),
                                           false},
                             ProcedureCase{
                                 "InstallForThisAccountKeepsToAMachinesValueItMayNotDelete", Procedure::Install,
                                 [](RecordingEnvironment& e) {
                                     e.window.scope = InstallScope::CurrentUser;
                                     e.shell.machineAutostart = true;
                                     e.shell.machineAutostartKept = true;
                                 },
                                 Join({kStart,
                                       kNothingRunning,
                                       FreshWrites(false),
                                       kShortcuts,
                                       {"HasAutostart(AllUsers)", "MayDeleteMachineAutostart",
                                        "StandardError(Kolvara keeps starting at each logon from the machine's Run "
                                        "value, which "
                                        "this account may not change: no Run value of this account's was added.)",
                                        "DeleteUserAutostart", "FlushAutostart(CurrentUser)"},
                                       kFinish}),
                                 false},
                             ProcedureCase{"UpdateOverBothValuesOfAKilledInstallKeepsTheMachines", Procedure::Update,
                                           [](RecordingEnvironment& e) {
                                               e.shell.machineAutostart = true;
                                               e.shell.userAutostart = true;
                                           },
                                           Join({kStart,
                                                 kNothingRunning,
                                                 kAllWrite,
                                                 kShortcuts,
                                                 {"HasAutostart(AllUsers)", "HasAutostart(CurrentUser)",
                                                  "DeleteUserAutostart", "FlushAutostart(CurrentUser)"},
                                                 kFinish}),
                                           false},
                             // A shortcut not made fails no run, and is said on standard error.
                             ProcedureCase{"UpdateSaysEachShortcutNotMadeAndGoesOn", Procedure::Update,
                                           [](RecordingEnvironment& e) {
                                               e.shell.shortcutNotMade = "The shortcut was not made.";
                                           },
                                           Join({kStart,
                                                 kNothingRunning,
                                                 kAllWrite,
                                                 {"SetBusy(off)", "CreateDesktopShortcut(\\Kolvara.lnk)",
                                                  "StandardError(The shortcut was not made.)",
                                                  "CreateDesktopShortcut(\\Hushbox.lnk)",
                                                  "StandardError(The shortcut was not made.)"},
                                                 kOneAutostart,
                                                 kFinish}),
                                           false},
                             ProcedureCase{
                                 "UpdateWithNothingRunning", Procedure::Update,
                                 [](RecordingEnvironment& e) { e.files.productFolderExists = true; },
                                 Join({kStart, kNothingRunning, kAllWrite, kShortcuts, kOneAutostart, kFinish}), false},
                             ProcedureCase{"UpdateStopsTwoRunningPrograms", Procedure::Update,
                                           [](RecordingEnvironment& e) {
                                               e.programs.running = {"kolvara.exe", "hushbox.exe"};
                                           },
                                           Join({kStart, kKolvaraAndHushboxRunning, kAllWrite, kShortcuts,
                                                 kOneAutostart, kFinish}),
                                           false},
                             ProcedureCase{"UpdateStopsAtTheProgramFilesWhenTheFolderIsMissing", Procedure::Update,
                                           [](RecordingEnvironment& e) { e.files.failingPayload = "kolvara"; },
                                           Join({kStart, kNothingRunning, kAllWrite, kRelease}), true}),
                         [](const ::testing::TestParamInfo<ProcedureCase>& info) {
                             return std::string(info.param.name);
                         });

// The page and the product are for a person: one who can see the window station, and
// never the system account, also where somebody sees it (a remote support tool).
// Every wait of a procedure, the file patience's included, is made while it holds its
// turn of the lock: none falls before the lock is taken or after it is let go.
TEST(Waits, EveryWaitOfAProcedureIsMadeUnderTheLock) {
    for (Procedure procedure : {Procedure::Update, Procedure::Install}) {
        RecordingEnvironment env;
        env.files.heldPauses = 2;
        env.programs.running = {"kolvara.exe"};
        {
            RunLocks locks;
            procedure == Procedure::Update ? UpdateProduct(env, locks) : InstallProduct(env, locks);
        }
        auto taken = std::find(env.calls.begin(), env.calls.end(), "AcquireInstallLock(120000, both)");
        auto released = std::find(env.calls.begin(), env.calls.end(), "ReleaseInstallLock");
        ASSERT_NE(taken, env.calls.end());
        ASSERT_NE(released, env.calls.end());
        int waits = 0;
        for (auto call = env.calls.begin(); call != env.calls.end(); ++call) {
            bool wait = call->starts_with("WaitWithMessages") || call->starts_with("PauseForHeldFile") ||
                        call->starts_with("WaitForObject") || *call == "ProcessPendingMessages";
            if (!wait) continue;
            ++waits;
            EXPECT_TRUE(call > taken && call < released) << *call << " outside the lock";
        }
        EXPECT_GE(std::count(env.calls.begin(), env.calls.end(), "PauseForHeldFile(20)"), 2);
        EXPECT_GT(waits, 3);
    }
}

// What the recovery finds that ended runs kept is handed to the write, which removes
// it once its change is done, in an update and a fresh install alike.
TEST(EndedRuns, TheirKeptOldFilesGoToTheWriteThatRemovesThem) {
    const std::string kept = "C:\\Zentrovia\\Kolvara\\kolvara.exe.fffffff0-0.viejo";
    std::string write = kAllWrite[0];
    write.insert(write.size() - 1, "; then removes " + kept);
    for (Procedure procedure : {Procedure::Update, Procedure::Install}) {
        RecordingEnvironment env;
        env.files.keptByEndedRuns = {kept};
        RunLocks locks;
        procedure == Procedure::Update ? UpdateProduct(env, locks) : InstallProduct(env, locks);
        EXPECT_NE(std::find(env.calls.begin(), env.calls.end(), write), env.calls.end())
            << (procedure == Procedure::Update ? "update" : "install");
    }
}

// The page and the product are for a person: one who can see the window station, and
// never the system account, also where somebody sees it (a remote support tool).
TEST(PageAndProduct, StartOnlyForAPersonWhoCanSeeThem) {
    struct Case {
        bool visible, localSystem, starts;
    };
    // All four combinations of the two inputs. Only visible and not the system account starts
    // anything.
    const Case cases[] = {{true, false, true}, {true, true, false}, {false, false, false}, {false, true, false}};
    for (const Case& c : cases)
        EXPECT_EQ(StartsPageAndProduct(c.visible, c.localSystem), c.starts) << c.visible << " " << c.localSystem;
}

}  // namespace
}  // namespace kolvara
