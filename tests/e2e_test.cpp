// The real installer with the stand-in program files, run the ways its users run it
// in the test prefix, with what a user would find afterwards checked each time.

#include <gtest/gtest.h>

#include <windows.h>
#include <objbase.h>
#include <shlobj.h>
#include <sddl.h>

#include <algorithm>
#include <array>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/install_layout.h"
#include "installer_driver.h"
#include "system/process_control.h"
#include "system/shell_integration.h"
#include "system/text.h"
#include "system/win_handles.h"
#include "machine.h"
#include "test_files.h"
#include "ui/prompts.h"

namespace kolvara::testing {
namespace {

using Rights = ChildProcess::Rights;

std::wstring g_installer;
std::string g_unixDriveC;  // the prefix's drive C: as Linux sees it
std::wstring g_pagesLog;
std::wstring g_programsLog;
std::vector<std::vector<std::byte>> g_payloads;  // the stand-ins, in the order of the layout's table
std::wstring g_plantedDll;                       // a DLL that leaves a marker when loaded
std::wstring g_dllLoader;                        // a program that loads version.dll by name

// The program files' targets, from the layout's table.
const std::vector<std::string> kProgramFiles = [] {
    std::vector<std::string> files;
    for (const PayloadEntry& row : InstallLayout::Payloads) files.emplace_back(row.targetFile);
    return files;
}();
const int kFiles = static_cast<int>(InstallLayout::Payloads.size());
const wchar_t kQuotedProduct[] = L"\"C:\\Zentrovia\\Kolvara\\kolvara.exe\"";

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

// Waits until a log that programs write on their own time has at least count lines,
// and until every program that could still add one is done, so that a line too many
// shows too: every browser launcher and stand-in has ended, and every product program
// started has come up (it writes its line before its window).
std::vector<std::string> SettledLines(const std::wstring& path, size_t count, DWORD timeoutMs = 15000) {
    WaitUntil([&] { return Lines(ReadText(path)).size() >= count; }, timeoutMs);
    WaitForBrowsers(timeoutMs);
    for (const std::string& line : Lines(ReadText(path))) {
        DWORD id = 0;
        if (std::sscanf(line.c_str(), "%*s %lu", &id) == 1) {
            UniqueHandle program(::OpenProcess(SYNCHRONIZE | PROCESS_QUERY_INFORMATION, FALSE, id));
            if (program) ::WaitForInputIdle(program.get(), timeoutMs);
        }
    }
    return Lines(ReadText(path));
}

std::string Unix(const std::string& windowsPath) {  // C:\a\b -> <drive_c>/a/b
    std::string path = g_unixDriveC + windowsPath.substr(2);
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

// ---- Desktop -----------------------------------------------------------------------

void ExpectShortcutsIn(const std::string& desktop) {
    LinkFields product = ReadLink(desktop + "\\Kolvara.lnk"), tool = ReadLink(desktop + "\\Hushbox.lnk");
    EXPECT_EQ(product.target, "C:\\Zentrovia\\Kolvara\\kolvara.exe") << desktop;
    EXPECT_EQ(product.folder, "C:\\Zentrovia\\Kolvara\\") << desktop;
    EXPECT_EQ(tool.target, "C:\\Zentrovia\\Kolvara\\Tools\\hushbox.exe") << desktop;
    EXPECT_EQ(tool.folder, "C:\\Zentrovia\\Kolvara\\Tools\\") << desktop;
}

// ---- Program files -------------------------------------------------------------------

// Every program file holds its payload byte for byte; a message names the one that does not.
::testing::AssertionResult ProgramFilesAreThePayloads() {
    for (int i = 0; i < kFiles; ++i) {
        if (!Exists(kProgramFiles[i])) return ::testing::AssertionFailure() << kProgramFiles[i] << " is missing";
        if (ReadFileBytes(kProgramFiles[i]) != g_payloads[i])
            return ::testing::AssertionFailure() << kProgramFiles[i] << " differs from its payload";
    }
    return ::testing::AssertionSuccess();
}

// An earlier install: the tree with older program files (the stand-ins with a few bytes
// more, so that they still run and differ from the payloads), and its extras.
std::vector<std::byte> OldBytes(int i) {
    std::vector<std::byte> old = g_payloads[i];
    for (char c : std::string("-old-version-")) old.push_back(std::byte(c));
    return old;
}

// Every program file is its old self (or absent): none is new.
::testing::AssertionResult NoProgramFileIsNew() {
    for (int i = 0; i < kFiles; ++i)
        if (Exists(kProgramFiles[i]) && ReadFileBytes(kProgramFiles[i]) != OldBytes(i))
            return ::testing::AssertionFailure() << kProgramFiles[i] << " is not its old self";
    return ::testing::AssertionSuccess();
}

void MakeEarlierInstall() {
    CreateProductFolder();
    ::CreateDirectoryW(L"C:\\Zentrovia\\Kolvara\\Tools", nullptr);
    for (int i = 0; i < kFiles; ++i) WriteFileBytes(kProgramFiles[i], OldBytes(i));
}

std::vector<std::string> ProductFolderEntries() { return ListFolder("C:\\Zentrovia\\Kolvara"); }

// What the product folder holds after an install, sorted: the tools folder and the
// program files of the table that lie in it, with the extra names given.
std::vector<std::string> InstalledEntries(std::vector<std::string> extra = {}) {
    const std::string folder = "C:\\Zentrovia\\Kolvara\\";
    extra.push_back("Tools");
    for (const std::string& file : kProgramFiles)
        if (file.rfind(folder, 0) == 0 && file.find('\\', folder.size()) == std::string::npos)
            extra.push_back(file.substr(folder.size()));
    std::sort(extra.begin(), extra.end());
    return extra;
}

// ---- Running programs ----------------------------------------------------------------

// ---- The suite -----------------------------------------------------------------------

// The prompt of an error, read and dismissed: its text, and the installer's exit code.
struct Outcome {
    DWORD exitCode = STILL_ACTIVE;
    std::wstring prompt;  // empty when none appeared
};

bool operator==(const Outcome& a, const Outcome& b) { return a.exitCode == b.exitCode && a.prompt == b.prompt; }
void PrintTo(const Outcome& o, std::ostream* os) {
    *os << "exit " << o.exitCode << ", prompt \"" << WideToUtf8(o.prompt) << "\"";
}
const Outcome kClean{0, L""};  // ended by itself with 0, no prompt

class EndToEnd : public ::testing::Test {
protected:
    void SetUp() override { ResetMachine(); }
    void TearDown() override { ResetMachine(); }

    static void ResetMachine() {
        StopStandIns();
        // A page handed to the browser just before is written down on its own time.
        WaitForBrowsers();
        RunUnix("mountpoint -q '" + Unix("C:\\Zentrovia\\Kolvara") + "' && umount '" + Unix("C:\\Zentrovia\\Kolvara") +
                "'; true");
        // Links, and names that a plain Win32 path cannot reach (a trailing dot or space):
        // rm removes a link itself and never follows it.
        RunUnix("rm -rf '" + Unix("C:\\Zentrovia") + "'");
        ResetInstallation();
        SetDesktopFolder(L"%USERPROFILE%\\Desktop");
        for (const char* name : {"\\Kolvara.lnk", "\\Hushbox.lnk"})
            ::DeleteFileW(Utf8ToWide(DesktopFolder() + name).c_str());
        HKEY run = nullptr;
        ::RegCreateKeyExW(HKEY_CURRENT_USER, kRunKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &run, nullptr);
        ::RegCloseKey(run);
        ::RegDeleteTreeW(HKEY_CURRENT_USER, L"SOFTWARE\\Zentrovia");
        ::RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Wine\\AppDefaults\\KolvaraSetup.exe");
        ::DeleteFileW(g_pagesLog.c_str());
        ::DeleteFileW(g_programsLog.c_str());
    }

    static Outcome Run(const std::wstring& arguments, Rights rights = Rights::AsCaller,
                       const std::wstring& program = g_installer, HANDLE standardError = nullptr,
                       DWORD timeoutMs = 60000) {
        ChildProcess installer(program, arguments, rights, standardError);
        Outcome outcome;
        // An unattended run ends by itself, or shows its error prompt first.
        for (DWORD start = ::GetTickCount();
             ::GetTickCount() - start < timeoutMs && outcome.exitCode == STILL_ACTIVE;) {
            if (HWND prompt = installer.WaitForWindow(L"#32770", 0)) {
                outcome.prompt = PromptText(prompt);
                PressButton(prompt, IDOK);
            }
            outcome.exitCode = installer.WaitForExit(50);
        }
        return outcome;
    }

    static std::vector<std::string> Pages(size_t expected) { return SettledLines(g_pagesLog, expected); }
    // The program paths that the stand-ins logged as they started.
    static std::vector<std::string> ProductStarts(size_t expected) {
        std::vector<std::string> starts;
        for (const std::string& line : SettledLines(g_programsLog, expected))
            if (line.rfind("kolvara.exe ", 0) == 0) starts.push_back(line.substr(line.find(' ', 12) + 1));
        return starts;
    }
};

const std::vector<std::string> kHomePageOnce = {"https://www.zentrovia.com/"};
const std::vector<std::string> kProductOnce = {"\"C:\\Zentrovia\\Kolvara\\kolvara.exe\""};

TEST_F(EndToEnd, SilentInstallOnACleanMachine) {
    Outcome outcome = Run(L"-s");
    EXPECT_EQ(outcome.exitCode, 0u);
    EXPECT_EQ(outcome.prompt, L"");
    EXPECT_TRUE(Exists("C:\\Zentrovia\\Kolvara\\Tools"));
    EXPECT_TRUE(ProgramFilesAreThePayloads());
    ExpectShortcutsIn(DesktopFolder());
    EXPECT_EQ(RunValue(HKEY_CURRENT_USER), kQuotedProduct);
    EXPECT_EQ(RunValue(HKEY_LOCAL_MACHINE), L"(no value)");
    EXPECT_EQ(Pages(1), kHomePageOnce);
    EXPECT_EQ(ProductStarts(1), kProductOnce);
}

TEST_F(EndToEnd, SilentInstallReplacesAnEarlierInstallWhileItRuns) {
    MakeEarlierInstall();
    ::CreateDirectoryW(L"C:\\Zentrovia\\Kolvara\\datos", nullptr);
    WriteFileBytes("C:\\Zentrovia\\Kolvara\\datos\\extra.txt", {std::byte{1}});
    WriteFileBytes("C:\\Zentrovia\\Kolvara\\Tools\\viejo.dat", {std::byte{2}});
    HKEY settings = nullptr;
    ::RegCreateKeyExW(HKEY_CURRENT_USER, L"SOFTWARE\\Zentrovia\\Kolvara Plus", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                      &settings, nullptr);
    ::RegCloseKey(settings);
    SetRunValue(HKEY_CURRENT_USER, L"C:\\viejo\\kolvara.exe");
    ChildProcess product(Utf8ToWide(kProgramFiles[0]), L""), updater(Utf8ToWide(kProgramFiles[1]), L"");
    product.WaitUntilIdle();
    updater.WaitUntilIdle();

    Outcome outcome = Run(L"-s");
    EXPECT_EQ(outcome.exitCode, 0u);
    EXPECT_TRUE(product.Ended());
    EXPECT_TRUE(updater.Ended());
    EXPECT_TRUE(ProgramFilesAreThePayloads());
    EXPECT_FALSE(Exists("C:\\Zentrovia\\Kolvara\\datos")) << "the old tree is removed";
    EXPECT_FALSE(Exists("C:\\Zentrovia\\Kolvara\\Tools\\viejo.dat"));
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, L"SOFTWARE\\Zentrovia\\Kolvara Plus"));
    EXPECT_EQ(RunValue(HKEY_CURRENT_USER), kQuotedProduct);
}

TEST_F(EndToEnd, UpdateStopsTheRunningProgramsAndLeavesEverythingElse) {
    MakeEarlierInstall();
    WriteFileBytes("C:\\Zentrovia\\Kolvara\\notas.txt", {std::byte{3}});
    HKEY settings = nullptr;
    ::RegCreateKeyExW(HKEY_CURRENT_USER, L"SOFTWARE\\Zentrovia\\Kolvara Plus", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                      &settings, nullptr);
    ::RegCloseKey(settings);
    SetRunValue(HKEY_CURRENT_USER, L"C:\\viejo\\kolvara.exe");
    // The product's update program runs from a temporary folder, as it does when it
    // starts the installer with -u.
    std::string temporary = FreshFolder("update-program");
    WriteFileBytes(temporary + "\\refresher.exe", g_payloads[1]);
    ChildProcess product(Utf8ToWide(kProgramFiles[0]), L""), remover(Utf8ToWide(kProgramFiles[2]), L""),
        updater(Utf8ToWide(temporary + "\\refresher.exe"), L"");
    for (const ChildProcess* program : {&product, &remover, &updater}) program->WaitUntilIdle();

    Outcome outcome = Run(L"-u");
    EXPECT_EQ(outcome.exitCode, 0u);
    EXPECT_TRUE(product.Ended());
    EXPECT_TRUE(remover.Ended());
    EXPECT_TRUE(updater.Ended()) << "the update program is stopped wherever it runs from";
    EXPECT_TRUE(ProgramFilesAreThePayloads());
    EXPECT_TRUE(Exists("C:\\Zentrovia\\Kolvara\\notas.txt"));
    EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, L"SOFTWARE\\Zentrovia\\Kolvara Plus"));
    EXPECT_EQ(RunValue(HKEY_CURRENT_USER), L"C:\\viejo\\kolvara.exe");
    EXPECT_EQ(Pages(1), kHomePageOnce);
}

TEST_F(EndToEnd, UpdateWithoutTheProductFolderFailsWithExitCodeOne) {
    Outcome outcome = Run(L"-u");
    EXPECT_EQ(outcome.exitCode, 1u);
    EXPECT_EQ(outcome.prompt,
              ErrorPrompt(L"Unable to create file \"C:\\Zentrovia\\Kolvara\\kolvara.exe\": Path not found."));
    EXPECT_FALSE(Exists("C:\\Zentrovia")) << "nothing is written";
    EXPECT_EQ(Pages(0), std::vector<std::string>{});
}

TEST_F(EndToEnd, AllUsersInAnElevatedProcessInstallsInPlace) {
    SetRunValue(HKEY_CURRENT_USER, kQuotedProduct);
    // In place: no copy of the installer is started meanwhile.
    ChildProcess installer(g_installer, L"-all");
    bool copyStarted = false;
    WaitUntil(
        [&] {
            copyStarted = copyStarted || WaitForChildNamed(installer.id(), L"KolvaraSetup.exe", 0) != 0;
            return installer.Ended();
        },
        60000);
    EXPECT_FALSE(copyStarted) << "an elevated process started a copy for elevation";
    EXPECT_EQ(installer.WaitForExit(0), 0u);
    EXPECT_TRUE(ProgramFilesAreThePayloads());
    EXPECT_EQ(RunValue(HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY), kQuotedProduct);
    EXPECT_EQ(RunValue(HKEY_LOCAL_MACHINE, KEY_WOW64_64KEY), L"(no value)");
    EXPECT_EQ(RunValue(HKEY_CURRENT_USER), L"(no value)") << "the per-user value goes";
}

// "-all" from a limited process. Under Wine the copy it starts is limited too: the copy
// shows its refusal, read and closed here, and ends; the first process waits for it all
// the while, then ends with the copy's code.
struct Relaunch {
    std::wstring refusal;    // the copy's message
    std::wstring copyImage;  // the program the copy runs
    bool firstWaited = false;
    DWORD copyCode = STILL_ACTIVE, firstCode = STILL_ACTIVE;
};

Relaunch RelaunchFromALimitedProcess(const std::wstring& program) {
    ChildProcess first(program, L"-all", Rights::Limited);
    Relaunch relaunch;
    HWND refusal = FindDialogHolding(L"necesita derechos de administrador", 20000);
    if (!refusal) return relaunch;
    relaunch.refusal = PromptText(refusal);
    DWORD copyId = 0;
    ::GetWindowThreadProcessId(refusal, &copyId);
    UniqueHandle copy(::OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, copyId));
    wchar_t image[MAX_PATH] = {};
    DWORD length = MAX_PATH;
    ::QueryFullProcessImageNameW(copy.get(), 0, image, &length);
    relaunch.copyImage = image;
    relaunch.firstWaited = copyId != first.id() && first.WaitForExit(0) == STILL_ACTIVE;
    PressButton(refusal, IDOK);
    if (::WaitForSingleObject(copy.get(), 20000) == WAIT_OBJECT_0) ::GetExitCodeProcess(copy.get(), &relaunch.copyCode);
    relaunch.firstCode = first.WaitForExit();
    return relaunch;
}

const wchar_t kElevationRefused[] =
    L"La instalaci\u00F3n para todos los usuarios necesita derechos de administrador. No se ha instalado nada.";

TEST_F(EndToEnd, AllUsersWithoutElevationRelaunchesExactlyOnceAndEndsWithTheCopysCode) {
    Relaunch relaunch = RelaunchFromALimitedProcess(g_installer);
    ASSERT_EQ(relaunch.refusal, kElevationRefused) << "the relaunched copy showed no message";
    EXPECT_TRUE(relaunch.firstWaited) << "the first process did not wait for its copy";
    EXPECT_EQ(relaunch.copyCode, 1u);
    EXPECT_EQ(relaunch.firstCode, 1u) << "a failure of the copy reported as success";
    // A further copy would have been started before the copy ended.
    EXPECT_FALSE(IsProcessRunning("KolvaraSetup.exe")) << "no further copy is started";
    EXPECT_FALSE(Exists("C:\\Zentrovia"));
    EXPECT_EQ(Pages(0), std::vector<std::string>{}) << "nothing installed, no page";
}

// The Windows version Wine reports to the installer ("winxp", "vista"), until the next reset.
void PretendWindows(const std::wstring& version) {
    HKEY key = nullptr;
    ::RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Wine\\AppDefaults\\KolvaraSetup.exe", 0, nullptr, 0,
                      KEY_ALL_ACCESS, nullptr, &key, nullptr);
    ::RegSetValueExW(key, L"Version", 0, REG_SZ, reinterpret_cast<const BYTE*>(version.c_str()),
                     static_cast<DWORD>((version.size() + 1) * sizeof(wchar_t)));
    ::RegCloseKey(key);
}

TEST_F(EndToEnd, AllUsersOnWindowsXpInstallsInPlaceWithoutElevation) {
    PretendWindows(L"winxp");
    Outcome outcome = Run(L"-all", Rights::Limited);
    EXPECT_EQ(outcome.exitCode, 0u);
    EXPECT_EQ(outcome.prompt, L"");
    EXPECT_TRUE(ProgramFilesAreThePayloads());
    EXPECT_EQ(RunValue(HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY), kQuotedProduct);
}

TEST_F(EndToEnd, OnWindowsXpTheOldTreeIsRemoved) {
    PretendWindows(L"winxp");
    MakeEarlierInstall();
    ::CreateDirectoryW(L"C:\\Zentrovia\\Kolvara\\datos", nullptr);
    WriteFileBytes("C:\\Zentrovia\\Kolvara\\datos\\extra.txt", {std::byte{1}});
    Outcome outcome = Run(L"-s");
    EXPECT_EQ(outcome.exitCode, 0u);
    EXPECT_EQ(outcome.prompt, L"");
    EXPECT_FALSE(Exists("C:\\Zentrovia\\Kolvara\\datos"));
    EXPECT_TRUE(ProgramFilesAreThePayloads());
}

// Where no task dialog can be had, the prompt of the installer's own: read its buttons
// and press each. Unattended, either ends the run with exit code 1; in the window, OK
// goes back to the window and Abort ends the process with exit code 0.
struct XpPromptCase {
    const char* name;
    bool inTheWindow;
    int pressed;
};

class XpPrompt : public EndToEnd, public ::testing::WithParamInterface<XpPromptCase> {};

TEST_P(XpPrompt, HasExactlyOkAndAbortAndEachDoesWhatItSays) {
    const XpPromptCase& c = GetParam();
    PretendWindows(L"winxp");
    std::wstring message = L"Unable to create file \"C:\\Zentrovia\\Kolvara\\kolvara.exe\": Path not found.";
    if (c.inTheWindow) {
        CreateProductFolder();  // without Tools: the update stops at the tool
        message = L"Unable to create file \"C:\\Zentrovia\\Kolvara\\Tools\\hushbox.exe\": Path not found.";
    }
    ChildProcess installer(g_installer, c.inTheWindow ? L"" : L"-u");
    HWND form = nullptr;
    if (c.inTheWindow) {
        form = installer.WaitForWindow(L"TForm1");
        ASSERT_NE(form, nullptr);
        Click(FindControl(form, "BCButton2"));  // "Actualizar"
    }
    HWND prompt = installer.WaitForWindow(L"#32770");
    ASSERT_NE(prompt, nullptr);
    HWND text = ::GetDlgItem(prompt, kErrorPromptTextId);
    ASSERT_NE(text, nullptr) << "not the installer's own prompt";
    EXPECT_EQ(WindowText(text), ErrorPrompt(message));
    EXPECT_EQ(ButtonTexts(prompt), (std::vector<std::wstring>{L"OK", L"Abort"}));
    EXPECT_EQ(::GetWindowLongW(prompt, GWL_STYLE) & WS_SYSMENU, 0) << "no close box";
    PressButton(prompt, c.pressed);
    if (!c.inTheWindow) {
        EXPECT_EQ(installer.WaitForExit(), 1u);
    } else if (c.pressed == IDOK) {
        EXPECT_TRUE(WaitUntilBack(prompt, form));
        EXPECT_EQ(installer.WaitForExit(0), STILL_ACTIVE) << "OK goes back to the window";
        ::PostMessageW(form, WM_CLOSE, 0, 0);
        EXPECT_EQ(installer.WaitForExit(), 0u);
    } else {
        EXPECT_EQ(installer.WaitForExit(), 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(
    OnWindowsXp, XpPrompt,
    ::testing::Values(XpPromptCase{"UnattendedOk", false, IDOK}, XpPromptCase{"UnattendedAbort", false, IDABORT},
                      XpPromptCase{"WindowOk", true, IDOK}, XpPromptCase{"WindowAbort", true, IDABORT}),
    [](const ::testing::TestParamInfo<XpPromptCase>& info) { return std::string(info.param.name); });

TEST_F(EndToEnd, InstallThenUpdateRunBothInOrder) {
    Outcome outcome = Run(L"-s -u");
    EXPECT_EQ(outcome.exitCode, 0u);
    EXPECT_TRUE(ProgramFilesAreThePayloads());
    EXPECT_EQ(Pages(2), (std::vector<std::string>{"https://www.zentrovia.com/", "https://www.zentrovia.com/"}));
}

TEST_F(EndToEnd, UpdateBeforeAllUsersInstallsForAllUsersWithoutRelaunch) {
    MakeEarlierInstall();
    Outcome outcome = Run(L"-u -all", Rights::Limited);
    EXPECT_EQ(outcome.exitCode, 0u);
    EXPECT_EQ(outcome.prompt, L"");
    EXPECT_TRUE(ProgramFilesAreThePayloads());
    EXPECT_EQ(RunValue(HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY), kQuotedProduct);
}

TEST_F(EndToEnd, ArgumentsThatAreNoSwitchShowTheWindowAndInstallNothing) {
    const std::wstring cases[] = {
        L"-S", L"/s", L"--all", L"\"-s \"", L"\"\"", std::wstring(30000, L'x'), L"-instalaci\u00F3n", L"-\u00FC",
    };
    for (const std::wstring& argument : cases) {
        ChildProcess installer(g_installer, argument);
        HWND form = installer.WaitForWindow(L"TForm1");
        EXPECT_NE(form, nullptr) << WideToUtf8(argument.substr(0, 40));
        EXPECT_FALSE(Exists("C:\\Zentrovia")) << WideToUtf8(argument.substr(0, 40));
        if (form) ::PostMessageW(form, WM_CLOSE, 0, 0);
        EXPECT_EQ(installer.WaitForExit(), 0u) << WideToUtf8(argument.substr(0, 40));
    }
}

TEST_F(EndToEnd, AMissingUserRunKeyStopsTheInstallAfterTheShortcuts) {
    ::RegDeleteTreeW(HKEY_CURRENT_USER, kRunKey);
    Outcome outcome = Run(L"-s");
    EXPECT_EQ(outcome.exitCode, 1u);
    EXPECT_EQ(outcome.prompt, ErrorPrompt(L"Failed to set data for value \"kolvara\"."));
    ExpectShortcutsIn(DesktopFolder());
    EXPECT_EQ(Pages(0), std::vector<std::string>{}) << "no page is opened";
    EXPECT_EQ(ProductStarts(0), std::vector<std::string>{}) << "the product is not started";
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, kRunKey)) << "the key is not created";
}

// ---- Names in any alphabet -------------------------------------------------------------

// Names the system hands back are read in UTF-16. Also run under code page 932.
class Names : public EndToEnd {};

TEST_F(Names, RunUnderTheCodePageTheSuiteWasStartedFor) {
    char wanted[16] = "1252";
    ::GetEnvironmentVariableA("KOLVARA_CODE_PAGE", wanted, sizeof(wanted));
    EXPECT_EQ(std::to_string(::GetACP()), wanted);
}

struct DesktopCase {
    const char* name;
    std::wstring desktop;
    std::wstring lookAlike;  // an existing folder that the ANSI code page would turn the name into
};

class DesktopNames : public Names, public ::testing::WithParamInterface<DesktopCase> {};

TEST_P(DesktopNames, ShortcutsLandOnTheDesktopNeverOnALookAlike) {
    const DesktopCase& c = GetParam();
    wchar_t desktop[MAX_PATH] = {}, lookAlike[MAX_PATH] = {};
    ::ExpandEnvironmentStringsW(c.desktop.c_str(), desktop, MAX_PATH);
    ::CreateDirectoryW(desktop, nullptr);
    if (!c.lookAlike.empty()) {
        ::ExpandEnvironmentStringsW(c.lookAlike.c_str(), lookAlike, MAX_PATH);
        ::CreateDirectoryW(lookAlike, nullptr);
    }
    SetDesktopFolder(c.desktop);
    Outcome outcome = Run(L"-s");
    EXPECT_EQ(outcome.exitCode, 0u);
    ExpectShortcutsIn(WideToUtf8(desktop));
    if (lookAlike[0]) {
        EXPECT_EQ(ListFolder(WideToUtf8(lookAlike)), std::vector<std::string>{});
    }
    DeleteTree(desktop);
    if (lookAlike[0]) DeleteTree(lookAlike);
}

INSTANTIATE_TEST_SUITE_P(
    Names, DesktopNames,
    ::testing::Values(
        DesktopCase{"Accented", L"%USERPROFILE%\\Escritorio \u00E9", L""},
        DesktopCase{"OutsideTheCodePage", L"%USERPROFILE%\\Escritorio \u0141", L"%USERPROFILE%\\Escritorio L"},
        DesktopCase{"Cyrillic", L"%USERPROFILE%\\\u0420\u0430\u0431\u043E\u0447\u0438\u0439 \u0441\u0442\u043E\u043B",
                    L""}),
    [](const ::testing::TestParamInfo<DesktopCase>& info) { return std::string(info.param.name); });

struct RelaunchCase {
    const char* name;
    std::wstring folder;
    std::wstring decoy;  // where the ANSI form of the path leads: a program that must never run
};

class RelaunchFolders : public Names, public ::testing::WithParamInterface<RelaunchCase> {};

TEST_P(RelaunchFolders, TheRelaunchStartsTheInstallerFromItsOwnFolder) {
    const RelaunchCase& c = GetParam();
    std::wstring installer = c.folder + L"\\KolvaraSetup.exe";
    ::CreateDirectoryW(c.folder.c_str(), nullptr);
    ASSERT_TRUE(::CopyFileW(g_installer.c_str(), installer.c_str(), FALSE)) << WideToUtf8(installer);
    if (!c.decoy.empty()) {
        ::CreateDirectoryW(c.decoy.c_str(), nullptr);
        WriteFileBytes(WideToUtf8(c.decoy + L"\\KolvaraSetup.exe"), g_payloads[0]);  // a stand-in that logs its start
    }
    // Under Wine the relaunched copy is limited too: its refusal shows that it started.
    Relaunch relaunch = RelaunchFromALimitedProcess(installer);
    ASSERT_EQ(relaunch.refusal, kElevationRefused) << "no copy started from " << WideToUtf8(installer);
    EXPECT_EQ(relaunch.copyImage, installer);
    EXPECT_EQ(relaunch.firstCode, 1u);
    EXPECT_EQ(SettledLines(g_programsLog, 0), std::vector<std::string>{}) << "the look-alike program ran";
    DeleteTree(c.folder);
    if (!c.decoy.empty()) DeleteTree(c.decoy);
}

INSTANTIATE_TEST_SUITE_P(Names, RelaunchFolders,
                         ::testing::Values(RelaunchCase{"Polish", L"C:\\\u0141ukasz", L"C:\\Lukasz"},
                                           RelaunchCase{"Cyrillic", L"C:\\\u041F\u0440\u0438\u043C\u0435\u0440", L""},
                                           RelaunchCase{"Chinese", L"C:\\\u4F8B\u5B50", L""}),
                         [](const ::testing::TestParamInfo<RelaunchCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(Names, ProgramsWhoseNamesOnlyLookLikeTheProductsSurviveTheStopPhase) {
    std::string folder = FreshFolder("look-alikes");
    const std::wstring names[] = {L"kolvar\u0101.exe", L"\uFF4B\uFF4F\uFF4C\uFF56\uFF41\uFF52\uFF41.exe",
                                  L"\u30BDkolvara.exe"};
    std::vector<std::unique_ptr<ChildProcess>> running;
    for (const std::wstring& name : names) {
        std::string path = folder + "\\" + WideToUtf8(name);
        WriteFileBytes(path, g_payloads[0]);
        running.push_back(std::make_unique<ChildProcess>(Utf8ToWide(path), L""));
        running.back()->WaitUntilIdle();
    }
    Outcome outcome = Run(L"-s");
    EXPECT_EQ(outcome.exitCode, 0u);
    for (size_t i = 0; i < running.size(); ++i) EXPECT_FALSE(running[i]->Ended()) << WideToUtf8(names[i]);
}

// ---- The installer's own process -------------------------------------------------------

class OwnName : public EndToEnd, public ::testing::WithParamInterface<int> {};

// A download saved as kolvara.exe, or as refresher.exe: no process of that very file is
// stopped (another run of it waits in its window here), every other program of that
// name is.
TEST_P(OwnName, AnInstallerNamedLikeAProgramFileInstallsSparesItsOwnFileAndStillStopsTheOthers) {
    const std::string& file = kProgramFiles[GetParam()];
    std::string name = file.substr(file.find_last_of('\\') + 1);
    std::wstring copy = Utf8ToWide(FreshFolder("download") + "\\" + name);
    ASSERT_TRUE(::CopyFileW(g_installer.c_str(), copy.c_str(), FALSE));
    MakeEarlierInstall();
    ChildProcess other(Utf8ToWide(file), L"");
    other.WaitUntilIdle();  // the product's own program of that name
    ChildProcess sameFile(copy, L"");
    ASSERT_NE(sameFile.WaitForWindow(L"TForm1"), nullptr);
    for (const wchar_t* arguments : {L"-s", L"-all"}) {
        Outcome outcome = Run(arguments, Rights::AsCaller, copy);
        EXPECT_EQ(outcome.exitCode, 0u) << WideToUtf8(arguments);
        EXPECT_EQ(outcome.prompt, L"") << WideToUtf8(arguments);
        EXPECT_FALSE(sameFile.Ended()) << "a run of the installer's own file was stopped";
    }
    EXPECT_TRUE(other.Ended()) << "the other program of that name is stopped";
    EXPECT_TRUE(ProgramFilesAreThePayloads());
}

INSTANTIATE_TEST_SUITE_P(EndToEnd, OwnName, ::testing::Values(0, 1), [](const ::testing::TestParamInfo<int>& info) {
    return info.param == 0 ? "Kolvara" : "Refresher";
});

// A second name of the installer's own file, under the product program's name: a run of
// it is spared by the file's identity, as the path differs.
TEST_F(EndToEnd, AHardLinkedCopyOfTheInstallerNamedLikeTheProductSurvivesAFreshInstall) {
    std::wstring installer = Utf8ToWide(FreshFolder("download-linked") + "\\KolvaraSetup.exe");
    ASSERT_TRUE(::CopyFileW(g_installer.c_str(), installer.c_str(), FALSE));
    std::wstring linked = Utf8ToWide(FreshFolder("linked-elsewhere") + "\\kolvara.exe");
    ASSERT_TRUE(::CreateHardLinkW(linked.c_str(), installer.c_str(), nullptr));
    MakeEarlierInstall();
    ChildProcess sameFile(linked, L"");
    ASSERT_NE(sameFile.WaitForWindow(L"TForm1"), nullptr);
    EXPECT_EQ(Run(L"-s", Rights::AsCaller, installer), kClean);
    EXPECT_FALSE(sameFile.Ended()) << "a run of the installer's own file was stopped";
    EXPECT_TRUE(ProgramFilesAreThePayloads());
}

// A folder outside the tree with files in it, and whether it is still exactly so.
class OutsideFolder {
public:
    explicit OutsideFolder(const std::string& name) : folder_(FreshFolder(name)) {
        ::CreateDirectoryW(Utf8ToWide(folder_ + "\\sub").c_str(), nullptr);
        for (const char* file : {"\\documento.txt", "\\sub\\foto.dat"}) {
            std::vector<std::byte> bytes;
            for (char c : std::string("de un usuario: ") + file) bytes.push_back(std::byte(c));
            WriteFileBytes(folder_ + file, bytes);
            files_.emplace_back(folder_ + file, bytes);
        }
    }
    const std::string& path() const { return folder_; }
    ::testing::AssertionResult Intact() const {
        if (ListFolder(folder_) != std::vector<std::string>{"documento.txt", "sub"} ||
            ListFolder(folder_ + "\\sub") != std::vector<std::string>{"foto.dat"})
            return ::testing::AssertionFailure() << folder_ << " holds other files now";
        for (const auto& [path, bytes] : files_)
            if (ReadFileBytes(path) != bytes) return ::testing::AssertionFailure() << path << " changed";
        return ::testing::AssertionSuccess();
    }

private:
    std::string folder_;
    std::vector<std::pair<std::string, std::vector<std::byte>>> files_;
};

void MakeFolderLink(const std::string& link, const std::string& target) {
    RunUnix("ln -s '" + Unix(target) + "' '" + Unix(link) + "'");
}

const std::wstring kProductThroughLink =
    ErrorPrompt(L"Unable to create file \"C:\\Zentrovia\\Kolvara\\kolvara.exe\": The file cannot be accessed.");

TEST_F(EndToEnd, AProductFolderThatIsALinkIsNeverEmptiedNorWrittenThrough) {
    OutsideFolder outside("outside-product");
    ::CreateDirectoryW(L"C:\\Zentrovia", nullptr);
    MakeFolderLink("C:\\Zentrovia\\Kolvara", outside.path());
    Outcome outcome = Run(L"-s");
    EXPECT_TRUE(outside.Intact());
    // Wine cannot remove the link itself (Windows can, and then installs into a real
    // folder); no program file goes through it.
    EXPECT_EQ(outcome.exitCode, 1u);
    EXPECT_EQ(outcome.prompt, kProductThroughLink);
}

TEST_F(EndToEnd, ANewInstallFromTheWindowOverAProductFolderLinkKeepsTheOutsideFiles) {
    OutsideFolder outside("outside-window");
    ::CreateDirectoryW(L"C:\\Zentrovia", nullptr);
    MakeFolderLink("C:\\Zentrovia\\Kolvara", outside.path());
    ChildProcess installer(g_installer, L"");
    HWND form = installer.WaitForWindow(L"TForm1");
    ASSERT_NE(form, nullptr);
    ASSERT_TRUE(CheckRadioButton(FindControl(form, "RadioButton_actual")));
    Click(FindControl(form, "BCButton3"));  // "Instalaci\u00F3n nueva"
    HWND prompt = installer.WaitForWindow(L"#32770");
    ASSERT_NE(prompt, nullptr) << "no error prompt";
    EXPECT_EQ(PromptText(prompt), kProductThroughLink);
    PressButton(prompt, IDOK);
    EXPECT_TRUE(WaitUntilBack(prompt, form));
    EXPECT_EQ(installer.WaitForExit(0), STILL_ACTIVE) << "OK goes back to the window";
    ::PostMessageW(form, WM_CLOSE, 0, 0);
    EXPECT_EQ(installer.WaitForExit(), 0u);
    EXPECT_TRUE(outside.Intact());
}

// A planter that holds its link open with no sharing keeps it from being opened: the
// elevated run cannot look at it, and so writes nothing through it.
TEST_F(EndToEnd, AnElevatedUpdateWritesNothingThroughALinkThatCannotBeOpened) {
    OutsideFolder outside("outside-held");
    MakeEarlierInstall();
    DeleteTree(L"C:\\Zentrovia\\Kolvara\\Tools");
    MakeFolderLink("C:\\Zentrovia\\Kolvara\\Tools", outside.path());
    FileHolder planter("C:\\Zentrovia\\Kolvara\\Tools", "", Hold{0, INFINITE, true});
    Outcome outcome = Run(L"-u");
    planter.Release();
    EXPECT_TRUE(outside.Intact()) << "hushbox.exe must not land outside";
    EXPECT_EQ(outcome.exitCode, 1u);
    EXPECT_EQ(outcome.prompt, ErrorPrompt(L"Unable to create file \"C:\\Zentrovia\\Kolvara\\Tools\\hushbox.exe\": The "
                                          L"file cannot be accessed."));
}

TEST_F(EndToEnd, AToolsFolderThatIsALinkNeverReceivesTheTool) {
    OutsideFolder outside("outside-tools");
    MakeEarlierInstall();
    DeleteTree(L"C:\\Zentrovia\\Kolvara\\Tools");
    MakeFolderLink("C:\\Zentrovia\\Kolvara\\Tools", outside.path());
    Outcome outcome = Run(L"-s");
    EXPECT_TRUE(outside.Intact()) << "hushbox.exe must not land outside";
    EXPECT_EQ(outcome.exitCode, 1u);
    EXPECT_EQ(outcome.prompt,
              ErrorPrompt(L"Unable to create file \"C:\\Zentrovia\\Kolvara\\Tools\\hushbox.exe\": The file "
                          L"cannot be accessed."));
    EXPECT_TRUE(NoProgramFileIsNew()) << "never half a set";
}

TEST_F(EndToEnd, AFolderLinkThreeLevelsDownStopsOnlyTheRemoval) {
    OutsideFolder outside("outside-deep");
    MakeEarlierInstall();
    for (const wchar_t* folder : {L"C:\\Zentrovia\\Kolvara\\a", L"C:\\Zentrovia\\Kolvara\\a\\b"})
        ::CreateDirectoryW(folder, nullptr);
    WriteFileBytes("C:\\Zentrovia\\Kolvara\\a\\b\\viejo.txt", {std::byte{6}});
    MakeFolderLink("C:\\Zentrovia\\Kolvara\\a\\b\\c", outside.path());
    Outcome outcome = Run(L"-s");
    EXPECT_EQ(outcome.exitCode, 0u);
    EXPECT_EQ(outcome.prompt, L"");
    EXPECT_TRUE(ProgramFilesAreThePayloads());
    EXPECT_TRUE(outside.Intact());
}

// A user frees the system disk: the product folder is moved elsewhere and linked back.
// Whoever runs without elevation (the update program) writes through the link, as the
// link's maker could; an elevated run refuses it, as it may have been planted.
struct MovedFolderCase {
    const char* name;
    Rights rights;
    bool writtenThrough;
};

class MovedProductFolder : public EndToEnd, public ::testing::WithParamInterface<MovedFolderCase> {};

TEST_P(MovedProductFolder, IsUpdatedThroughItsLinkOnlyWithoutElevation) {
    const MovedFolderCase& c = GetParam();
    std::string moved = FreshFolder("moved") + "\\Kolvara";
    ASSERT_TRUE(::CreateDirectoryW(Utf8ToWide(moved).c_str(), nullptr));
    ASSERT_TRUE(::CreateDirectoryW(Utf8ToWide(moved + "\\Tools").c_str(), nullptr));
    std::vector<std::string> files(kProgramFiles.size());
    for (int i = 0; i < kFiles; ++i) {
        files[i] = moved + kProgramFiles[i].substr(std::string("C:\\Zentrovia\\Kolvara").size());
        WriteFileBytes(files[i], OldBytes(i));
    }
    ::CreateDirectoryW(L"C:\\Zentrovia", nullptr);
    MakeFolderLink("C:\\Zentrovia\\Kolvara", moved);

    Outcome outcome = Run(L"-u", c.rights);
    if (c.writtenThrough) {
        EXPECT_EQ(outcome.exitCode, 0u);
        EXPECT_EQ(outcome.prompt, L"");
        for (int i = 0; i < kFiles; ++i) EXPECT_EQ(ReadFileBytes(files[i]), g_payloads[i]) << files[i];
        EXPECT_EQ(ListFolder(moved), InstalledEntries()) << "no temporary file is left";
        EXPECT_EQ(Pages(1), kHomePageOnce);
    } else {
        EXPECT_EQ(outcome.exitCode, 1u);
        EXPECT_EQ(outcome.prompt, kProductThroughLink);
        for (int i = 0; i < kFiles; ++i) EXPECT_EQ(ReadFileBytes(files[i]), OldBytes(i)) << files[i] << " was written";
    }
}

INSTANTIATE_TEST_SUITE_P(EndToEnd, MovedProductFolder,
                         ::testing::Values(MovedFolderCase{"WithoutElevation", Rights::Limited, true},
                                           MovedFolderCase{"Elevated", Rights::AsCaller, false}),
                         [](const ::testing::TestParamInfo<MovedFolderCase>& info) {
                             return std::string(info.param.name);
                         });

// Tools outside Win32 make names that end in a dot or a space, and deep trees make paths
// over 260 characters: a fresh install removes all of the old tree all the same.
TEST_F(EndToEnd, TheRemovalReachesNamesEndingInADotOrASpaceAndPathsOverTheOldLimit) {
    MakeEarlierInstall();
    std::string root = Unix("C:\\Zentrovia\\Kolvara");
    std::string deep = root;
    for (int level = 0; level < 5; ++level) deep += "/" + std::string(60, static_cast<char>('a' + level));
    ASSERT_GT(deep.size() - root.size() + std::string("C:\\Zentrovia\\Kolvara").size(), 260u);
    RunUnix("touch '" + root + "/punto.' '" + root + "/espacio ' && mkdir -p '" + root + "/carpeta./dentro ' '" + deep +
            "' && touch '" + root + "/carpeta./dentro /nota.' '" + deep + "/archivo.txt'");
    ASSERT_EQ(ProductFolderEntries(), InstalledEntries({"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
                                                        "carpeta.", "espacio ", "punto."}))
        << "the old tree was not made";
    Outcome outcome = Run(L"-s");
    EXPECT_EQ(outcome.exitCode, 0u);
    EXPECT_EQ(outcome.prompt, L"");
    EXPECT_EQ(ProductFolderEntries(), InstalledEntries()) << "the old tree was not removed whole";
    EXPECT_EQ(ListFolder("C:\\Zentrovia\\Kolvara\\Tools"), std::vector<std::string>{"hushbox.exe"});
    EXPECT_TRUE(ProgramFilesAreThePayloads());
}

// ---- Faults: nothing lost --------------------------------------------------------------

// The fourth or the third program file held past the bound (another user's running
// tool, a backup tool): the update is one change, so every file stays its old self, and
// the next update, once it has let go, puts all four in place and leaves nothing behind.
class HeldProgramFile : public EndToEnd, public ::testing::WithParamInterface<int> {};

TEST_P(HeldProgramFile, StopsTheUpdateWithEveryFileItsOldSelf) {
    const int held = GetParam();
    MakeEarlierInstall();
    std::vector<std::string> before = ProductFolderEntries();
    std::vector<std::string> toolsBefore = ListFolder("C:\\Zentrovia\\Kolvara\\Tools");
    FileHolder holder(kProgramFiles[held]);  // share mode 0, as a program outside the stop list holds it
    Outcome outcome = Run(L"-u");
    holder.Release();
    EXPECT_EQ(outcome.exitCode, 1u);
    // The system's word for a file in use, not the "access denied" of the one-step replace.
    EXPECT_EQ(outcome.prompt,
              ErrorPrompt(L"Unable to create file \"" + Utf8ToWide(kProgramFiles[held]) + L"\": Sharing violation."));
    for (int i = 0; i < kFiles; ++i) EXPECT_EQ(ReadFileBytes(kProgramFiles[i]), OldBytes(i)) << kProgramFiles[i];
    EXPECT_EQ(ProductFolderEntries(), before) << "a new file is left";
    EXPECT_EQ(ListFolder("C:\\Zentrovia\\Kolvara\\Tools"), toolsBefore) << "a new file is left";
    StopStandIns();
    Outcome next = Run(L"-u");
    EXPECT_EQ(next.exitCode, 0u) << WideToUtf8(next.prompt);
    EXPECT_TRUE(ProgramFilesAreThePayloads());
    EXPECT_EQ(ProductFolderEntries(), before);
    EXPECT_EQ(ListFolder("C:\\Zentrovia\\Kolvara\\Tools"), toolsBefore);
}

INSTANTIATE_TEST_SUITE_P(EndToEnd, HeldProgramFile, ::testing::Values(3, 2),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return info.param == 3 ? "Fourth" : "Third";
                         });

// ---- A fresh install that fails keeps the product that was there -------------------

// An earlier install as its user has it: the old program files, a file of its own in its
// tree, its settings key, its autostart value and both shortcuts; and a file of the
// maker's folder outside the product folder, which no install touches.
class EarlierProduct {
public:
    static constexpr char kExtra[] = "C:\\Zentrovia\\Kolvara\\datos\\extra.txt";
    static constexpr char kMakersFile[] = "C:\\Zentrovia\\leeme.txt";
    static constexpr wchar_t kSettings[] = L"SOFTWARE\\Zentrovia\\Kolvara Plus";

    EarlierProduct() {
        MakeEarlierInstall();
        ::CreateDirectoryW(L"C:\\Zentrovia\\Kolvara\\datos", nullptr);
        WriteFileBytes(kExtra, {std::byte{7}});
        WriteFileBytes(kMakersFile, {std::byte{8}});
        HKEY settings = nullptr;
        ::RegCreateKeyExW(HKEY_CURRENT_USER, kSettings, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &settings, nullptr);
        ::RegCloseKey(settings);
        SetRunValue(HKEY_CURRENT_USER, kQuotedProduct);
        for (const ShortcutEntry& shortcut : InstallLayout::Shortcuts) {
            CreateDesktopShortcut(shortcut.target, shortcut.linkName);
            links_.push_back(ReadFileBytes(DesktopFolder() + std::string(shortcut.linkName)));
        }
        entries_ = ProductFolderEntries();
        tools_ = ListFolder("C:\\Zentrovia\\Kolvara\\Tools");
    }

    // Exactly as it was: every old file byte for byte and nothing beside them, the
    // settings, the autostart value, both shortcuts.
    ::testing::AssertionResult AsItWas() const {
        for (int i = 0; i < kFiles; ++i)
            if (ReadFileBytes(kProgramFiles[i]) != OldBytes(i))
                return ::testing::AssertionFailure() << kProgramFiles[i] << " is not its old self";
        if (ProductFolderEntries() != entries_ || ListFolder("C:\\Zentrovia\\Kolvara\\Tools") != tools_)
            return ::testing::AssertionFailure() << "the tree holds other names now";
        if (ReadFileBytes(kExtra) != std::vector<std::byte>{std::byte{7}})
            return ::testing::AssertionFailure() << kExtra;
        if (!KeyExists(HKEY_CURRENT_USER, kSettings)) return ::testing::AssertionFailure() << "the settings are gone";
        if (RunValue(HKEY_CURRENT_USER) != kQuotedProduct)
            return ::testing::AssertionFailure() << "the autostart is gone";
        for (size_t i = 0; i < links_.size(); ++i)
            if (ReadFileBytes(DesktopFolder() + std::string(InstallLayout::Shortcuts[i].linkName)) != links_[i])
                return ::testing::AssertionFailure() << InstallLayout::Shortcuts[i].linkName << " changed";
        return ::testing::AssertionSuccess();
    }

private:
    std::vector<std::vector<std::byte>> links_;
    std::vector<std::string> entries_, tools_;
};

struct HeldFreshInstallCase {
    const char* name;
    bool fromTheWindow;  // "Instalación nueva" for the current user, or -s
    int held;            // the program file another program holds past the bound
    Hold hold;
};

void PrintTo(const HeldFreshInstallCase& c, std::ostream* os) { *os << c.name; }

class HeldFreshInstall : public EndToEnd, public ::testing::WithParamInterface<HeldFreshInstallCase> {
protected:
    // The fresh install's error prompt, read and pressed; the exit code once it ended.
    static Outcome InstallFromTheWindow() {
        ChildProcess installer(g_installer, L"");
        Outcome outcome;
        HWND form = installer.WaitForWindow(L"TForm1");
        if (!form || !CheckRadioButton(FindControl(form, "RadioButton_actual"))) return outcome;
        Click(FindControl(form, "BCButton3"));  // "Instalación nueva"
        if (HWND prompt = installer.WaitForWindow(L"#32770", 60000)) {
            outcome.prompt = PromptText(prompt);
            PressButton(prompt, IDOK);
            WaitUntilBack(prompt, form);
        }
        ::PostMessageW(form, WM_CLOSE, 0, 0);
        outcome.exitCode = installer.WaitForExit();
        return outcome;
    }
};

TEST_P(HeldFreshInstall, FailsWithTheOldProductExactlyAsItWasAndSucceedsOnceLetGo) {
    const HeldFreshInstallCase& c = GetParam();
    EarlierProduct earlier;
    std::optional<FileHolder> holder(std::in_place, kProgramFiles[c.held], "", c.hold);
    Outcome outcome = c.fromTheWindow ? InstallFromTheWindow() : Run(L"-s");
    holder.reset();
    EXPECT_EQ(outcome.prompt,
              ErrorPrompt(L"Unable to create file \"" + Utf8ToWide(kProgramFiles[c.held]) + L"\": Sharing violation."));
    EXPECT_EQ(outcome.exitCode, c.fromTheWindow ? 0u : 1u);
    EXPECT_TRUE(earlier.AsItWas());
    EXPECT_EQ(Pages(0), std::vector<std::string>{});

    EXPECT_EQ(Run(L"-s"), kClean);
    EXPECT_TRUE(ProgramFilesAreThePayloads());
    EXPECT_EQ(ProductFolderEntries(), InstalledEntries()) << "what else the old tree held is gone";
    EXPECT_EQ(ListFolder("C:\\Zentrovia\\Kolvara\\Tools"), std::vector<std::string>{"hushbox.exe"});
    EXPECT_EQ(ReadFileBytes(EarlierProduct::kMakersFile), std::vector<std::byte>{std::byte{8}})
        << "the maker's folder keeps what lies outside the product folder";
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, EarlierProduct::kSettings));
    EXPECT_EQ(RunValue(HKEY_CURRENT_USER), kQuotedProduct);
    ExpectShortcutsIn(DesktopFolder());
}

INSTANTIATE_TEST_SUITE_P(
    EndToEnd, HeldFreshInstall,
    ::testing::Values(HeldFreshInstallCase{"SilentToolHeld", false, 3, Hold{}},
                      HeldFreshInstallCase{"SilentRemoverScanned", false, 2, Hold{FILE_SHARE_READ | FILE_SHARE_WRITE}},
                      HeldFreshInstallCase{"WindowToolHeld", true, 3, Hold{}},
                      HeldFreshInstallCase{"WindowRemoverScanned", true, 2, Hold{FILE_SHARE_READ | FILE_SHARE_WRITE}}),
    [](const ::testing::TestParamInfo<HeldFreshInstallCase>& info) { return std::string(info.param.name); });

// A run killed between two replaces (Task Manager, a shutdown) left the first two files
// new with their old selves in backups, and the other two new files beside their old
// targets. The next update puts all four in place and leaves none of it.
TEST_F(EndToEnd, AfterARunKilledBetweenTwoReplacesTheNextUpdateInstallsAllFour) {
    MakeEarlierInstall();
    std::vector<std::string> before = ProductFolderEntries();
    const std::string dead = ".fffffff0-0";  // no process has that id
    for (int i = 0; i < kFiles; ++i) {
        if (i < 2) {
            ASSERT_TRUE(::MoveFileW(Utf8ToWide(kProgramFiles[i]).c_str(),
                                    Utf8ToWide(kProgramFiles[i] + dead + ".viejo").c_str()));
            WriteFileBytes(kProgramFiles[i], g_payloads[i]);
        } else {
            WriteFileBytes(kProgramFiles[i] + dead + ".nuevo", g_payloads[i]);
        }
    }
    EXPECT_EQ(Run(L"-u"), kClean);
    EXPECT_TRUE(ProgramFilesAreThePayloads());
    EXPECT_EQ(ProductFolderEntries(), before) << "a backup or a new file of the killed run is left";
    EXPECT_EQ(ListFolder("C:\\Zentrovia\\Kolvara\\Tools"), std::vector<std::string>{"hushbox.exe"});
}

// An older installer moved the old product program aside and was killed before the new
// one came: the name holds no file. The next run gives it back before anything else, so
// that the product is whole again even where that run then fails.
TEST_F(EndToEnd, ANameLeftWithoutItsFileGetsItBackAlsoWhenTheNextRunFails) {
    MakeEarlierInstall();
    std::vector<std::string> before = ProductFolderEntries();
    ASSERT_TRUE(::MoveFileW(Utf8ToWide(kProgramFiles[0]).c_str(),
                            Utf8ToWide(kProgramFiles[0] + ".fffffff0-0.viejo").c_str()));  // no process has that id
    std::optional<FileHolder> holder(std::in_place, kProgramFiles[3]);
    Outcome outcome = Run(L"-u");
    holder.reset();
    EXPECT_EQ(outcome.prompt,
              ErrorPrompt(L"Unable to create file \"" + Utf8ToWide(kProgramFiles[3]) + L"\": Sharing violation."));
    for (int i = 0; i < kFiles; ++i) EXPECT_EQ(ReadFileBytes(kProgramFiles[i]), OldBytes(i)) << kProgramFiles[i];
    EXPECT_EQ(ProductFolderEntries(), before) << "the kept file is in its place again";
    EXPECT_EQ(Run(L"-u"), kClean);
    EXPECT_TRUE(ProgramFilesAreThePayloads());
    EXPECT_EQ(ProductFolderEntries(), before);
}

// A read-only disk refuses the new file with "access denied": the error says that, the
// creation's own code, and not what a later look at the name found.
TEST_F(EndToEnd, AReadOnlyDiskRefusesTheNewFileAndTheErrorNamesWhy) {
    std::string folder = Unix("C:\\Zentrovia\\Kolvara");
    RunUnix("mkdir -p '" + folder + "' && mount -t tmpfs -o size=1m,ro tmpfs '" + folder + "' 2>/dev/null && touch '" +
            Unix("C:\\kolvara-read-only") + "'; true");
    if (!::DeleteFileW(L"C:\\kolvara-read-only")) GTEST_SKIP() << "mounting a disk is not allowed on this machine";
    Outcome outcome = Run(L"-u");
    EXPECT_EQ(outcome.exitCode, 1u);
    EXPECT_EQ(outcome.prompt, ErrorPrompt(L"Unable to create file \"C:\\Zentrovia\\Kolvara\\kolvara.exe\": " +
                                          Utf8ToWide(SystemErrorText(ERROR_ACCESS_DENIED))));
}

TEST_F(EndToEnd, AFullDiskStopsTheUpdateAndKeepsEveryOldFile) {
    std::string folder = Unix("C:\\Zentrovia\\Kolvara");
    RunUnix("mkdir -p '" + folder + "' && mount -t tmpfs -o size=1m tmpfs '" + folder + "' 2>/dev/null; true");
    RunUnix("mountpoint -q '" + folder + "' && touch '" + folder + "/.small-disk'; true");
    if (!Exists("C:\\Zentrovia\\Kolvara\\.small-disk"))
        GTEST_SKIP() << "mounting a small disk is not allowed on this machine";
    MakeEarlierInstall();
    // Fill what is left of the disk.
    RunUnix("dd if=/dev/zero of='" + folder + "/relleno' bs=4096 2>/dev/null; true");
    std::vector<std::string> before = ProductFolderEntries();
    Outcome outcome = Run(L"-u");
    EXPECT_EQ(outcome.exitCode, 1u);
    EXPECT_EQ(outcome.prompt, ErrorPrompt(L"Stream write error."));
    for (int i = 0; i < kFiles; ++i) EXPECT_EQ(ReadFileBytes(kProgramFiles[i]), OldBytes(i)) << kProgramFiles[i];
    EXPECT_EQ(ProductFolderEntries(), before) << "no temporary file is left";
}

// A disk with room for one more set, on which a killed run left its staged files: they
// go before anything is written, so that they never cost the next update its room.
TEST_F(EndToEnd, AFullDiskWithAKilledRunsFilesStillTakesTheNextUpdate) {
    std::string folder = Unix("C:\\Zentrovia\\Kolvara");
    RunUnix("mkdir -p '" + folder + "' && mount -t tmpfs -o size=1m tmpfs '" + folder + "' 2>/dev/null; true");
    RunUnix("mountpoint -q '" + folder + "' && touch '" + folder + "/.small-disk'; true");
    if (!Exists("C:\\Zentrovia\\Kolvara\\.small-disk"))
        GTEST_SKIP() << "mounting a small disk is not allowed on this machine";
    ::DeleteFileW(L"C:\\Zentrovia\\Kolvara\\.small-disk");
    MakeEarlierInstall();
    std::vector<std::string> before = ProductFolderEntries();
    ULONGLONG set = 0;  // what one set takes on the disk, in whole pages
    for (int i = 0; i < kFiles; ++i) {
        WriteFileBytes(kProgramFiles[i] + ".fffffff0-0.nuevo", g_payloads[i]);  // no process has that id
        set += (g_payloads[i].size() + 4095) / 4096 * 4096;
    }
    ULARGE_INTEGER free{};
    ASSERT_TRUE(::GetDiskFreeSpaceExW(L"C:\\Zentrovia\\Kolvara", &free, nullptr, nullptr));
    // Half a set is left: too little for the new files unless the killed run's go first.
    ASSERT_GT(free.QuadPart, set / 2);
    WriteFileBytes("C:\\Zentrovia\\Kolvara\\relleno", std::vector<std::byte>(free.QuadPart - set / 2));
    before.push_back("relleno");
    std::sort(before.begin(), before.end());
    EXPECT_EQ(Run(L"-u"), kClean);
    EXPECT_TRUE(ProgramFilesAreThePayloads());
    EXPECT_EQ(ProductFolderEntries(), before) << "a leftover is left";
    EXPECT_EQ(ListFolder("C:\\Zentrovia\\Kolvara\\Tools"), std::vector<std::string>{"hushbox.exe"});
}

TEST_F(EndToEnd, AReadOnlyFileInTheOldTreeDoesNotStopTheInstall) {
    MakeEarlierInstall();
    WriteFileBytes("C:\\Zentrovia\\Kolvara\\leeme.txt", {std::byte{4}});
    ::SetFileAttributesW(L"C:\\Zentrovia\\Kolvara\\leeme.txt", FILE_ATTRIBUTE_READONLY);
    Outcome outcome = Run(L"-s");
    EXPECT_EQ(outcome.exitCode, 0u);
    EXPECT_TRUE(ProgramFilesAreThePayloads());
    EXPECT_TRUE(Exists("C:\\Zentrovia\\Kolvara\\leeme.txt"));
    ::SetFileAttributesW(L"C:\\Zentrovia\\Kolvara\\leeme.txt", FILE_ATTRIBUTE_NORMAL);
}

TEST_F(EndToEnd, ALinkInTheOldTreeNeverLetsTheInstallReachOutside) {
    MakeEarlierInstall();
    std::string outside = FreshFolder("outside");
    WriteFileBytes(outside + "\\guardar.txt", {std::byte{5}});
    RunUnix("ln -s '" + Unix(outside) + "' '" + Unix("C:\\Zentrovia\\Kolvara\\enlace") + "'");
    Outcome outcome = Run(L"-s");
    EXPECT_EQ(outcome.exitCode, 0u);
    EXPECT_TRUE(ProgramFilesAreThePayloads());
    EXPECT_EQ(ListFolder(outside), std::vector<std::string>{"guardar.txt"}) << "everything outside is untouched";
    RunUnix("rm -f '" + Unix("C:\\Zentrovia\\Kolvara\\enlace") + "'");
}

// ---- A run killed while it writes -----------------------------------------------------

// Temporary files of the installer's own naming beside a target, as a killed run leaves them.
std::vector<std::string> Leftovers(const std::string& folder) {
    std::vector<std::string> found;
    for (const std::string& name : ListFolder(folder))
        if (name.size() > 6 && name.substr(name.size() - 6) == ".nuevo") found.push_back(name);
    return found;
}

TEST_F(EndToEnd, TheNextUpdateRemovesWhatAKilledRunLeftExceptWhatIsStillHeld) {
    MakeEarlierInstall();
    std::vector<std::string> before = ProductFolderEntries();
    const std::string dead = "C:\\Zentrovia\\Kolvara\\kolvara.exe.fffffff0";  // no process has that id
    for (const char* count : {"-0.nuevo", "-1.nuevo", "-2.nuevo"}) WriteFileBytes(dead + count, OldBytes(0));
    ::SetFileAttributesW(Utf8ToWide(dead + "-1.nuevo").c_str(), FILE_ATTRIBUTE_READONLY);
    WriteFileBytes("C:\\Zentrovia\\Kolvara\\Tools\\hushbox.exe.fffffff0-0.nuevo", OldBytes(3));
    FileHolder held(dead + "-2.nuevo");  // another process still has it open
    Outcome outcome = Run(L"-u");
    EXPECT_EQ(outcome.exitCode, 0u) << WideToUtf8(outcome.prompt);
    EXPECT_TRUE(ProgramFilesAreThePayloads());
    EXPECT_EQ(Leftovers("C:\\Zentrovia\\Kolvara"), std::vector<std::string>{"kolvara.exe.fffffff0-2.nuevo"});
    EXPECT_EQ(Leftovers("C:\\Zentrovia\\Kolvara\\Tools"), std::vector<std::string>{});
    held.Release();
}

BOOL CALLBACK FirstLanguage(HMODULE, LPCWSTR, LPCWSTR, WORD found, LONG_PTR out) {
    *reinterpret_cast<WORD*>(out) = found;
    return FALSE;
}

// The installer with a first program file large enough to be caught in the middle of its write.
std::wstring InstallerWithALargeProgram(const std::string& folder) {
    std::wstring copy = Utf8ToWide(folder + "\\KolvaraSetup.exe");
    if (!::CopyFileW(g_installer.c_str(), copy.c_str(), FALSE)) return {};
    WORD language = 0;
    if (HMODULE image = ::LoadLibraryExW(copy.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE)) {
        ::EnumResourceLanguagesW(image, L"EXE", L"KOLVARA", FirstLanguage, reinterpret_cast<LONG_PTR>(&language));
        ::FreeLibrary(image);
    }
    std::vector<std::byte> large(128u << 20, std::byte{0x4B});
    HANDLE update = ::BeginUpdateResourceW(copy.c_str(), FALSE);
    if (!update ||
        !::UpdateResourceW(update, L"EXE", L"KOLVARA", language, large.data(), static_cast<DWORD>(large.size())) ||
        !::EndUpdateResourceW(update, FALSE))
        return {};
    return copy;
}

TEST_F(EndToEnd, ARunKilledInTheMiddleOfItsWritesLeavesWholeFilesAndTheNextUpdateClearsUp) {
    std::wstring large = InstallerWithALargeProgram(FreshFolder("large"));
    ASSERT_FALSE(large.empty()) << "cannot make the large installer";
    MakeEarlierInstall();
    std::vector<std::string> before = ProductFolderEntries();
    {
        ChildProcess installer(large, L"-u");
        // Killed as soon as its temporary file shows: it is writing the large program file.
        bool caught = false;
        for (int i = 0; i < 20000 && !caught && installer.WaitForExit(0) == STILL_ACTIVE; ++i) {
            caught = !Leftovers("C:\\Zentrovia\\Kolvara").empty();
            if (!caught) ::Sleep(1);
        }
        installer.Kill();
        ASSERT_TRUE(caught) << "the run ended before it could be killed in its write";
    }
    EXPECT_EQ(Leftovers("C:\\Zentrovia\\Kolvara").size(), 1u) << "the killed run leaves its temporary file";
    for (int i = 0; i < kFiles; ++i)
        EXPECT_EQ(ReadFileBytes(kProgramFiles[i]), OldBytes(i)) << kProgramFiles[i] << " is whole";

    Outcome outcome = Run(L"-u");
    EXPECT_EQ(outcome.exitCode, 0u) << WideToUtf8(outcome.prompt);
    EXPECT_TRUE(ProgramFilesAreThePayloads());
    EXPECT_EQ(ProductFolderEntries(), before) << "the leftover is gone";
}

TEST_F(EndToEnd, TwoUpdatesAtTheSameMomentLeaveWholeFiles) {
    MakeEarlierInstall();
    std::vector<std::string> before = ProductFolderEntries();
    ChildProcess first(g_installer, L"-u"), second(g_installer, L"-u");
    DWORD codes[2] = {STILL_ACTIVE, STILL_ACTIVE};
    for (int i = 0; i < 1200 && (codes[0] == STILL_ACTIVE || codes[1] == STILL_ACTIVE); ++i) {
        const ChildProcess* both[] = {&first, &second};
        for (int k = 0; k < 2; ++k) {
            if (HWND prompt = both[k]->WaitForWindow(L"#32770", 0)) PressButton(prompt, IDOK);
            if (codes[k] == STILL_ACTIVE) codes[k] = both[k]->WaitForExit(25);
        }
    }
    EXPECT_NE(codes[0], STILL_ACTIVE);
    EXPECT_NE(codes[1], STILL_ACTIVE);
    EXPECT_TRUE(ProgramFilesAreThePayloads());
    EXPECT_EQ(ProductFolderEntries(), before) << "no temporary file is left";
}

TEST_F(EndToEnd, TwentyUpdatesInARowEachSucceed) {
    MakeEarlierInstall();
    std::vector<std::string> before = ProductFolderEntries();
    for (int round = 1; round <= 20; ++round) {
        Outcome outcome = Run(L"-u");
        ASSERT_EQ(outcome.exitCode, 0u) << "update " << round << ": " << WideToUtf8(outcome.prompt);
        StopStandIns();  // the product each update starts
    }
    EXPECT_TRUE(ProgramFilesAreThePayloads());
    EXPECT_EQ(ProductFolderEntries(), before);
}

// On Windows 7 and later the search is limited; on Vista and XP the DLLs are loaded ahead.
class PlantedDll : public EndToEnd, public ::testing::WithParamInterface<const wchar_t*> {};

TEST_P(PlantedDll, ADllPlantedBesideTheInstallerIsNeverLoaded) {
    const wchar_t* version = GetParam();
    if (version[0]) PretendWindows(version);
    std::string folder = FreshFolder("planted");
    std::wstring copy = Utf8ToWide(folder + "\\KolvaraSetup.exe");
    ASSERT_TRUE(::CopyFileW(g_installer.c_str(), copy.c_str(), FALSE));
    const char* names[] = {"version.dll", "uxtheme.dll", "gdiplus.dll",   "dwmapi.dll", "comctl32.dll",
                           "msimg32.dll", "winmm.dll",   "cryptbase.dll", "propsys.dll"};
    for (const char* name : names)
        ASSERT_TRUE(::CopyFileW(g_plantedDll.c_str(), Utf8ToWide(folder + "\\" + name).c_str(), FALSE));
    std::wstring marker = Utf8ToWide(folder + "\\loaded.log");
    ::SetEnvironmentVariableW(L"KOLVARA_PLANTED_LOG", marker.c_str());

    // The fake DLL is real: a program that loads by name from its own folder gets it.
    std::wstring loader = Utf8ToWide(folder + "\\loader.exe");
    ASSERT_TRUE(::CopyFileW(g_dllLoader.c_str(), loader.c_str(), FALSE));
    {
        ChildProcess control(loader, L"");
        control.WaitForExit();
    }
    EXPECT_NE(ReadText(marker).find("dwmapi.dll"), std::string::npos) << "the planted DLL cannot be loaded at all";
    ::DeleteFileW(marker.c_str());

    {
        ChildProcess installer(copy, L"");
        HWND form = installer.WaitForWindow(L"TForm1");
        ASSERT_NE(form, nullptr);
        // Every DLL the window loads is loaded by the time it has painted and answers.
        installer.WaitUntilIdle();
        EXPECT_TRUE(WaitUntilAnswering(form));
        ::PostMessageW(form, WM_CLOSE, 0, 0);
        EXPECT_EQ(installer.WaitForExit(), 0u);
    }
    {
        ChildProcess installer(copy, L"-s");
        EXPECT_EQ(installer.WaitForExit(), 0u);
    }
    ::SetEnvironmentVariableW(L"KOLVARA_PLANTED_LOG", nullptr);
    EXPECT_EQ(ReadText(marker), "") << "a DLL beside the installer was loaded";
}

INSTANTIATE_TEST_SUITE_P(EndToEnd, PlantedDll, ::testing::Values(L"", L"vista", L"winxp"),
                         [](const ::testing::TestParamInfo<const wchar_t*>& info) {
                             return std::string(info.param[0] ? WideToUtf8(info.param) : "win7");
                         });

// ---- Deployed by a management tool ------------------------------------------------------

std::wstring g_deploymentService;  // a service of the tests' own that runs a program as such a tool does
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

// A packager's habit: "/S" is no switch. There is no window to wait in.
TEST_F(Deployed, WithoutASwitchTheRunEndsWithOneAndChangesNothing) {
    DeploymentTool tool;
    for (const wchar_t* arguments : {L"/S", L""}) {
        tool.Start(arguments);
        EXPECT_EQ(tool.Wait(), kEndedWithOneAndShowedNothing) << WideToUtf8(arguments);
    }
    EXPECT_FALSE(Exists("C:\\Zentrovia"));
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
}

// "Instalación nueva" for all users in the window: its elevated copy holds the lock,
// never the window's own process, which waits for the copy (holding it there would
// deadlock); an update started meanwhile waits its turn instead of writing into the
// tree the copy is removing.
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
}

TEST_F(EndToEnd, ALockLeftByAKilledInstallerIsTakenOver) {
    MakeEarlierInstall();
    LockHolder killed(kInstallLock);
    killed.Kill();
    EXPECT_EQ(Run(L"-u"), kClean);
    EXPECT_TRUE(ProgramFilesAreThePayloads());
}

// A script that captured standard error learns why, in one line.
// ---- The lock held past its bound (LockTimeOut: each waits its two minutes) ----------

// The lock's name held for ever: by another installer's lock, or by something no
// installer makes (a mutex whose security shuts everyone out, an event). Unattended, the
// run ends after the bound with its message on standard error and the exit code that
// tells a deployment tool whether to try again later; nothing was stopped or written.
struct LockTimeOutCase {
    const char* name;
    enum { Installer, ShutMutex, Event } holder;
    const wchar_t* arguments;
    const wchar_t* message;
    DWORD exitCode;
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
    ASSERT_TRUE(::ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:", SDDL_REVISION_1, nobody.put(), nullptr));
    SECURITY_ATTRIBUTES shut{sizeof(shut), nobody.get(), FALSE};
    if (c.holder == LockTimeOutCase::Installer) installer.emplace(name);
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
                      LockTimeOutCase{"AMutexThatShutsEveryoneOut", LockTimeOutCase::ShutMutex, L"-s",
                                      L"The installation lock of Kolvara is held by another program", 1},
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
    const std::wstring message = L"Unable to create file \"C:\\Zentrovia\\Kolvara\\kolvara.exe\": Path not found.";
    Outcome outcome = Run(L"-s", Rights::AsCaller, g_installer, file.get());
    file.reset();
    EXPECT_EQ(outcome.exitCode, 1u);
    EXPECT_EQ(outcome.prompt, ErrorPrompt(message)) << "the prompt stays as it is";
    EXPECT_EQ(ReadText(Utf8ToWide(path)), WideToUtf8(message) + "\r\n");
}

}  // namespace
}  // namespace kolvara::testing

int main(int argc, char** argv) {
    if (int held = kolvara::testing::HoldFileIfAsked(argc, argv); held >= 0) return held;
    ::testing::InitGoogleTest(&argc, argv);
    if (argc < 9) {
        std::fprintf(stderr,
                     "usage: e2e_tests <KolvaraSetup.exe> <drive_c> <browser log> <programs log> "
                     "<planted dll> <dll loader> <deployment service> <samples folder>\n");
        return 2;
    }
    using namespace kolvara::testing;
    g_installer = WindowsPath(argv[1]);
    g_unixDriveC = argv[2];
    g_pagesLog = WindowsPath(argv[3]);
    g_programsLog = WindowsPath(argv[4]);
    g_plantedDll = WindowsPath(argv[5]);
    g_dllLoader = WindowsPath(argv[6]);
    g_deploymentService = WindowsPath(argv[7]);
    for (const std::string& target : kProgramFiles)
        g_payloads.push_back(ReadFileBytes(
            kolvara::WideToUtf8(WindowsPath(std::string(argv[8]) + "/" + target.substr(target.rfind('\\') + 1)))));
    ::SetEnvironmentVariableW(L"KOLVARA_SAMPLE_LOG", g_programsLog.c_str());
    // One apartment for the whole run: the shortcuts are read through the shell-link object.
    kolvara::ComApartment com(::CoInitialize(nullptr));
    return RUN_ALL_TESTS();
}
