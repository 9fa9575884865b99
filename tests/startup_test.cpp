// What start-up does for each command line, proven against a recording environment.

#include <gtest/gtest.h>

#include "engine/error_texts.h"
#include "engine/startup.h"
#include "expected_calls.h"
#include "recording_environment.h"

namespace kolvara {

namespace {

using testing::RecordingEnvironment;
using namespace testing::expected;

const Calls kAbsentProduct = {"HideProgressBar", "FolderExists(C:\\Zentrovia\\Kolvara)",
                              "SetScopeLabel(Instalar para:)", "ShowButtonPage(Install)"};
const Calls kPresentProduct = {"HideProgressBar", "FolderExists(C:\\Zentrovia\\Kolvara)",
                               "SetScopeLabel(Instalación Nueva para:)", "ShowButtonPage(Update)"};
const Calls kSilentInstall = Join({{"SelectScope(CurrentUser)"}, Install(kAutostartCurrentUser)});
const Calls kAllUsersInstall = Join({{"SelectScope(AllUsers)"}, Install(kAutostartAllUsers)});
const Calls kSilentUpdate = kUpdate;
// The silent install as the first procedure of a run that goes on.
const Calls kSilentInstallInTurn = Join({{"SelectScope(CurrentUser)"},
                                         kStart,
                                         kNothingRunning,
                                         FreshWrites(false),
                                         kShortcuts,
                                         kAutostartCurrentUser,
                                         kFinishInTurn});
// The update as the first procedure of a run that goes on.
const Calls kUpdateFirstInTurn = Join({kStart, kNothingRunning, kAllWrite, kShortcuts, kOneAutostart, kFinishInTurn});
// An update after another procedure of the same run, which ends the turn.
const Calls kUpdateInTurn = Join({kStartInTurn, kNothingRunning, kAllWrite, kShortcuts, kOneAutostart, kFinish});

const std::string kRefusedLine =
    "StandardError(The installation for all users needs administrator rights. Nothing was installed.)";
const std::string kRefused =
    "ShowMessage(La instalación para todos los usuarios necesita derechos de administrador. No se ha instalado nada.)";

const std::string kSkippedSilent =
    "StandardError(Skipped -s: one run makes one fresh install, and this one has made it.)";

// No switch did anything and somebody can see: the window opens for the user to choose.
const StartupOutcome kShow{StartupEnd::ShowWindow, 0};
// The end of a run whose work was done in this process. After a relaunch the outcome is Exit
// instead, even when the copy succeeded with 0.
const StartupOutcome kEnd{StartupEnd::EndApplication, 0};
// Ends with a code for the caller. The cases use 0 after a successful copy, 1 for a failure or
// refusal, and 1618 when another run kept the lock. A copy's own code is passed on unchanged: a
// copy that ends with 1618 makes the first process end with 1618, with the line for that code on
// standard error.
StartupOutcome Exit(int code) { return {StartupEnd::ExitProcess, code}; }

// One row: the arguments, the machine they meet, and the two results to check, the full call log
// and the way the process should end.
struct CommandLineCase {
    const char* name;
    // Without the program's own name: an empty list is a start with no arguments.
    std::vector<std::string> args;
    std::function<void(RecordingEnvironment&)> machine;
    Calls expected;
    StartupOutcome outcome;
};

// Keeps failure messages to the row's name, as GoogleTest would otherwise print the bytes of the
// struct.
void PrintTo(const CommandLineCase& c, std::ostream* os) { *os << c.name; }

class CommandLine : public ::testing::TestWithParam<CommandLineCase> {};

// Both results are needed. The log alone can't tell a window left open from a process that ends,
// and the outcome alone can't tell whether anything was installed.
TEST_P(CommandLine, DecidesBetweenWindowAndUnattendedRun) {
    const CommandLineCase& c = GetParam();
    RecordingEnvironment env;
    c.machine(env);
    // EXPECT_EQ goes on after a mismatch, so a wrong outcome still lets the log be compared and
    // both differences are reported.
    EXPECT_EQ(CreateMainForm(env, c.args), c.outcome);
    EXPECT_EQ(env.calls, c.expected);
}

void Nothing(RecordingEnvironment&) {}
void Elevated(RecordingEnvironment& e) { e.process.elevated = true; }
void Failing(RecordingEnvironment& e) { e.files.failingPayload = "kolvara"; }
// The machine of set, in a window station that nobody sees.
std::function<void(RecordingEnvironment&)> Hidden(std::function<void(RecordingEnvironment&)> set) {
    return [set](RecordingEnvironment& e) {
        set(e);
        e.reporting.somebodyCanSee = false;
    };
}

const std::string kUpdateErrorLine =
    "StandardError(Unable to create file \"C:\\Zentrovia\\Kolvara\\kolvara.exe\": Access denied.)";
const std::string kUpdateError =
    "ShowErrorPrompt(Unable to create file \"C:\\Zentrovia\\Kolvara\\kolvara.exe\": Access denied.\r\n\r\n"
    "Press OK to ignore and risk data corruption.\r\nPress Abort to kill the program.)";
// An update whose first file cannot be written: the lock goes before the error is told.
const Calls kFailedUpdate =
    Join({kAbsentProduct, kStart, kNothingRunning, kAllWrite, kRelease, {kUpdateErrorLine, kUpdateError}});

INSTANTIATE_TEST_SUITE_P(Engine, CommandLine,
                         ::testing::Values(
                             CommandLineCase{"NoArgumentShowsTheInstallPage", {}, Nothing, kAbsentProduct, kShow},
                             CommandLineCase{"NoArgumentWithProductShowsTheUpdatePage",
                                             {},
                                             [](RecordingEnvironment& e) { e.files.productFolderExists = true; },
                                             kPresentProduct,
                                             kShow},
                             CommandLineCase{"SilentInstallsForTheCurrentUser",
                                             {"-s"},
                                             Nothing,
                                             Join({kAbsentProduct, kSilentInstall}),
                                             kEnd},
                             CommandLineCase{
                                 "UpdateRunsTheUpdate", {"-u"}, Nothing, Join({kAbsentProduct, kSilentUpdate}), kEnd},
                             CommandLineCase{"AllUsersElevatedInstallsInPlace",
                                             {"-all"},
                                             Elevated,
                                             Join({kAbsentProduct, {"IsProcessElevated"}, kAllUsersInstall}),
                                             kEnd},
                             CommandLineCase{"AllUsersNotElevatedRelaunchesWithTheMarkerThenOpensPageAndProduct",
                                             {"-all"},
                                             Nothing,
                                             Join({kAbsentProduct,
                                                   {"IsProcessElevated"},
                                                   kThroughCopy,
                                                   kPageAndProduct,
                                                   kReleaseAfterCopy}),
                                             Exit(0)},
                             CommandLineCase{
                                 "AllUsersEndsWithTheCodeOfACopyThatFailed",
                                 {"-all"},
                                 [](RecordingEnvironment& e) { e.process.copyExit = 1; },
                                 Join({kAbsentProduct,
                                       {"IsProcessElevated"},
                                       kThroughCopy,
                                       kReleaseAfterCopy,
                                       {"StandardError(The elevated copy of the installer ended with exit code 1.)"}}),
                                 Exit(1)},
                             CommandLineCase{"AllUsersWhoseCopyCannotStartSaysSoAndEndsWithOne",
                                             {"-all", "-s"},
                                             [](RecordingEnvironment& e) { e.process.copyExit = std::nullopt; },
                                             Join({kAbsentProduct,
                                                   {"IsProcessElevated"},
                                                   kCopyNeverStarts,
                                                   kReleaseAfterCopy,
                                                   {kRefusedLine, kRefused}}),
                                             Exit(1)},
                             CommandLineCase{
                                 "AllUsersWhoseCopyCannotStartForAnotherReasonGivesTheSystemsWords",
                                 {"-all"},
                                 [](RecordingEnvironment& e) {
                                     e.process.copyExit = std::nullopt;
                                     e.process.copyWhyNot = "File not found.";
                                 },
                                 Join({kAbsentProduct,
                                       {"IsProcessElevated"},
                                       kCopyNeverStarts,
                                       kReleaseAfterCopy,
                                       {"StandardError(The installation for all users needs administrator rights. "
                                        "Nothing was installed. File not "
                                        "found.)",
                                        "ShowMessage(La instalación para todos los usuarios necesita derechos de "
                                        "administrador. No se ha instalado nada.\r\nFile not found.)"}}),
                                 Exit(1)},
                             CommandLineCase{"AllUsersOnWindowsXpNeverAsksTheToken",
                                             {"-all"},
                                             [](RecordingEnvironment& e) {
                                                 e.process.version = {5, 1};
                                             },
                                             Join({kAbsentProduct, kAllUsersInstall}),
                                             kEnd},
                             CommandLineCase{"AllUsersOnWindows2000AsksTheToken",
                                             {"-all"},
                                             [](RecordingEnvironment& e) {
                                                 e.process.version = {5, 0};
                                                 e.process.elevated = true;
                                             },
                                             Join({kAbsentProduct, {"IsProcessElevated"}, kAllUsersInstall}),
                                             kEnd},
                             CommandLineCase{"CapitalSIsNoSwitch", {"-S"}, Nothing, kAbsentProduct, kShow},
                             CommandLineCase{"SlashSIsNoSwitch", {"/s"}, Nothing, kAbsentProduct, kShow},
                             CommandLineCase{"TrailingSpaceIsNoSwitch", {"-s "}, Nothing, kAbsentProduct, kShow},
                             CommandLineCase{"DoubleDashAllIsNoSwitch", {"--all"}, Nothing, kAbsentProduct, kShow},
                             // One turn of the lock for the whole run: nobody else's run comes in between.
                             CommandLineCase{"InstallThenUpdateRunBothInOrderInOneTurn",
                                             {"-s", "-u"},
                                             Nothing,
                                             Join({kAbsentProduct, kSilentInstallInTurn, kUpdateInTurn}),
                                             kEnd},
                             // "-all" decides its own elevation: an update before it changes nothing of this
                             // process's rights. Its copy changes the machine under the change lock, which
                             // the update's turn lets go for it.
                             CommandLineCase{"UpdateBeforeAllUsersStillStartsTheCopy",
                                             {"-u", "-all"},
                                             Nothing,
                                             Join({kAbsentProduct,
                                                   kUpdateFirstInTurn,
                                                   {"IsProcessElevated", "ReleaseChangeLock", "CopyMarker",
                                                    kCopyStarted, kWaitForTheCopy},
                                                   kPageAndProduct,
                                                   kReleaseAfterCopy}),
                                             Exit(0)},
                             CommandLineCase{"UpdateBeforeAllUsersElevatedInstallsInTheSameTurn",
                                             {"-u", "-all"},
                                             Elevated,
                                             Join({kAbsentProduct,
                                                   kUpdateFirstInTurn,
                                                   {"IsProcessElevated", "SelectScope(AllUsers)"},
                                                   kStartInTurn,
                                                   kNothingRunning,
                                                   FreshWrites(false),
                                                   kShortcuts,
                                                   kAutostartAllUsers,
                                                   kFinish}),
                                             kEnd},
                             CommandLineCase{"UnknownArgumentsAreIgnored",
                                             {"--verbose", "-s", "extra"},
                                             Nothing,
                                             Join({kAbsentProduct, kSilentInstall}),
                                             kEnd},
                             CommandLineCase{"MarkedCopyStillNotElevatedDoesNotRelaunch",
                                             {"-all", "--copia-elevada"},
                                             Nothing,
                                             Join({kAbsentProduct, {"IsProcessElevated", kRefusedLine, kRefused}}),
                                             Exit(1)},
                             // The lock is its first process's, which holds it for the copy: waiting for it
                             // here would wait for that process, which waits for this one.
                             CommandLineCase{"CopyOfALiveFirstProcessTakesNoLockAndLeavesPageAndProductToIt",
                                             {"-all", "--copia-elevada=" + std::string(32, '7')},
                                             [](RecordingEnvironment& e) {
                                                 e.process.elevated = true;
                                                 e.process.copyOfFirstProcess = true;
                                             },
                                             Join({kAbsentProduct,
                                                   {"IsProcessElevated", "SelectScope(AllUsers)"},
                                                   InstallAsCopy(kAutostartAllUsers)}),
                                             kEnd},
                             // The change lock held past the bound (a copy of a first process that has ended,
                             // still at work): this copy changes nothing, and its first process hears 1618.
                             CommandLineCase{"CopyWhoseChangeLockStaysHeldEndsWithTheCodeForTryAgain",
                                             {"-all", "--copia-elevada=" + std::string(32, '7')},
                                             [](RecordingEnvironment& e) {
                                                 e.process.elevated = true;
                                                 e.process.copyOfFirstProcess = true;
                                                 e.lock.outcome = LockOutcome::AnotherRun;
                                             },
                                             Join({kAbsentProduct,
                                                   {"IsProcessElevated", "SelectScope(AllUsers)"},
                                                   kStartOfCopy,
                                                   {"StandardError(Another installation of Kolvara is still running.)",
                                                    "ShowErrorPrompt(Another installation of Kolvara is still "
                                                    "running.\r\n\r\nPress OK to ignore and risk data "
                                                    "corruption.\r\nPress Abort to kill the program.)"}}),
                                             Exit(1618)},
                             // Typed by hand, or left by a first process that is gone: an install like any other.
                             CommandLineCase{"MarkerNoFirstProcessVouchesForInstallsLikeAnyOther",
                                             {"-all", "--copia-elevada"},
                                             Elevated,
                                             Join({kAbsentProduct, {"IsProcessElevated"}, kAllUsersInstall}),
                                             kEnd},
                             CommandLineCase{
                                 "AllUsersUnderAnotherRunsLockStartsNoCopyAndEndsWithTheCodeForTryAgain",
                                 {"-all"},
                                 [](RecordingEnvironment& e) { e.lock.outcome = LockOutcome::AnotherRun; },
                                 Join({kAbsentProduct,
                                       {"IsProcessElevated", "AcquireInstallLock(120000, installer)"},
                                       {"StandardError(Another installation of Kolvara is still running.)",
                                        "ShowErrorPrompt(Another installation of Kolvara is still running.\r\n\r\n"
                                        "Press OK to ignore and risk data corruption.\r\nPress Abort to kill the "
                                        "program.)"}}),
                                 Exit(1618)},
                             CommandLineCase{"UnattendedErrorShowsThePromptThenExitsWithOne",
                                             {"-u", "-s"},
                                             [](RecordingEnvironment& e) { e.files.failingPayload = "kolvara"; },
                                             kFailedUpdate,
                                             Exit(1)},
                             CommandLineCase{"UnattendedErrorExitsWithOneAlsoAfterAbort",
                                             {"-u"},
                                             [](RecordingEnvironment& e) {
                                                 e.files.failingPayload = "kolvara";
                                                 e.reporting.promptAnswer = PromptChoice::Abort;
                                             },
                                             kFailedUpdate,
                                             Exit(1)},
                             // Where nobody can see, nothing waits for a person, and nothing is started for one.
                             CommandLineCase{"HiddenFailingRunShowsNoPromptAndEndsWithOne",
                                             {"-s"},
                                             Hidden(Failing),
                                             Join({kAbsentProduct,
                                                   {"SelectScope(CurrentUser)"},
                                                   kStart,
                                                   kNothingRunning,
                                                   kFreshWritesFail,
                                                   kRelease,
                                                   {kUpdateErrorLine}}),
                                             Exit(1)},
                             CommandLineCase{"HiddenAllUsersWithoutElevationAsksNoConsent",
                                             {"-all"},
                                             Hidden(Nothing),
                                             Join({kAbsentProduct, {"IsProcessElevated", kRefusedLine}}),
                                             Exit(1)},
                             CommandLineCase{"HiddenMarkedCopyStillNotElevatedSaysItOnlyToStandardError",
                                             {"-all", "--copia-elevada"},
                                             Hidden(Nothing),
                                             Join({kAbsentProduct, {"IsProcessElevated", kRefusedLine}}),
                                             Exit(1)},
                             CommandLineCase{"HiddenRunWithoutASwitchSaysWhichThereAreAndEndsWithOne",
                                             {"/S"},
                                             Hidden(Nothing),
                                             Join({kAbsentProduct,
                                                   {"StandardError(No switch to run: the installer takes -s (install "
                                                    "for this account), -u "
                                                    "(update) or -all (install for all users).)"}}),
                                             Exit(1)},
                             // One run makes one fresh install: the machine's Run value and the user's would
                             // start the product twice at that user's logon. An update after it still runs.
                             CommandLineCase{"AllUsersThenSilentMakesOneFreshInstall",
                                             {"-all", "-s", "-u"},
                                             Elevated,
                                             Join({kAbsentProduct,
                                                   {"IsProcessElevated", "SelectScope(AllUsers)"},
                                                   kStart,
                                                   kNothingRunning,
                                                   FreshWrites(false),
                                                   kShortcuts,
                                                   kAutostartAllUsers,
                                                   kFinishInTurn,
                                                   {"StandardError(Skipped -s: one run makes one fresh install, and "
                                                    "this one has made it.)"},
                                                   kUpdateInTurn}),
                                             kEnd},
                             CommandLineCase{"SilentTwiceMakesOneFreshInstall",
                                             {"-s", "-s"},
                                             Nothing,
                                             Join({kAbsentProduct,
                                                   kSilentInstallInTurn,
                                                   {"StandardError(Skipped -s: one run makes one fresh install, and "
                                                    "this one has made it.)"},
                                                   kRelease}),
                                             kEnd},
                             CommandLineCase{"HiddenAllUsersInstallsWithoutPageAndProduct",
                                             {"-all"},
                                             Hidden(Elevated),
                                             Join({kAbsentProduct,
                                                   {"IsProcessElevated", "SelectScope(AllUsers)"},
                                                   InstallWithoutPageAndProduct(kAutostartAllUsers)}),
                                             kEnd},
                             CommandLineCase{"SystemAccountInAVisibleSessionStartsNeitherPageNorProduct",
                                             {"-u"},
                                             [](RecordingEnvironment& e) { e.process.localSystem = true; },
                                             Join({kAbsentProduct,
                                                   kStart,
                                                   kNothingRunning,
                                                   kAllWrite,
                                                   kShortcuts,
                                                   kOneAutostart,
                                                   {"CloseMainWindow"},
                                                   kRelease}),
                                             kEnd},
                             // Another run kept the lock past the wait: nothing of the procedure ran, and a
                             // deployment tool learns that it may try again later.
                             CommandLineCase{
                                 "LockKeptByAnotherRunEndsWithTheCodeForTryAgain",
                                 {"-u"},
                                 [](RecordingEnvironment& e) { e.lock.outcome = LockOutcome::AnotherRun; },
                                 Join({kAbsentProduct,
                                       kStart,
                                       {"StandardError(Another installation of Kolvara is still running.)",
                                        "ShowErrorPrompt(Another installation of Kolvara is still running.\r\n\r\n"
                                        "Press OK to ignore and risk data corruption.\r\nPress Abort to kill the "
                                        "program.)"}}),
                                 Exit(1618)},
                             CommandLineCase{
                                 "LockNameHeldByAnotherProgramSaysSoAndEndsWithOne",
                                 {"-s"},
                                 Hidden([](RecordingEnvironment& e) { e.lock.outcome = LockOutcome::AnotherProgram; }),
                                 Join(
                                     {kAbsentProduct,
                                      {"SelectScope(CurrentUser)"},
                                      kStart,
                                      {"StandardError(The installation lock of Kolvara is held by another program.)"}}),
                                 Exit(1)},
                             // The copy for all users writes to no standard error of its caller's: the first
                             // process says how it ended.
                             CommandLineCase{
                                 "FailedCopyForAllUsersLeavesItsLineOnStandardError",
                                 {"-all"},
                                 [](RecordingEnvironment& e) { e.process.copyExit = 1618; },
                                 Join({kAbsentProduct,
                                       {"IsProcessElevated"},
                                       kThroughCopy,
                                       kReleaseAfterCopy,
                                       {"StandardError(Another installation of Kolvara is still running.)"}}),
                                 Exit(1618)},
                             // The system's words for a token that cannot be read reach only a person who can see.
                             CommandLineCase{
                                 "UnreadableTokenIsSaidWhereSomebodySees",
                                 {"-all"},
                                 [](RecordingEnvironment& e) { e.process.unreadableToken = "Access denied."; },
                                 Join({kAbsentProduct,
                                       {"IsProcessElevated", "ShowMessage(Access denied.)"},
                                       kThroughCopy,
                                       kPageAndProduct,
                                       kReleaseAfterCopy}),
                                 Exit(0)},
                             CommandLineCase{
                                 "UnreadableTokenIsSaidToNobodyWhereNobodySees",
                                 {"-all"},
                                 Hidden([](RecordingEnvironment& e) { e.process.unreadableToken = "Access denied."; }),
                                 Join({kAbsentProduct, {"IsProcessElevated", kRefusedLine}}),
                                 Exit(1)}),
                         [](const ::testing::TestParamInfo<CommandLineCase>& info) {
                             return std::string(info.param.name);
                         });

// Where the window itself cannot be made (the last resort): the same rule as every
// unattended failure, the line on standard error and the prompt only for a person.
TEST(LastResort, WritesItsLineAndShowsThePromptOnlyWhereSomebodySees) {
    for (bool visible : {true, false}) {
        RecordingEnvironment env;
        env.reporting.somebodyCanSee = visible;
        EXPECT_EQ(FailUnattended(env.reporting, "Error creating window"), 1);
        Calls expected = {"StandardError(Error creating window.)"};
        if (visible)
            expected.push_back(
                "ShowErrorPrompt(Error creating window.\r\n\r\nPress OK to ignore and risk data "
                "corruption.\r\nPress Abort to kill the program.)");
        EXPECT_EQ(env.calls, expected) << visible;
    }
}

// shown holds only the part that varies: the message with its full stop and the blank line. The
// two fixed sentences are added in the comparison.
struct PromptCase {
    const char* message;
    const char* shown;
};

TEST(ErrorPrompt, AddsAFullStopOnlyWhenMissing) {
    // "Stream write error" gains a full stop, while "Access denied." keeps the one it has and
    // doesn't become "Access denied..".
    const PromptCase cases[] = {
        {"Stream write error", "Stream write error.\r\n\r\n"},
        {"Access denied.", "Access denied.\r\n\r\n"},
        {"", ".\r\n\r\n"},
    };
    for (const PromptCase& c : cases)
        EXPECT_EQ(ErrorPromptText(c.message), std::string(c.shown) +
                                                  "Press OK to ignore and risk data corruption.\r\n"
                                                  "Press Abort to kill the program.")
            << c.message;
}

}  // namespace
}  // namespace kolvara
