#pragma once
// What the end-to-end suites share: the real installer with the stand-in program files,
// run the ways its users run it in the test prefix, and what a user would find
// afterwards. Each suite is a file of its own by subject; e2e_main.cpp reads the
// command line into the globals here.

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
#include "system/folders.h"
#include "system/process_control.h"
#include "system/shell_integration.h"
#include "system/text.h"
#include "system/win_handles.h"
#include "machine.h"
#include "test_files.h"
#include "ui/prompts.h"

namespace kolvara::testing {

using Rights = ChildProcess::Rights;

inline std::wstring g_installer;
inline std::string g_unixDriveC;  // the prefix's drive C: as Linux sees it
inline std::wstring g_pagesLog;
inline std::wstring g_programsLog;
inline std::vector<std::vector<std::byte>> g_payloads;  // the stand-ins, in the order of the layout's table
inline std::wstring g_plantedDll;                       // a DLL that leaves a marker when loaded
inline std::wstring g_dllLoader;                        // a program that loads version.dll by name

// The program files' targets, from the layout's table.
const std::vector<std::string> kProgramFiles = [] {
    std::vector<std::string> files;
    for (const PayloadEntry& row : InstallLayout::Payloads) files.emplace_back(row.targetFile);
    return files;
}();
const int kFiles = static_cast<int>(InstallLayout::Payloads.size());
const wchar_t kQuotedProduct[] = L"\"C:\\Zentrovia\\Kolvara\\kolvara.exe\"";

inline std::vector<std::string> Lines(const std::string& text) {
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
inline std::vector<std::string> SettledLines(const std::wstring& path, size_t count, DWORD timeoutMs = 15000) {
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

inline std::string Unix(const std::string& windowsPath) {  // C:\a\b -> <drive_c>/a/b
    std::string path = g_unixDriveC + windowsPath.substr(2);
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

// ---- Desktop -----------------------------------------------------------------------

inline void ExpectShortcutsIn(const std::string& desktop) {
    LinkFields product = ReadLink(desktop + "\\Kolvara.lnk"), tool = ReadLink(desktop + "\\Hushbox.lnk");
    EXPECT_EQ(product.target, "C:\\Zentrovia\\Kolvara\\kolvara.exe") << desktop;
    EXPECT_EQ(product.folder, "C:\\Zentrovia\\Kolvara\\") << desktop;
    EXPECT_EQ(tool.target, "C:\\Zentrovia\\Kolvara\\Tools\\hushbox.exe") << desktop;
    EXPECT_EQ(tool.folder, "C:\\Zentrovia\\Kolvara\\Tools\\") << desktop;
}

// ---- Program files -------------------------------------------------------------------

// Every program file holds its payload byte for byte; a message names the one that does not.
inline ::testing::AssertionResult ProgramFilesAreThePayloads() {
    for (int i = 0; i < kFiles; ++i) {
        if (!Exists(kProgramFiles[i])) return ::testing::AssertionFailure() << kProgramFiles[i] << " is missing";
        if (ReadFileBytes(kProgramFiles[i]) != g_payloads[i])
            return ::testing::AssertionFailure() << kProgramFiles[i] << " differs from its payload";
    }
    return ::testing::AssertionSuccess();
}

// An earlier install: the tree with older program files (the stand-ins with a few bytes
// more, so that they still run and differ from the payloads), and its extras.
inline std::vector<std::byte> OldBytes(int i) {
    std::vector<std::byte> old = g_payloads[i];
    for (char c : std::string("-old-version-")) old.push_back(std::byte(c));
    return old;
}

// Every program file is its old self (or absent): none is new.
inline ::testing::AssertionResult NoProgramFileIsNew() {
    for (int i = 0; i < kFiles; ++i)
        if (Exists(kProgramFiles[i]) && ReadFileBytes(kProgramFiles[i]) != OldBytes(i))
            return ::testing::AssertionFailure() << kProgramFiles[i] << " is not its old self";
    return ::testing::AssertionSuccess();
}

inline void MakeEarlierInstall() {
    CreateProductFolder();
    ::CreateDirectoryW(L"C:\\Zentrovia\\Kolvara\\Tools", nullptr);
    for (int i = 0; i < kFiles; ++i) WriteFileBytes(kProgramFiles[i], OldBytes(i));
}

inline std::vector<std::string> ProductFolderEntries() { return ListFolder("C:\\Zentrovia\\Kolvara"); }

// What the product folder holds after an install, sorted: the tools folder and the
// program files of the table that lie in it, with the extra names given.
inline std::vector<std::string> InstalledEntries(std::vector<std::string> extra = {}) {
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

inline bool operator==(const Outcome& a, const Outcome& b) { return a.exitCode == b.exitCode && a.prompt == b.prompt; }
inline void PrintTo(const Outcome& o, std::ostream* os) {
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
    // The product's programs that run once the starts logged have come up, as many as
    // expected or more: a run's stop phase ends the product a run before it started.
    static size_t ProductsRunning(size_t startsExpected) {
        SettledLines(g_programsLog, startsExpected);
        return ProcessesNamed(L"kolvara.exe").size();
    }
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

// "-all" from a limited process. Under Wine the copy it starts is limited too: the copy
// shows its refusal, read and closed here, and ends; the first process waits for it all
// the while, then ends with the copy's code.
struct Relaunch {
    std::wstring refusal;    // the copy's message
    std::wstring copyImage;  // the program the copy runs
    bool firstWaited = false;
    DWORD copyCode = STILL_ACTIVE, firstCode = STILL_ACTIVE;
};

inline Relaunch RelaunchFromALimitedProcess(const std::wstring& program, const std::wstring& arguments = L"-all") {
    ChildProcess first(program, arguments, Rights::Limited);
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

// The Windows version Wine reports to the installer ("winxp", "vista"), until the next reset.
inline void PretendWindows(const std::wstring& version) {
    HKEY key = nullptr;
    ::RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Wine\\AppDefaults\\KolvaraSetup.exe", 0, nullptr, 0,
                      KEY_ALL_ACCESS, nullptr, &key, nullptr);
    ::RegSetValueExW(key, L"Version", 0, REG_SZ, reinterpret_cast<const BYTE*>(version.c_str()),
                     static_cast<DWORD>((version.size() + 1) * sizeof(wchar_t)));
    ::RegCloseKey(key);
}
// A service of the tests' own that runs a program as a deployment tool does.
inline std::wstring g_deploymentService;

}  // namespace kolvara::testing
