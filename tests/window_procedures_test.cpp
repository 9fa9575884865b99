// The procedures run from the window: in this process, and for all users through the
// elevated copy, which the window waits for and comes back from.

#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>
#include <oleacc.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "installer_driver.h"
#include "system/process_control.h"
#include "system/text.h"
#include "system/win_handles.h"
#include "machine.h"
#include "test_files.h"
#include "ui/action_button.h"
#include "ui/application.h"
#include "ui/form_description.h"
#include "ui/main_window.h"
#include "ui/pictures.h"

#include "window_support.h"

namespace kolvara::testing {

using namespace kolvara::system;
using namespace kolvara::ui;
namespace {

// Windows asks whether the session may end: not while a procedure runs (a fresh install
// ended after the old tree is gone would leave no program files); before and after, yes.
TEST_F(Window, TheEndOfTheSessionWaitsForARunningProcedure) {
    HWND form = Open(true);  // "Instalaci\u00F3n nueva": the old tree's removal gives time to ask
    ASSERT_NE(form, nullptr);
    auto mayEnd = [&] {
        DWORD_PTR answer = 2;
        ::SendMessageTimeoutW(form, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, SMTO_NORMAL, 10000, &answer);
        return answer;
    };
    EXPECT_EQ(mayEnd(), 1u) << "idle";
    ASSERT_TRUE(CheckRadioButton(FindControl(form, "RadioButton_actual")));
    Click(FindControl(form, "BCButton3"));
    ASSERT_TRUE(WaitUntil([&] { return ShowsBusy(form); })) << "the install did not start";
    EXPECT_EQ(mayEnd(), 0u) << "during the install";
    EXPECT_EQ(installer_->WaitForExit(), 0u);
    EXPECT_TRUE(ProgramFilesWritten());
}

// ---- Paths through the window --------------------------------------------------------

struct PathCase {
    const char* name;
    bool productInstalled;
    const char* radio;  // clicked first, or nullptr
    const char* button;
    bool autostartForUser;
    bool productRunning;  // the update's stop phase then keeps it busy for 2 s
};

class WindowPath : public Window, public ::testing::WithParamInterface<PathCase> {};

TEST_P(WindowPath, RunsTheProcedureInThisProcessAndCloses) {
    const PathCase& c = GetParam();
    HWND form = Open(c.productInstalled);
    ASSERT_NE(form, nullptr);
    if (c.productInstalled) ::CreateDirectoryW(L"C:\\Zentrovia\\Kolvara\\Tools", nullptr);
    PROCESS_INFORMATION product{};
    if (c.productRunning) {
        ASSERT_TRUE(::CopyFileW(g_sample.c_str(), L"C:\\Zentrovia\\Kolvara\\kolvara.exe", FALSE));
        STARTUPINFOW startup{sizeof(startup)};
        wchar_t commandLine[] = L"kolvara.exe";
        ASSERT_TRUE(::CreateProcessW(L"C:\\Zentrovia\\Kolvara\\kolvara.exe", commandLine, nullptr, nullptr, FALSE, 0,
                                     nullptr, nullptr, &startup, &product));
        ::WaitForInputIdle(product.hProcess, 10000);
    }
    if (c.radio) {
        ASSERT_TRUE(CheckRadioButton(FindControl(form, c.radio)));
    }
    Click(FindControl(form, c.button));

    // While it works: grey buttons and the running bar, then the bar goes away.
    HWND bar = FindControl(form, "ProgressBar1");
    bool sawBusy = WaitUntil(
        [&] {
            return ::IsWindowVisible(bar) && (::GetWindowLongW(bar, GWL_STYLE) & PBS_MARQUEE) &&
                   !::IsWindowEnabled(FindControl(form, c.button));
        },
        3000);
    EXPECT_TRUE(sawBusy) << "the running progress bar never showed";
    // The waits keep serving the window: the bar moves while the procedure works.
    RECT barArea = InForm(form, bar);
    Shot first = CaptureNow(form);
    bool moved =
        WaitUntil([&] { return !SameArea(first, CaptureNow(form), barArea) || !::IsWindowVisible(bar); }, 3000);
    ASSERT_TRUE(::IsWindowVisible(bar)) << "the procedure ended before the bar could be watched";
    EXPECT_TRUE(moved) << "the running progress bar does not move";
    EXPECT_EQ(installer_->WaitForExit(), 0u);
    if (c.productRunning) {
        EXPECT_EQ(::WaitForSingleObject(product.hProcess, 0), WAIT_OBJECT_0) << "the running product was stopped";
        ::CloseHandle(product.hProcess);
        ::CloseHandle(product.hThread);
    }
    EXPECT_TRUE(ProgramFilesWritten());
    EXPECT_EQ(PagesOpened(10000), "https://www.zentrovia.com/\n");
    bool userValue = RunValue(HKEY_CURRENT_USER) != L"(no value)" && RunValue(HKEY_CURRENT_USER) != L"(no key)";
    EXPECT_EQ(userValue, c.autostartForUser);
}

INSTANTIATE_TEST_SUITE_P(
    Window, WindowPath,
    ::testing::Values(PathCase{"InstallForTheCurrentUser", false, "RadioButton_actual", "BCButton1", true, false},
                      PathCase{"NewInstallForTheCurrentUser", true, "RadioButton_actual", "BCButton3", true, false},
                      PathCase{"UpdateWhateverTheScope", true, nullptr, "BCButton2", false, true}),
    [](const ::testing::TestParamInfo<PathCase>& info) { return std::string(info.param.name); });

TEST_F(Window, TheWindowStillAnswersWhileTheInstallWaits) {
    HWND form = Open(false);
    ASSERT_NE(form, nullptr);
    ASSERT_TRUE(CheckRadioButton(FindControl(form, "RadioButton_actual")));
    Click(FindControl(form, "BCButton1"));
    HWND bar = FindControl(form, "ProgressBar1");
    ASSERT_TRUE(WaitUntil([&] { return ::IsWindowVisible(bar); }, 3000)) << "the install did not start";
    // During the install's waits: the scope changes, and the close box is pressed.
    ::PostMessageW(FindControl(form, "RadioButton_all"), BM_CLICK, 0, 0);
    CloseAndExpectZero(form);
    EXPECT_TRUE(ProgramFilesWritten()) << "closing the window does not stop the install";
    EXPECT_EQ(PagesOpened(10000), "https://www.zentrovia.com/\n");
    HKEY run = nullptr;
    ASSERT_EQ(
        ::RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run", 0, KEY_READ, &run),
        ERROR_SUCCESS);
    EXPECT_EQ(::RegQueryValueExW(run, L"kolvara", nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS)
        << "the autostart follows the scope chosen during the install";
    ::RegCloseKey(run);
}

const wchar_t kElevationRefused[] =
    L"La instalaci\u00F3n para todos los usuarios necesita derechos de administrador. No se ha instalado nada.";

// Under Wine the copy started for all users runs with the caller's token: elevated in a
// default prefix, where it installs. The page and the product must not run with the
// copy's rights: they come from this process once the copy has ended. Also when the
// installer was saved under the product's own name: the copy's stop phase must not end
// the process that waits for it.
struct HandOverCase {
    const char* name;
    const wchar_t* fileName;  // of the installer's program file; empty: as built
};

class AllUsersHandOver : public Window, public ::testing::WithParamInterface<HandOverCase> {};

TEST_P(AllUsersHandOver, InstallWaitsBusyForTheCopyThenOpensThePageAndStartsTheProductItself) {
    std::wstring program = g_installer, image = L"KolvaraSetup.exe";
    if (*GetParam().fileName) {
        image = GetParam().fileName;
        program = Utf8ToWide(FreshFolder("descargas")) + L"\\" + image;
        ASSERT_TRUE(::CopyFileW(g_installer.c_str(), program.c_str(), FALSE));
    }
    // "Instalaci\u00F3n nueva": the old tree's removal gives time to watch.
    HWND form = Open(true, ChildProcess::Rights::AsCaller, program);
    ASSERT_NE(form, nullptr);
    Click(FindControl(form, "BCButton3"));  // "Todos los usuarios" is checked from the start
    DWORD copyId = WaitForChildNamed(installer_->id(), image);
    ASSERT_NE(copyId, 0u) << "no copy was started";
    UniqueHandle copy(::OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, copyId));
    EXPECT_TRUE(WaitUntil([&] { return ShowsBusy(form); })) << "the window does not stay busy while the copy works";
    // Closed meanwhile, the window goes; the process still waits for the copy.
    ::PostMessageW(form, WM_CLOSE, 0, 0);
    EXPECT_TRUE(WaitUntil([&] { return !::IsWindowVisible(form); }));
    ASSERT_EQ(::WaitForSingleObject(copy.get(), 0), static_cast<DWORD>(WAIT_TIMEOUT))
        << "the copy ended before the window could be watched";
    EXPECT_EQ(installer_->WaitForExit(0), STILL_ACTIVE) << "the first process did not wait for the copy";
    EXPECT_EQ(PagesOpened(0), "") << "a page opened while the copy worked";

    ASSERT_EQ(::WaitForSingleObject(copy.get(), 30000), static_cast<DWORD>(WAIT_OBJECT_0));
    DWORD copyCode = STILL_ACTIVE;
    ::GetExitCodeProcess(copy.get(), &copyCode);
    EXPECT_EQ(copyCode, 0u);
    EXPECT_EQ(installer_->WaitForExit(), 0u);
    EXPECT_TRUE(ProgramFilesWritten());
    EXPECT_EQ(RunValue(HKEY_LOCAL_MACHINE), L"\"C:\\Zentrovia\\Kolvara\\kolvara.exe\"");
    EXPECT_EQ(PagesOpened(10000), "https://www.zentrovia.com/\n");
    // A second page would be on its way while a browser launcher runs, and written just after.
    WaitForBrowsers();
    EXPECT_EQ(PagesOpened(0), "https://www.zentrovia.com/\n") << "the page opened once only";
    std::vector<DWORD> products;
    WaitUntil([&] { return !(products = ProcessesNamed(L"kolvara.exe")).empty(); });
    ASSERT_EQ(products.size(), 1u) << "the product must be started once";
    EXPECT_EQ(ParentProcess(products[0]), installer_->id()) << "the product was not started by the first process";
}

INSTANTIATE_TEST_SUITE_P(Window, AllUsersHandOver,
                         ::testing::Values(HandOverCase{"AsBuilt", L""},
                                           HandOverCase{"SavedAsTheProduct", L"kolvara.exe"}),
                         [](const ::testing::TestParamInfo<HandOverCase>& info) {
                             return std::string(info.param.name);
                         });

// The window's two choices, one after the other: "Todos los usuarios", then
// "Usuario actual" in a second window. The product then starts once at each logon: the
// later install for this account ends the machine's value.
TEST_F(Window, AllUsersThenTheCurrentUserLeaveOneRunValue) {
    HWND form = Open(false);
    ASSERT_NE(form, nullptr);
    Click(FindControl(form, "BCButton1"));  // "Todos los usuarios" is checked from the start
    ASSERT_EQ(installer_->WaitForExit(), 0u);
    ASSERT_EQ(RunValue(HKEY_LOCAL_MACHINE), L"\"C:\\Zentrovia\\Kolvara\\kolvara.exe\"");
    WaitForBrowsers();
    form = Open(true);
    ASSERT_NE(form, nullptr);
    ASSERT_TRUE(CheckRadioButton(FindControl(form, "RadioButton_actual")));
    Click(FindControl(form, "BCButton3"));
    EXPECT_EQ(installer_->WaitForExit(), 0u);
    EXPECT_EQ(RunValue(HKEY_LOCAL_MACHINE), L"(no value)") << "the product would start twice at this logon";
    EXPECT_EQ(RunValue(HKEY_CURRENT_USER), L"\"C:\\Zentrovia\\Kolvara\\kolvara.exe\"");
}

// A copy that refuses (under Wine the copy of a limited process is limited too) says so
// itself; one that cannot be started at all (here: the folder the window was started
// from was moved away) is said by the window. Either way the window comes back as it was, and "Usuario actual" still
// installs.
struct RefusalCase {
    const char* name;
    ChildProcess::Rights rights;
    bool moveTheInstaller;
};

class AllUsersRefused : public Window, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(AllUsersRefused, TheWindowComesBackAsItWasAndTheCurrentUserCanStillInstall) {
    const RefusalCase& c = GetParam();
    FolderBehindALink folder("refused");
    std::wstring program = Utf8ToWide(folder.path()) + L"\\KolvaraSetup.exe";
    ASSERT_TRUE(::CopyFileW(g_installer.c_str(), program.c_str(), FALSE));
    HWND form = Open(false, c.rights, program);
    ASSERT_NE(form, nullptr);
    if (c.moveTheInstaller) folder.PointAway();
    // "Instalar" by the keyboard, which must come back to it.
    ::SetForegroundWindow(form);
    ASSERT_EQ(NameOf(form, Focused(form, "RadioButton_all")), "RadioButton_all");
    PressKey(form, VK_TAB);
    ASSERT_EQ(NameOf(form, Focused(form, "BCButton1")), "BCButton1");
    PressKey(form, VK_SPACE);

    HWND refusal = FindDialogHolding(L"necesita derechos de administrador", 20000);
    ASSERT_NE(refusal, nullptr) << "nothing said that nothing was installed";
    // A copy whose file is gone could not start for a reason the system names.
    EXPECT_EQ(PromptText(refusal),
              std::wstring(kElevationRefused) + (c.moveTheInstaller ? L"\r\nFile not found (error 2)." : L""));
    DWORD shownBy = 0;
    ::GetWindowThreadProcessId(refusal, &shownBy);
    EXPECT_EQ(shownBy == installer_->id(), c.moveTheInstaller) << "the message comes from the wrong process";
    if (!c.moveTheInstaller) {
        EXPECT_TRUE(ShowsBusy(form)) << "the window is not busy while the copy works";
    }
    // The window is left for another program before the answer, as it is for the consent
    // prompt: the buttons come back while it is not in front.
    auto other = std::make_unique<ProgramInFront>();
    ASSERT_TRUE(*other) << "no other program came to the front";
    PressButton(refusal, IDOK);
    EXPECT_TRUE(WaitUntil([&] { return !::IsWindow(refusal) && ShowsIdle(form); })) << "the window did not come back";
    other.reset();
    ::SetForegroundWindow(form);
    EXPECT_EQ(NameOf(form, Focused(form, "BCButton1")), "BCButton1") << "the keyboard is not back on the button";
    // A message of its own would already be up once the window has handled this.
    EXPECT_TRUE(WaitUntilAnswering(form));
    EXPECT_EQ(FindDialogHolding(L"derechos de administrador", 0), nullptr) << "a second message";
    EXPECT_EQ(installer_->WaitForExit(0), STILL_ACTIVE);
    EXPECT_FALSE(Exists("C:\\Zentrovia"));

    ASSERT_TRUE(CheckRadioButton(FindControl(form, "RadioButton_actual")));
    Click(FindControl(form, "BCButton1"));
    EXPECT_EQ(installer_->WaitForExit(), 0u);
    EXPECT_TRUE(ProgramFilesWritten());
    EXPECT_EQ(RunValue(HKEY_CURRENT_USER), L"\"C:\\Zentrovia\\Kolvara\\kolvara.exe\"");
    EXPECT_EQ(RunValue(HKEY_LOCAL_MACHINE), L"(no value)");
}

INSTANTIATE_TEST_SUITE_P(Window, AllUsersRefused,
                         ::testing::Values(RefusalCase{"TheCopyIsNotElevated", ChildProcess::Rights::Limited, false},
                                           RefusalCase{"TheCopyCannotStart", ChildProcess::Rights::AsCaller, true}),
                         [](const ::testing::TestParamInfo<RefusalCase>& info) {
                             return std::string(info.param.name);
                         });

// An accessibility client presses "Instalar" while the keyboard is on the choice: the
// install for all users starts, and its copy cannot (the installer's folder has moved).
// The keyboard comes back to the choice it started from, not to a control it rested on
// earlier.
TEST_F(Window, AfterARefusedCopyTheKeyboardIsBackOnTheChoiceThatStartedIt) {
    FolderBehindALink folder("refused-enter");
    std::wstring program = Utf8ToWide(folder.path()) + L"\\KolvaraSetup.exe";
    ASSERT_TRUE(::CopyFileW(g_installer.c_str(), program.c_str(), FALSE));
    HWND form = Open(false, ChildProcess::Rights::AsCaller, program);
    ASSERT_NE(form, nullptr);
    // Earlier, the keyboard was on a link when the window was left.
    PressKey(form, VK_TAB);
    PressKey(form, VK_TAB);
    ASSERT_EQ(NameOf(form, Focused(form, "Label8")), "Label8");
    {
        ProgramInFront other;
        ASSERT_TRUE(other) << "no other program came to the front";
    }
    ::SetForegroundWindow(form);
    ASSERT_EQ(NameOf(form, Focused(form, "Label8")), "Label8");
    PressKey(form, VK_TAB, VK_SHIFT);
    PressKey(form, VK_TAB, VK_SHIFT);
    ASSERT_EQ(NameOf(form, Focused(form, "RadioButton_all")), "RadioButton_all");
    folder.PointAway();
    {
        ComPtr<IAccessible> install;
        ReadAccessible(FindControl(form, "BCButton1"), &install);
        ASSERT_TRUE(install);
        VARIANT self = Self();
        ASSERT_EQ(install->accDoDefaultAction(self), S_OK);
    }
    HWND refusal = FindDialogHolding(L"necesita derechos de administrador", 20000);
    ASSERT_NE(refusal, nullptr) << "no install for all users started";
    PressButton(refusal, IDOK);
    EXPECT_TRUE(WaitUntil([&] { return !::IsWindow(refusal) && ShowsIdle(form); })) << "the window did not come back";
    ::SetForegroundWindow(form);
    EXPECT_EQ(NameOf(form, Focused(form, "RadioButton_all")), "RadioButton_all");
    CloseAndExpectZero(form);
}

// Another installation keeps the lock for ever: "Actualizar" waits out the bound, shows
// its prompt, and the window then comes back as it was before the click (nothing was
// stopped or written): the buttons usable, the bar gone, the keyboard on the button.
// Once the other installation has ended, a second click installs. (LockTimeOut: it waits
// its two minutes in a suite of its own.)
TEST_F(Window, AfterALockTimeOutTheWindowComesBackAndASecondClickInstalls) {
    std::unique_ptr<LockHolder> other = std::make_unique<LockHolder>(std::string(InstallLayout::InstallLockName));
    CreateProductFolder();
    ::CreateDirectoryW(L"C:\\Zentrovia\\Kolvara\\Tools", nullptr);
    HWND form = Open(false);
    ASSERT_NE(form, nullptr);
    ::SetForegroundWindow(form);
    PressKey(form, VK_TAB);
    ASSERT_EQ(NameOf(form, Focused(form, "BCButton2")), "BCButton2");
    PressKey(form, VK_SPACE);
    ASSERT_TRUE(WaitUntil([&] { return ShowsBusy(form); })) << "the update did not start";
    HWND prompt = installer_->WaitForWindow(L"#32770", InstallLayout::InstallLockWait + 30000);
    ASSERT_NE(prompt, nullptr) << "no prompt after the lock's bound";
    EXPECT_EQ(PromptText(prompt), ErrorPrompt(L"Another installation of Kolvara is still running."));
    PressButton(prompt, IDOK);
    EXPECT_TRUE(WaitUntilBack(prompt, form));
    ::SetForegroundWindow(form);
    EXPECT_TRUE(ShowsIdle(form)) << "the window did not come back as it was";
    EXPECT_EQ(NameOf(form, Focused(form, "BCButton2")), "BCButton2") << "the keyboard is not back on the button";
    EXPECT_FALSE(ProgramFilesWritten());
    other->Kill();
    PressKey(form, VK_SPACE);
    EXPECT_EQ(installer_->WaitForExit(), 0u);
    EXPECT_TRUE(ProgramFilesWritten());
}

}  // namespace
}  // namespace kolvara::testing
