// Deployment tools: a service's window station nobody sees, one installer at a time under
// the machine's lock, the lock held past its bound, and standard error.

#include "e2e_support.h"

namespace kolvara::testing {

using namespace kolvara::system;
using namespace kolvara::ui;
namespace {

// ---- Deployed by a management tool ------------------------------------------------------

const wchar_t kServiceFolder[] = L"C:\\kolvara-service";

// What the service saw of the program it ran: its exit code ("timeout" when it still ran
// at the limit) and the most windows it showed at once on the service's desktop.
struct Deployment {
    std::string exit;
    int windows = -1;
    friend bool operator==(const Deployment&, const Deployment&) = default;
};
void PrintTo(const Deployment& d, std::ostream* os) { *os << "exit=" << d.exit << " windows=" << d.windows; }

DWORD RunSc(const std::wstring& arguments) {
    SECURITY_ATTRIBUTES inherited{sizeof(inherited), nullptr, TRUE};
    UniqueFile quiet(::CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited, OPEN_EXISTING,
                                   0, nullptr));
    ChildProcess sc(L"C:\\windows\\system32\\sc.exe", arguments, Rights::AsCaller, quiet.get());
    return sc.WaitForExit();
}

// The installer run as a deployment tool runs it: from a service, in the window station
// nobody sees (which the installer inherits), with nothing but its exit code read.
class DeploymentTool {
public:
    DeploymentTool() {
        ::CreateDirectoryW(kServiceFolder, nullptr);
        program_ = std::wstring(kServiceFolder) + L"\\deployment_service.exe";
        ::CopyFileW(g_deploymentService.c_str(), program_.c_str(), FALSE);
        RunSc(L"create KolvaraDeploy binPath= " + program_);
    }
    ~DeploymentTool() {
        Wait(60000);
        RunSc(L"delete KolvaraDeploy");
    }
    DeploymentTool(const DeploymentTool&) = delete;
    DeploymentTool& operator=(const DeploymentTool&) = delete;

    // Starts the installer with those arguments; ended by the service at the limit.
    void Start(const std::wstring& arguments, DWORD limitMs = 30000) {
        ::DeleteFileW(Result().c_str());
        std::string request = WideToUtf8(L"\"" + g_installer + L"\" " + arguments) + "\r\n" +
                              WideToUtf8(g_programsLog) + "\r\n" + std::to_string(limitMs) + "\r\n";
        WriteFileBytes(WideToUtf8(std::wstring(kServiceFolder) + L"\\request.txt"),
                       std::vector<std::byte>(reinterpret_cast<const std::byte*>(request.data()),
                                              reinterpret_cast<const std::byte*>(request.data() + request.size())));
        started_ = RunSc(L"start KolvaraDeploy") == 0;
    }
    // What the service reported, once it has.
    Deployment Wait(DWORD timeoutMs = 45000) {
        if (!started_) return {"service not started", -1};
        started_ = false;
        if (!WaitUntil([&] { return Exists(WideToUtf8(Result())); }, timeoutMs)) return {"no report", -1};
        char exit[64] = {};
        Deployment d;
        if (std::sscanf(ReadText(Result()).c_str(), "exit=%63s windows=%d", exit, &d.windows) != 2) return {"?", -1};
        d.exit = exit;
        // The service has stopped once it is no longer listed as running.
        WaitUntil([] { return !IsProcessRunning("deployment_service.exe"); }, 10000);
        return d;
    }

    // What the program wrote to its standard error, once the service has reported.
    static std::string StandardError() { return ReadText(std::wstring(kServiceFolder) + L"\\stderr.txt"); }

private:
    static std::wstring Result() { return std::wstring(kServiceFolder) + L"\\result.txt"; }
    std::wstring program_;
    bool started_ = false;
};

class Deployed : public EndToEnd {};

const Deployment kEndedWithOneAndShowedNothing{"1", 0};
const Deployment kEndedWithZeroAndShowedNothing{"0", 0};

// A file where the maker's folder should be: every install fails. Nobody could close a
// prompt there, so none is shown, and the tool hears 1 at once.
TEST_F(Deployed, AFailingRunEndsByItselfWithOneAndShowsNothing) {
    WriteFileBytes("C:\\Zentrovia", {std::byte{'x'}});
    DeploymentTool tool;
    for (const wchar_t* arguments : {L"-all", L"-s"}) {
        tool.Start(arguments);
        EXPECT_EQ(tool.Wait(), kEndedWithOneAndShowedNothing) << WideToUtf8(arguments);
    }
}

TEST_F(Deployed, AllUsersInstallsAndStartsNeitherPageNorProduct) {
    DeploymentTool tool;
    tool.Start(L"-all");
    EXPECT_EQ(tool.Wait(), kEndedWithZeroAndShowedNothing);
    EXPECT_TRUE(ProgramFilesAreThePayloads());
    EXPECT_EQ(RunValue(HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY), kQuotedProduct);
    ExpectShortcutsIn(DesktopFolder());
    EXPECT_EQ(Pages(0), std::vector<std::string>{}) << "a page opened for nobody";
    EXPECT_EQ(ProductStarts(0), std::vector<std::string>{}) << "the product started for nobody";
}

// A program that holds the name that once covered the product's start holds no
// deployment up: it ends well within the time the service gives it.
TEST_F(Deployed, AHolderOfAnotherNameOfOursHoldsNoDeploymentUp) {
    LockHolder squatter("Global\\Zentrovia.Kolvara.Inicio", LockHolder::Maker::AnotherProgram);
    DeploymentTool tool;
    tool.Start(L"-s", 20000);
    EXPECT_EQ(tool.Wait(), kEndedWithZeroAndShowedNothing);
    EXPECT_TRUE(ProgramFilesAreThePayloads());
}

// A packager's habit: "/S" is no switch. There is no window to wait in: the tool's log
// hears which switches there are.
TEST_F(Deployed, WithoutASwitchTheRunSaysWhichThereAreEndsWithOneAndChangesNothing) {
    DeploymentTool tool;
    for (const wchar_t* arguments : {L"/S", L"-S", L"/silent", L"--all", L""}) {
        tool.Start(arguments);
        EXPECT_EQ(tool.Wait(), kEndedWithOneAndShowedNothing) << WideToUtf8(arguments);
        EXPECT_EQ(tool.StandardError(),
                  "No switch to run: the installer takes -s (install for this account), -u (update) or -all "
                  "(install for all users).\r\n")
            << WideToUtf8(arguments);
    }
    EXPECT_FALSE(Exists("C:\\Zentrovia"));
}

// One run makes one fresh install: "-all -s" would leave the machine's Run value and the
// user's, and start the product twice at that user's logon. The second is skipped, said
// on standard error; an update after it still runs.
// In either order: the first fresh install is the run's, with its own Run value.
TEST_F(Deployed, OneRunMakesOneFreshInstall) {
    struct Case {
        const wchar_t* arguments;
        const char* skipped;
        const wchar_t* machineValue;
        const wchar_t* userValue;
    };
    for (const Case& c : {Case{L"-all -s -u", "-s", kQuotedProduct, L"(no value)"},
                          Case{L"-s -all -u", "-all", L"(no value)", kQuotedProduct}}) {
        ResetMachine();
        DeploymentTool tool;
        tool.Start(c.arguments);
        EXPECT_EQ(tool.Wait(), kEndedWithZeroAndShowedNothing) << WideToUtf8(c.arguments);
        EXPECT_EQ(tool.StandardError(), std::string("Skipped ") + c.skipped +
                                            ": one run makes one fresh install, and this one has made it.\r\n")
            << WideToUtf8(c.arguments);
        EXPECT_EQ(RunValue(HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY), c.machineValue) << WideToUtf8(c.arguments);
        EXPECT_EQ(RunValue(HKEY_CURRENT_USER), c.userValue) << WideToUtf8(c.arguments);
        EXPECT_TRUE(ProgramFilesAreThePayloads()) << WideToUtf8(c.arguments);
    }
}

// ---- One installer at a time ------------------------------------------------------------

const std::string kInstallLock(InstallLayout::InstallLockName);

// Installers started from the desktop, side by side; each prompt that appears is read
// and closed, so that a run that would wait on one still ends.
std::vector<Outcome> RunTogether(std::vector<std::unique_ptr<ChildProcess>>& runs) {
    std::vector<Outcome> outcomes(runs.size());
    for (int i = 0; i < 1800; ++i) {
        bool all = true;
        for (size_t r = 0; r < runs.size(); ++r) {
            if (outcomes[r].exitCode != STILL_ACTIVE) continue;
            if (HWND prompt = runs[r]->WaitForWindow(L"#32770", 0)) {
                outcomes[r].prompt = PromptText(prompt);
                PressButton(prompt, IDOK);
            }
            outcomes[r].exitCode = runs[r]->WaitForExit(0);
            all = all && outcomes[r].exitCode != STILL_ACTIVE;
        }
        if (all) break;
        ::Sleep(50);
    }
    return outcomes;
}

// The deployment's hidden "-all", and the update program's "-u" on the desktop half a
// second later while the product runs. Each alone would break the other: the update
// starts the product, whose file the install then cannot replace.
TEST_F(Deployed, AHiddenInstallAndADesktopUpdateRunOneAfterTheOther) {
    MakeEarlierInstall();
    ChildProcess product(Utf8ToWide(kProgramFiles[0]), L"");
    product.WaitUntilIdle();
    DeploymentTool tool;
    tool.Start(L"-all");
    ASSERT_TRUE(WaitUntil([] { return IsProcessRunning("KolvaraSetup.exe"); }, 20000));
    ::Sleep(500);  // the scenario's half second, not a condition
    Outcome update = Run(L"-u");
    EXPECT_EQ(tool.Wait(), kEndedWithZeroAndShowedNothing);
    EXPECT_EQ(update, kClean);
    EXPECT_TRUE(product.Ended());
    EXPECT_TRUE(ProgramFilesAreThePayloads());
    EXPECT_EQ(Pages(1), kHomePageOnce) << "the desktop's update opens the page, the hidden install does not";
    EXPECT_EQ(ProductsRunning(2), 1u);
}

// Over an earlier install with the product running, 0.3 s apart: alone, the second
// would start the product while the first still has its files to write.
TEST_F(EndToEnd, TwoSilentInstallsAtOnceRunOneAfterTheOther) {
    MakeEarlierInstall();
    ChildProcess product(Utf8ToWide(kProgramFiles[0]), L"");
    product.WaitUntilIdle();
    std::vector<std::unique_ptr<ChildProcess>> runs;
    runs.push_back(std::make_unique<ChildProcess>(g_installer, L"-s"));
    ::Sleep(300);  // the scenario's 0.3 s, not a condition
    runs.push_back(std::make_unique<ChildProcess>(g_installer, L"-s"));
    std::vector<Outcome> outcomes = RunTogether(runs);
    EXPECT_EQ(outcomes, std::vector<Outcome>(2, kClean));
    EXPECT_TRUE(ProgramFilesAreThePayloads());
    EXPECT_EQ(Pages(2), (std::vector<std::string>(2, "https://www.zentrovia.com/")));
    EXPECT_EQ(ProductsRunning(3), 1u) << "the second run's stop phase did not end the product the first started";
}

// Four runs of the update program half a second apart, beside a program that holds the
// name that once covered the product's start: each waits only for the run before it.
TEST_F(EndToEnd, FourUpdatesHalfASecondApartEachEndWithZeroAndLeaveOneProduct) {
    MakeEarlierInstall();
    LockHolder squatter("Global\\Zentrovia.Kolvara.Inicio", LockHolder::Maker::AnotherProgram);
    std::vector<std::unique_ptr<ChildProcess>> runs;
    for (int i = 0; i < 4; ++i) {
        if (i > 0) ::Sleep(500);  // the scenario's half second, not a condition
        runs.push_back(std::make_unique<ChildProcess>(g_installer, L"-u"));
    }
    EXPECT_EQ(RunTogether(runs), std::vector<Outcome>(4, kClean));
    EXPECT_TRUE(ProgramFilesAreThePayloads());
    EXPECT_EQ(Pages(4), (std::vector<std::string>(4, "https://www.zentrovia.com/")));
    EXPECT_EQ(ProductsRunning(4), 1u);
}

// "Instalación nueva" for all users in the window: the window's process holds the lock
// for its elevated copy, from before the copy until it has started the product; an
// update started meanwhile waits its turn instead of writing into the tree the copy is
// removing, and then ends the product the window started.
TEST_F(EndToEnd, TheWindowsInstallAndAnUpdateRunOneAfterTheOther) {
    MakeEarlierInstall();
    std::vector<std::unique_ptr<ChildProcess>> runs;
    runs.push_back(std::make_unique<ChildProcess>(g_installer, L""));
    HWND form = runs[0]->WaitForWindow(L"TForm1");
    ASSERT_NE(form, nullptr);
    Click(FindControl(form, "BCButton3"));  // "Instalación nueva", all users
    ASSERT_NE(WaitForChildNamed(runs[0]->id(), L"KolvaraSetup.exe"), 0u) << "no copy for all users";
    ::Sleep(300);  // the update program's moment later, not a condition
    runs.push_back(std::make_unique<ChildProcess>(g_installer, L"-u"));
    std::vector<Outcome> outcomes = RunTogether(runs);
    EXPECT_EQ(outcomes, std::vector<Outcome>(2, kClean));
    EXPECT_TRUE(ProgramFilesAreThePayloads());
    EXPECT_EQ(RunValue(HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY), kQuotedProduct);
    EXPECT_EQ(Pages(2), (std::vector<std::string>(2, "https://www.zentrovia.com/")));
    EXPECT_EQ(ProductsRunning(2), 1u);
}

// The update program's "-u" first (a file it needs held for a few seconds), and
// "Instalación nueva" for all users pressed a second later: the window waits for the
// update's lock before it starts its copy, so the update is held up by nothing of the
// window's, and the copy's stop phase ends the product the update started.
TEST_F(EndToEnd, AnUpdateThenTheWindowsInstallRunOneAfterTheOtherWithOneProduct) {
    MakeEarlierInstall();
    FileHolder held(kProgramFiles[2], "", Hold{0, 4000});
    std::vector<std::unique_ptr<ChildProcess>> runs;
    runs.push_back(std::make_unique<ChildProcess>(g_installer, L"-u"));
    runs.push_back(std::make_unique<ChildProcess>(g_installer, L""));
    HWND form = runs[1]->WaitForWindow(L"TForm1");
    ASSERT_NE(form, nullptr);
    ::Sleep(1000);                          // the scenario's second, not a condition
    Click(FindControl(form, "BCButton3"));  // "Instalación nueva", all users
    DWORD copy = WaitForChildNamed(runs[1]->id(), L"KolvaraSetup.exe", 60000);
    ASSERT_NE(copy, 0u) << "no copy for all users";
    EXPECT_NE(runs[0]->WaitForExit(0), STILL_ACTIVE) << "the copy started while the update still ran";
    std::vector<Outcome> outcomes = RunTogether(runs);
    EXPECT_EQ(outcomes, std::vector<Outcome>(2, kClean));
    EXPECT_TRUE(ProgramFilesAreThePayloads());
    EXPECT_EQ(Pages(2), (std::vector<std::string>(2, "https://www.zentrovia.com/")));
    EXPECT_EQ(ProductsRunning(2), 1u);
}

// Left abandoned by an installer or another program that ended while holding it: the
// next run takes it over.
TEST_F(EndToEnd, ALockLeftByAKilledHolderIsTakenOver) {
    for (LockHolder::Maker maker : {LockHolder::Maker::Installer, LockHolder::Maker::AnotherProgram}) {
        ResetMachine();  // the product the run before started
        MakeEarlierInstall();
        LockHolder killed(kInstallLock, maker);
        killed.Kill();
        EXPECT_EQ(Run(L"-u"), kClean);
        EXPECT_TRUE(ProgramFilesAreThePayloads());
    }
}

// The window's "Instalación nueva" for all users, whose first process ends (a tool's
// time limit, a crash) while its copy works; a "-s" 0.3 s later takes the abandoned
// installer lock over, and then waits for the change lock until the copy is done: it
// ends at least its own 3 s of waits after the copy.
TEST_F(EndToEnd, ARunAfterTheFirstProcessEndedWaitsForItsCopyToFinish) {
    MakeEarlierInstall();
    FileHolder held(kProgramFiles[2], "", Hold{0, 3000});  // the copy's work lasts a while
    ChildProcess first(g_installer, L"");
    HWND form = first.WaitForWindow(L"TForm1");
    ASSERT_NE(form, nullptr);
    Click(FindControl(form, "BCButton3"));  // "Instalación nueva", all users
    DWORD copyId = WaitForChildNamed(first.id(), L"KolvaraSetup.exe");
    ASSERT_NE(copyId, 0u) << "no copy for all users";
    UniqueHandle copy(::OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, copyId));
    ASSERT_TRUE(copy);
    ::Sleep(500);  // the copy at work, not a condition
    first.Kill();
    ::Sleep(300);  // the scenario's 0.3 s, not a condition
    std::vector<std::unique_ptr<ChildProcess>> runs;
    runs.push_back(std::make_unique<ChildProcess>(g_installer, L"-s"));
    ASSERT_EQ(::WaitForSingleObject(copy.get(), 60000), WAIT_OBJECT_0);
    DWORD copyEnded = ::GetTickCount();
    DWORD copyCode = STILL_ACTIVE;
    ::GetExitCodeProcess(copy.get(), &copyCode);
    EXPECT_EQ(RunTogether(runs), std::vector<Outcome>{kClean});
    DWORD after = ::GetTickCount() - copyEnded;
    EXPECT_EQ(copyCode, 0u);
    EXPECT_GE(after, 3000u) << "the run changed the machine beside the copy";
    EXPECT_TRUE(ProgramFilesAreThePayloads());
    EXPECT_EQ(RunValue(HKEY_CURRENT_USER), kQuotedProduct) << "the later run for this account";
}

// "-s -u" is one run, one turn of the lock: an update started while its install works
// waits for both of its procedures, not only the first.
TEST_F(EndToEnd, ARunWithTwoSwitchesHoldsTheLockForBoth) {
    MakeEarlierInstall();
    FileHolder held(kProgramFiles[2], "", Hold{0, 2000});  // the install lasts a while
    ChildProcess both(g_installer, L"-s -u");
    ::Sleep(500);  // the install at work, not a condition
    ChildProcess other(g_installer, L"-u");
    HANDLE ends[] = {both.handle(), other.handle()};
    DWORD first = ::WaitForMultipleObjects(2, ends, FALSE, 60000);
    EXPECT_EQ(first, WAIT_OBJECT_0) << "the other run came in between the two procedures";
    EXPECT_EQ(both.WaitForExit(), 0u);
    EXPECT_EQ(other.WaitForExit(), 0u);
    EXPECT_TRUE(ProgramFilesAreThePayloads());
}

// Closed while its click waits for the lock: the window's process ends at once, and
// nothing was stopped or written, for the current user or for all users.
TEST_F(EndToEnd, AWindowClosedWhileItsClickWaitsForTheLockEndsAndChangesNothing) {
    for (const char* button : {"BCButton2", "BCButton3"}) {  // "Actualizar", "Instalación nueva" for all users
        MakeEarlierInstall();
        ChildProcess product(Utf8ToWide(kProgramFiles[0]), L"");
        product.WaitUntilIdle();
        LockHolder other(kInstallLock);
        ChildProcess window(g_installer, L"");
        HWND form = window.WaitForWindow(L"TForm1");
        ASSERT_NE(form, nullptr);
        Click(FindControl(form, button));
        ::Sleep(1000);  // the click waiting, not a condition
        ASSERT_EQ(window.WaitForExit(0), STILL_ACTIVE) << button << ": the click did not wait for the lock";
        ::PostMessageW(form, WM_CLOSE, 0, 0);
        EXPECT_EQ(window.WaitForExit(10000), 0u) << button << ": the process went on waiting";
        other.Kill();
        ::Sleep(2000);  // what a run still waiting would do once the lock is free, not a condition
        EXPECT_FALSE(product.Ended()) << button;
        EXPECT_TRUE(NoProgramFileIsNew()) << button;
        EXPECT_FALSE(IsProcessRunning("KolvaraSetup.exe")) << button << ": a copy was started";
    }
}

// "-u -all" from a process that is not elevated: "-all" still asks for its copy (which
// Wine starts limited too, so it refuses), and this process writes no machine-wide value.
TEST_F(EndToEnd, UpdateThenAllUsersFromALimitedProcessStillStartsTheCopy) {
    MakeEarlierInstall();
    Relaunch relaunch = RelaunchFromALimitedProcess(g_installer, L"-u -all");
    ASSERT_EQ(relaunch.refusal, kElevationRefused) << "no copy was started";
    EXPECT_EQ(relaunch.firstCode, 1u);
    EXPECT_EQ(RunValue(HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY), L"(no value)") << "installed for all users unelevated";
    EXPECT_TRUE(ProgramFilesAreThePayloads()) << "the update before it";
}

// A script that captured standard error learns why, in one line.
// ---- The lock held past its bound (LockTimeOut: each waits its two minutes) ----------

// The lock's name held for ever: by another installer's lock, or by something no
// installer makes (a mutex whose security shuts everyone out, an event). Unattended, the
// run ends after the bound with its message on standard error and the exit code that
// tells a deployment tool whether to try again later; nothing was stopped or written.
struct LockTimeOutCase {
    const char* name;
    enum { Installer, OthersMutex, ShutMutex, Event } holder;
    const wchar_t* arguments;
    const wchar_t* message;
    DWORD exitCode;
    const wchar_t* security = L"";  // an other program's mutex's, or one that shuts out
};

void PrintTo(const LockTimeOutCase& c, std::ostream* os) { *os << c.name; }

class LockTimeOut : public EndToEnd, public ::testing::WithParamInterface<LockTimeOutCase> {};

TEST_P(LockTimeOut, EndsAfterTheBoundWithItsCodeAndItsLine) {
    const LockTimeOutCase& c = GetParam();
    MakeEarlierInstall();
    ChildProcess product(Utf8ToWide(kProgramFiles[0]), L"");
    product.WaitUntilIdle();
    const std::string name(InstallLayout::InstallLockName);
    std::optional<LockHolder> installer;
    UniqueHandle squatter;
    UniqueLocal<PSECURITY_DESCRIPTOR> nobody;
    if (c.holder == LockTimeOutCase::ShutMutex) {
        ASSERT_TRUE(
            ::ConvertStringSecurityDescriptorToSecurityDescriptorW(c.security, SDDL_REVISION_1, nobody.put(), nullptr));
    }
    SECURITY_ATTRIBUTES shut{sizeof(shut), nobody.get(), FALSE};
    if (c.holder == LockTimeOutCase::Installer) installer.emplace(name);
    if (c.holder == LockTimeOutCase::OthersMutex)
        installer.emplace(name, LockHolder::Maker::AnotherProgram, c.security);
    if (c.holder == LockTimeOutCase::ShutMutex) squatter.reset(::CreateMutexW(&shut, FALSE, Utf8ToWide(name).c_str()));
    if (c.holder == LockTimeOutCase::Event)
        squatter.reset(::CreateEventW(nullptr, TRUE, FALSE, Utf8ToWide(name).c_str()));
    ASSERT_TRUE(installer || squatter);
    std::string path = FreshFolder("lock-standard-error") + "\\error.txt";
    SECURITY_ATTRIBUTES inherited{sizeof(inherited), nullptr, TRUE};
    UniqueFile file(
        ::CreateFileW(Utf8ToWide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherited, CREATE_ALWAYS, 0, nullptr));
    ASSERT_TRUE(file);
    DWORD start = ::GetTickCount();
    Outcome outcome =
        Run(c.arguments, Rights::AsCaller, g_installer, file.get(), InstallLayout::InstallLockWait + 60000);
    DWORD waited = ::GetTickCount() - start;
    file.reset();
    EXPECT_EQ(outcome.exitCode, c.exitCode);
    EXPECT_EQ(outcome.prompt, ErrorPrompt(std::wstring(c.message) + L"."));
    EXPECT_EQ(ReadText(Utf8ToWide(path)), WideToUtf8(c.message) + ".\r\n");
    EXPECT_GE(waited, static_cast<DWORD>(InstallLayout::InstallLockWait)) << "ended before the bound";
    EXPECT_FALSE(product.Ended()) << "a program was stopped without the lock";
    EXPECT_TRUE(NoProgramFileIsNew());
}

INSTANTIATE_TEST_SUITE_P(
    EndToEnd, LockTimeOut,
    ::testing::Values(LockTimeOutCase{"AnotherInstallerUpdate", LockTimeOutCase::Installer, L"-u",
                                      L"Another installation of Kolvara is still running", 1618},
                      // An installer's lock as Windows stores it: the generic rights mapped.
                      LockTimeOutCase{"AnInstallersLockAsWindowsStoresIt", LockTimeOutCase::OthersMutex, L"-u",
                                      L"Another installation of Kolvara is still running", 1618,
                                      L"D:(A;;0x120001;;;WD)(A;;0x1f0001;;;SY)(A;;0x1f0001;;;BA)"},
                      LockTimeOutCase{"TheLastReleasesLock", LockTimeOutCase::OthersMutex, L"-u",
                                      L"Another installation of Kolvara is still running", 1618,
                                      L"D:(A;;0x100001;;;WD)(A;;GA;;;SY)(A;;GA;;;BA)"},
                      // A plain mutex an installer could have taken over: in doubt, worth trying again.
                      LockTimeOutCase{"AnotherProgramsMutex", LockTimeOutCase::OthersMutex, L"-s",
                                      L"Another installation of Kolvara is still running", 1618},
                      LockTimeOutCase{"AMutexNobodyMayWaitFor", LockTimeOutCase::ShutMutex, L"-s",
                                      L"The installation lock of Kolvara is held by another program", 1,
                                      L"D:(A;;RC;;;WD)"},
                      LockTimeOutCase{"AnEventOfTheLocksName", LockTimeOutCase::Event, L"-u",
                                      L"The installation lock of Kolvara is held by another program", 1}),
    [](const ::testing::TestParamInfo<LockTimeOutCase>& info) { return std::string(info.param.name); });

TEST_F(EndToEnd, AFailingSilentRunWritesItsErrorToStandardError) {
    WriteFileBytes("C:\\Zentrovia", {std::byte{'x'}});
    std::string path = FreshFolder("standard-error") + "\\error.txt";
    SECURITY_ATTRIBUTES inherited{sizeof(inherited), nullptr, TRUE};
    UniqueFile file(
        ::CreateFileW(Utf8ToWide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherited, CREATE_ALWAYS, 0, nullptr));
    ASSERT_TRUE(file);
    const std::wstring message =
        L"Unable to create file \"C:\\Zentrovia\\Kolvara\\kolvara.exe\": Path not found (error 3).";
    Outcome outcome = Run(L"-s", Rights::AsCaller, g_installer, file.get());
    file.reset();
    EXPECT_EQ(outcome.exitCode, 1u);
    EXPECT_EQ(outcome.prompt, ErrorPrompt(message)) << "the prompt stays as it is";
    EXPECT_EQ(ReadText(Utf8ToWide(path)), WideToUtf8(message) + "\r\n");
}

}  // namespace
}  // namespace kolvara::testing
