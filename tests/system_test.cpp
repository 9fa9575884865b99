// The Win32 routines against Wine's real processes, tokens, registry, links and folders.

#include <gtest/gtest.h>

#include <windows.h>
#include <objbase.h>
#include <shlobj.h>
#include <aclapi.h>
#include <sddl.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>

#include "system/install_error.h"
#include "engine/install_layout.h"
#include "system/elevation.h"
#include "system/folders.h"
#include "system/process_control.h"
#include "system/session.h"
#include "system/shell_integration.h"
#include "system/text.h"
#include "system/waiting.h"
#include "system/win_handles.h"
#include "machine.h"
#include "test_files.h"
#include "installer_driver.h"
#include "installer/desktop_environment.h"
#include "payloads/payload_registry.h"
#include "ui/application.h"
#include "ui/form_description.h"
#include "ui/main_window.h"

namespace kolvara {

using namespace kolvara::system;
using namespace kolvara::payloads;
using namespace kolvara::ui;
namespace {

using testing::FreshFolder;
using testing::ListFolder;
using testing::WindowsPath;
using namespace testing;  // the machine helpers

std::wstring g_sample;    // a stand-in program, as Windows sees its path
std::wstring g_pagesLog;  // where the prefix's browser writes down addresses

// Waits until the text of a file holds part, for programs that report on their own time.
std::string WaitForText(const std::wstring& path, const std::string& part, DWORD timeoutMs = 15000) {
    std::string text;
    WaitUntil([&] { return (text = ReadText(path)).find(part) != std::string::npos; }, timeoutMs);
    return text;
}

// The installer's own environment, the one that wires the layout's rows to the routines,
// with its window never shown, as in an unattended run.
DesktopEnvironment& Installer() {
    static Application app;
    static MainWindow form(app, Form1Description());
    static DesktopEnvironment environment(form, ElevationAnswer{true, ERROR_SUCCESS});  // links refused
    return environment;
}
void CreateDesktopShortcut(const ShortcutEntry& shortcut) { Installer().shell.CreateDesktopShortcut(shortcut); }
void RegisterAutostart(InstallScope scope) { Installer().shell.RegisterAutostart(scope); }
void DeleteUserSettings() { Installer().shell.DeleteUserSettings(); }
void DeleteUserAutostart() { Installer().shell.DeleteUserAutostart(); }
void LaunchProduct() { Installer().shell.LaunchProduct(); }

// ---- Process control -------------------------------------------------------------

TEST(ImageNameMatch, ComparesTheFileNamePartWithOnlyAsciiLettersFolded) {
    struct Case {
        const wchar_t* reported;
        bool matches;
    };
    const Case cases[] = {
        {L"kolvara.exe", true},
        {L"KOLVARA.EXE", true},
        {L"C:\\Tools\\kolvara.exe", true},
        {L"D:kolvara.exe", true},
        {L"a/kolvara.exe", true},
        {L"kolvara.exe.bak", false},
        {L"xkolvara.exe", false},
        {L"kolvara.ex", false},
        {L"", false},
        // Other letters are never folded onto ASCII ones, as a code page's look-alikes would be.
        {L"kolvar\u0101.exe", false},                                // kolvarā.exe
        {L"\uFF4B\uFF4F\uFF4C\uFF56\uFF41\uFF52\uFF41.exe", false},  // full-width letters
        // In code page 932 this name's first letter is 0x83 0x5C: read in ANSI, it would
        // split at that false backslash and match.
        {L"\u30BDkolvara.exe", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ImageNameMatches(c.reported, L"kolvara.exe"), c.matches) << WideToUtf8(c.reported);
    // Letters above 127 are compared as they are.
    EXPECT_TRUE(ImageNameMatches(L"k\u00E9.exe", L"k\u00E9.exe"));
    EXPECT_FALSE(ImageNameMatches(L"k\u00C9.exe", L"k\u00E9.exe"));
    // An image name given with its folder matches the same whole reported name.
    EXPECT_TRUE(ImageNameMatches(L"C:\\Tools\\kolvara.exe", L"c:\\tools\\KOLVARA.exe"));
}

TEST(ProcessControl, FindsAndEndsEveryCopyOfAnImageName) {
    // A name of this test's own, so that no other program of the prefix is touched.
    std::string folder = FreshFolder("processes");
    std::string image = "kvprueba" + std::to_string(::GetCurrentProcessId()) + ".exe";
    std::wstring program = Utf8ToWide(folder + "\\" + image);
    ASSERT_TRUE(::CopyFileW(g_sample.c_str(), program.c_str(), FALSE));

    EXPECT_FALSE(IsProcessRunning(image));
    testing::ChildProcess first(program, L""), second(program, L"");
    first.WaitUntilIdle();
    second.WaitUntilIdle();
    EXPECT_TRUE(IsProcessRunning(image));
    EXPECT_TRUE(IsProcessRunning(std::string(image.begin(), image.end() - 4) + ".EXE"));

    KillProcessesByName("other-" + image);  // no match: nothing is ended
    EXPECT_EQ(first.WaitForExit(300), STILL_ACTIVE);

    KillProcessesByName(image);
    EXPECT_EQ(first.WaitForExit(), 0u);
    EXPECT_EQ(second.WaitForExit(), 0u);
    EXPECT_FALSE(IsProcessRunning(image));
}

TEST(ProcessControl, TheCallingProcessIsNeverCountedOrEnded) {
    wchar_t self[MAX_PATH];
    ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring ownName = std::wstring(self).substr(std::wstring(self).find_last_of(L'\\') + 1);
    std::string image = WideToUtf8(ownName);
    EXPECT_FALSE(IsProcessRunning(image)) << "only this process has the name";
    // Another program of the same name is found and ended; this one goes on.
    std::wstring other = Utf8ToWide(FreshFolder("own-name")) + L"\\" + ownName;
    ASSERT_TRUE(::CopyFileW(g_sample.c_str(), other.c_str(), FALSE));
    testing::ChildProcess copy(other, L"");
    copy.WaitUntilIdle();
    EXPECT_TRUE(IsProcessRunning(image));
    KillProcessesByName(image);
    EXPECT_EQ(copy.WaitForExit(), 0u);
}

// ---- Elevation ---------------------------------------------------------------------

// The child's side: reports its elevation as its exit code.
int ReportElevationIfAsked(int argc, char** argv) {
    if (argc < 2 || std::string(argv[1]) != "--report-elevation") return -1;
    ElevationAnswer answer = QueryElevation();
    return answer.error != ERROR_SUCCESS ? 2 : answer.elevated ? 1 : 0;
}

TEST(Elevation, AnElevatedProcessReportsTrue) {
    ElevationAnswer answer = QueryElevation();
    EXPECT_TRUE(answer.elevated);
    EXPECT_EQ(answer.error, static_cast<DWORD>(ERROR_SUCCESS));
}

TEST(Elevation, AChildWithTheLinkedTokenReportsFalseWithoutAMessage) {
    wchar_t self[MAX_PATH];
    ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    testing::ChildProcess child(self, L"--report-elevation", testing::ChildProcess::Rights::Limited);
    // A message box would keep the child waiting: it must end by itself.
    DWORD code = child.WaitForExit(20000);
    ASSERT_NE(code, static_cast<DWORD>(STILL_ACTIVE)) << "the child showed something";
    EXPECT_EQ(code, 0u) << "the limited child must report that it is not elevated";
}

HANDLE g_copyToEnd = nullptr;
void CALLBACK EndTheCopy(HWND, UINT, UINT_PTR timer, DWORD) {
    ::KillTimer(nullptr, timer);
    ::TerminateProcess(g_copyToEnd, 7);
}

TEST(Elevation, TheCopyGetsPathAndParametersUnchangedAndIsWaitedForWhileMessagesAreServed) {
    std::string folder = FreshFolder("elevation") + "\\con espacios";
    ASSERT_TRUE(::CreateDirectoryW(Utf8ToWide(folder).c_str(), nullptr));
    std::string program = folder + "\\Kolvara Setup.exe";
    ASSERT_TRUE(::CopyFileW(g_sample.c_str(), Utf8ToWide(program).c_str(), FALSE));
    std::wstring log = Utf8ToWide(folder + "\\started.log");
    ::SetEnvironmentVariableW(L"KOLVARA_SAMPLE_LOG", log.c_str());

    DWORD error = ERROR_GEN_FAILURE;
    UniqueHandle copy = StartElevated(nullptr, program, "-all --copia-elevada", error);
    ASSERT_TRUE(copy) << "no process handle";
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_SUCCESS));
    std::string line = WaitForText(log, "--copia-elevada");
    ::SetEnvironmentVariableW(L"KOLVARA_SAMPLE_LOG", nullptr);
    // The shell quotes the path to make a command line; the parameters come as given.
    EXPECT_NE(line.find(" \"" + program + "\" -all --copia-elevada"), std::string::npos) << line;

    // Only a wait that serves this thread's messages lets the timer end the copy; should
    // it not, the watchdog ends it with another code.
    g_copyToEnd = copy.get();
    ::SetTimer(nullptr, 0, 300, EndTheCopy);
    testing::BackgroundThread watchdog([&] {
        if (::WaitForSingleObject(copy.get(), 15000) == WAIT_TIMEOUT) ::TerminateProcess(copy.get(), 99);
    });
    EXPECT_EQ(WaitForObjectWithMessages(copy.get(), INFINITE), static_cast<DWORD>(WAIT_OBJECT_0));
    EXPECT_EQ(ProcessExitCode(copy.get()), 7u);
}

TEST(Elevation, ACopyThatCannotStartGivesNoProcessAndTheSystemsReason) {
    std::string folder = FreshFolder("elevation-missing");
    DWORD error = ERROR_SUCCESS;
    EXPECT_FALSE(StartElevated(nullptr, folder + "\\falta.exe", "-all --copia-elevada", error));
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

// ---- Shell integration --------------------------------------------------------------

class Shell : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ::CoInitialize(nullptr); }
    static void TearDownTestSuite() { ::CoUninitialize(); }
};

TEST_F(Shell, BothShortcutsLandOnTheDesktopWithTargetAndWorkingFolder) {
    std::string desktop = DesktopFolder();
    ASSERT_FALSE(desktop.empty());
    for (int round = 0; round < 2; ++round)  // a second save replaces the first
        for (const ShortcutEntry& shortcut : InstallLayout::Shortcuts) ASSERT_NO_THROW(CreateDesktopShortcut(shortcut));

    LinkFields product = ReadLink(desktop + "\\Kolvara.lnk");
    LinkFields tool = ReadLink(desktop + "\\Hushbox.lnk");
    EXPECT_EQ(product.target, "C:\\Zentrovia\\Kolvara\\kolvara.exe");
    EXPECT_EQ(product.folder, "C:\\Zentrovia\\Kolvara\\");
    EXPECT_EQ(tool.target, "C:\\Zentrovia\\Kolvara\\Tools\\hushbox.exe");
    EXPECT_EQ(tool.folder, "C:\\Zentrovia\\Kolvara\\Tools\\");
    ::DeleteFileW(Utf8ToWide(desktop + "\\Kolvara.lnk").c_str());
    ::DeleteFileW(Utf8ToWide(desktop + "\\Hushbox.lnk").c_str());
}

// The moves a shortcut makes: the staged file is on the disk before it takes the link's
// name, and one that cannot take the name is said and leaves nothing beside it.
class ShortcutMoves final : public FileMoves {
public:
    std::vector<std::string> calls;
    DWORD moveError = ERROR_SUCCESS;  // every move fails so, a scanner that never lets go
    void Pause(std::uint32_t) override { calls.push_back("Pause"); }
    DWORD Flush(HANDLE file, const std::wstring& path) override {
        calls.push_back("Flush " + Tail(path));
        return FileMoves::Flush(file, path);
    }
    DWORD Move(const std::wstring& from, const std::wstring& to, DWORD flags) override {
        calls.push_back("Move " + Tail(from) + " " + Tail(to));
        return moveError ? moveError : FileMoves::Move(from, to, flags);
    }

private:
    static std::string Tail(const std::wstring& path) { return WideToUtf8(path.substr(path.find_last_of(L'\\') + 1)); }
};

TEST_F(Shell, AShortcutIsOnTheDiskBeforeItTakesItsName) {
    std::string desktop = DesktopFolder();
    ShortcutMoves moves;
    EXPECT_EQ(system::CreateDesktopShortcut("C:\\Zentrovia\\Kolvara\\kolvara.exe", "\\Kolvara.lnk", moves), "");
    char staged[64];
    std::snprintf(staged, sizeof(staged), "Kolvara.lnk.%lx-0.nuevo", ::GetCurrentProcessId());
    EXPECT_EQ(moves.calls, (std::vector<std::string>{std::string("Flush ") + staged,
                                                     std::string("Move ") + staged + " Kolvara.lnk"}));
    EXPECT_EQ(ReadLink(desktop + "\\Kolvara.lnk").target, "C:\\Zentrovia\\Kolvara\\kolvara.exe");
    ::DeleteFileW(Utf8ToWide(desktop + "\\Kolvara.lnk").c_str());
}

// Held past the program files' patience: said in one line, and its staged file is gone.
TEST_F(Shell, AShortcutThatCannotTakeItsNameIsSaidAndLeavesNothing) {
    std::string desktop = DesktopFolder();
    ShortcutMoves moves;
    moves.moveError = ERROR_SHARING_VIOLATION;
    std::string said = system::CreateDesktopShortcut("C:\\Zentrovia\\Kolvara\\kolvara.exe", "\\Kolvara.lnk", moves);
    EXPECT_EQ(said, "The shortcut \"" + desktop + "\\Kolvara.lnk\" was not made: Sharing violation (error 32).");
    EXPECT_GT(std::count(moves.calls.begin(), moves.calls.end(), "Pause"), 3) << "not waited for";
    for (const std::string& name : ListFolder(desktop))
        EXPECT_FALSE(name.ends_with(".nuevo")) << name << ": a staged shortcut was left";
    EXPECT_FALSE(Exists(desktop + "\\Kolvara.lnk"));
}

// What a run that ended left beside a link (its staged shortcut, named for its process)
// goes before the link is saved; a live run's stays.
TEST_F(Shell, AnEndedRunsStagedShortcutGoesAndALiveRunsStays) {
    std::string desktop = DesktopFolder();
    std::string held = desktop + "\\held.txt";
    WriteFileBytes(held, {std::byte{1}});
    std::vector<std::string> found;
    char live[64], ended[64];
    {
        testing::FileHolder alive(held, "", {FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE});
        std::snprintf(live, sizeof(live), "Kolvara.lnk.%lx-0.nuevo", alive.id());
        std::snprintf(ended, sizeof(ended), "Kolvara.lnk.%lx-0.nuevo", 0xfffffff0ul);
        for (const char* name : {live, ended}) WriteFileBytes(desktop + "\\" + name, {std::byte{2}});
        FileMoves moves;
        EXPECT_EQ(system::CreateDesktopShortcut("C:\\Zentrovia\\Kolvara\\kolvara.exe", "\\Kolvara.lnk", moves), "");
        found = ListFolder(desktop);
    }
    for (const std::string& name : {std::string("held.txt"), std::string(live), std::string("Kolvara.lnk")})
        ::DeleteFileW(Utf8ToWide(desktop + "\\" + name).c_str());
    std::vector<std::string> expected = {"Kolvara.lnk", live, "held.txt"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(found, expected) << "the ended run's staged shortcut stayed, or the live run's went";
}

TEST_F(Shell, ADesktopNamedWithAnAccentedLetterReceivesTheShortcuts) {
    const std::wstring accented = L"%USERPROFILE%\\Escritorio \u00E9";
    wchar_t expanded[MAX_PATH];
    ::ExpandEnvironmentStringsW(accented.c_str(), expanded, MAX_PATH);
    ::CreateDirectoryW(expanded, nullptr);
    std::vector<std::string> found;
    {
        DesktopRedirect redirect(accented);
        for (const ShortcutEntry& shortcut : InstallLayout::Shortcuts) CreateDesktopShortcut(shortcut);
        found = ListFolder(WideToUtf8(expanded));
    }
    for (const char* name : {"\\Kolvara.lnk", "\\Hushbox.lnk"})
        ::DeleteFileW((std::wstring(expanded) + Utf8ToWide(name)).c_str());
    ::RemoveDirectoryW(expanded);
    EXPECT_EQ(found, (std::vector<std::string>{"Hushbox.lnk", "Kolvara.lnk"}));
}

TEST_F(Shell, WithoutADesktopFolderNoShortcutIsSavedAnywhere) {
    {
        // A desktop folder that does not exist cannot be named by the shell.
        DesktopRedirect redirect(L"%USERPROFILE%\\Escritorio que no existe");
        ASSERT_TRUE(DesktopFolder().empty()) << "the shell still names " << DesktopFolder();
        wchar_t current[MAX_PATH];
        ::GetCurrentDirectoryW(MAX_PATH, current);
        ::SetCurrentDirectoryW(L"C:\\");
        for (const ShortcutEntry& shortcut : InstallLayout::Shortcuts) EXPECT_NO_THROW(CreateDesktopShortcut(shortcut));
        ::SetCurrentDirectoryW(current);
    }
    EXPECT_FALSE(Exists("C:\\Kolvara.lnk")) << "a link at the root of the current drive";
    EXPECT_FALSE(Exists("C:\\Hushbox.lnk"));
    ::DeleteFileW(L"C:\\Kolvara.lnk");
    ::DeleteFileW(L"C:\\Hushbox.lnk");
}

TEST(Registry, AutostartIsWrittenUnderTheScopesRunKey) {
    const std::wstring quoted = L"\"C:\\Zentrovia\\Kolvara\\kolvara.exe\"";
    DeleteRunValue(HKEY_CURRENT_USER);
    DeleteRunValue(HKEY_LOCAL_MACHINE);

    RegisterAutostart(InstallScope::CurrentUser);
    EXPECT_EQ(RunValue(HKEY_CURRENT_USER), quoted);
    EXPECT_EQ(RunValue(HKEY_LOCAL_MACHINE), L"(no value)");

    RegisterAutostart(InstallScope::AllUsers);
    EXPECT_EQ(RunValue(HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY), quoted) << "the machine's 32-bit view";
    EXPECT_EQ(RunValue(HKEY_LOCAL_MACHINE, KEY_WOW64_64KEY), L"(no value)");
    // Wine writes its files on its own time whatever is asked; Windows flushes the hive.
    for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE})
        EXPECT_TRUE(FlushRegistryKey(root, InstallLayout::RunKey)) << (root == HKEY_CURRENT_USER ? "user" : "machine");

    DeleteRunValue(HKEY_CURRENT_USER);
    DeleteRunValue(HKEY_LOCAL_MACHINE);
}

TEST(Registry, AMissingRunKeyGivesTheErrorAndIsNotCreated) {
    const wchar_t* run = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
    ::RegDeleteTreeW(HKEY_CURRENT_USER, run);
    try {
        RegisterAutostart(InstallScope::CurrentUser);
        ADD_FAILURE() << "no error";
    } catch (const RegistryWriteError& error) {
        EXPECT_STREQ(error.what(), "Failed to set data for value \"kolvara\"");
    }
    EXPECT_EQ(RunValue(HKEY_CURRENT_USER), L"(no key)");
    EXPECT_FALSE(FlushRegistryKey(HKEY_CURRENT_USER, InstallLayout::RunKey)) << "a missing key cannot be flushed";
    HKEY key = nullptr;
    ::RegCreateKeyExW(HKEY_CURRENT_USER, run, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
    ::RegCloseKey(key);
}

void CreateKey(const wchar_t* path) {
    HKEY key = nullptr;
    ::RegCreateKeyExW(HKEY_CURRENT_USER, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
    ::RegSetValueExW(key, L"idioma", 0, REG_SZ, reinterpret_cast<const BYTE*>(L"es"), 6);
    ::RegCloseKey(key);
}

TEST(Registry, SettingsGoOnlyWhenTheyHaveNoSubkeysAndTheMachineValueStays) {
    ::RegDeleteTreeW(HKEY_CURRENT_USER, L"SOFTWARE\\Zentrovia");
    DeleteUserSettings();  // nothing there: nothing happens

    CreateKey(L"SOFTWARE\\Zentrovia\\Kolvara Plus");
    RegisterAutostart(InstallScope::CurrentUser);
    RegisterAutostart(InstallScope::AllUsers);
    DeleteUserSettings();
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, L"SOFTWARE\\Zentrovia\\Kolvara Plus"));
    EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, L"SOFTWARE\\Zentrovia")) << "the maker's key stays";
    EXPECT_EQ(RunValue(HKEY_CURRENT_USER), L"\"C:\\Zentrovia\\Kolvara\\kolvara.exe\"")
        << "the autostart goes on its own";
    DeleteUserAutostart();
    EXPECT_EQ(RunValue(HKEY_CURRENT_USER), L"(no value)");
    EXPECT_EQ(RunValue(HKEY_LOCAL_MACHINE), L"\"C:\\Zentrovia\\Kolvara\\kolvara.exe\"");

    CreateKey(L"SOFTWARE\\Zentrovia\\Kolvara Plus\\Ventanas");
    DeleteUserSettings();
    EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, L"SOFTWARE\\Zentrovia\\Kolvara Plus\\Ventanas"))
        << "a key with subkeys stays whole";

    ::RegDeleteTreeW(HKEY_CURRENT_USER, L"SOFTWARE\\Zentrovia");
    DeleteRunValue(HKEY_LOCAL_MACHINE);
}

TEST(WebPage, TheAddressReachesTheBrowserAndAnEmptyOneOpensNothing) {
    ::DeleteFileW(g_pagesLog.c_str());
    EXPECT_FALSE(OpenWebPage(""));
    EXPECT_TRUE(OpenWebPage("https://www.zentrovia.com/kolvara/?desde=prueba"));
    std::string pages = WaitForText(g_pagesLog, "desde=prueba");
    EXPECT_EQ(pages, "https://www.zentrovia.com/kolvara/?desde=prueba\n");
}

TEST(Product, LaunchProductStartsTheProgramAtTheProductPath) {
    testing::RemoveMakerFolder();
    testing::CreateProductFolder();
    ASSERT_TRUE(::CopyFileW(g_sample.c_str(), L"C:\\Zentrovia\\Kolvara\\kolvara.exe", FALSE));
    std::wstring log = Utf8ToWide(FreshFolder("launch") + "\\started.log");
    ::SetEnvironmentVariableW(L"KOLVARA_SAMPLE_LOG", log.c_str());
    LaunchProduct();
    std::string line = WaitForText(log, "kolvara.exe");
    ::SetEnvironmentVariableW(L"KOLVARA_SAMPLE_LOG", nullptr);
    KillProcessesByName("kolvara.exe");
    testing::WaitUntil([] { return !IsProcessRunning("kolvara.exe"); });  // its file is free again
    testing::RemoveMakerFolder();
    EXPECT_NE(line.find("\"C:\\Zentrovia\\Kolvara\\kolvara.exe\""), std::string::npos) << line;
}

// ---- The installer's environment ----------------------------------------------------

TEST(Environment, LinksAreFollowedOnlyWhereTheProcessIsKnownNotToBeElevated) {
    struct Case {
        ElevationAnswer elevation;
        Links expected;
    };
    const Case cases[] = {
        {{false, ERROR_SUCCESS}, Links::Follow},
        {{true, ERROR_SUCCESS}, Links::Refuse},
        {{false, ERROR_INVALID_PARAMETER}, Links::Refuse},  // Windows XP: no elevation to ask
    };
    for (const Case& c : cases)
        EXPECT_EQ(LinkPolicy(c.elevation), c.expected) << c.elevation.elevated << " " << c.elevation.error;
}

UINT g_timerTicks = 0;
void CALLBACK CountTick(HWND, UINT, UINT_PTR, DWORD) { ++g_timerTicks; }
// A served message that sets a wait's stop flag, as the window's close box does.
bool* g_stopOnTick = nullptr;
void CALLBACK StopOnTick(HWND, UINT, UINT_PTR, DWORD) {
    if (g_stopOnTick) *g_stopOnTick = true;
}

// A program file that another process holds for a moment is waited for, and the window
// keeps being served meanwhile: its timers still fire.
TEST(Environment, AProgramFileHeldForAMomentIsWaitedForWhileTheWindowIsServed) {
    std::string target = FreshFolder("environment") + "\\kolvara.exe";
    testing::WriteFileBytes(target, {std::byte{'o'}, std::byte{'l'}, std::byte{'d'}});
    static const std::vector<std::byte> bytes = {std::byte{'M'}, std::byte{'Z'}, std::byte{'!'}};
    if (!Payloads().FindPayload("kolvara")) {
        Bytes piece(bytes);
        Payloads().AddPayload("kolvara", "EXE", std::span<const Bytes>(&piece, 1));
    }
    testing::FileHolder holder(target, "", testing::Hold{0, 1500});
    g_timerTicks = 0;
    UINT_PTR timer = ::SetTimer(nullptr, 0, 100, CountTick);
    const PayloadEntry row{"kolvara", target};
    EXPECT_NO_THROW(Installer().files.ExtractPayloads(std::span<const PayloadEntry>(&row, 1), {}));
    ::KillTimer(nullptr, timer);
    EXPECT_EQ(testing::ReadFileBytes(target), bytes);
    EXPECT_GT(g_timerTicks, 0u) << "the window was not served while the file was waited for";
}

// What an ended run kept of the old file is handed from the recovery to the write, which
// removes it once its change is done: the part keeps nothing between the two.
TEST(Environment, KeptOldFilesAreHandedFromTheRecoveryToTheWrite) {
    std::string target = FreshFolder("environment-kept") + "\\kolvara.exe";
    testing::WriteFileBytes(target, {std::byte{'o'}, std::byte{'l'}, std::byte{'d'}});
    const std::string kept = target + ".fffffff0-0.viejo";  // no process has that id
    testing::WriteFileBytes(kept, {std::byte{'o'}});
    static const std::vector<std::byte> bytes = {std::byte{'M'}, std::byte{'Z'}, std::byte{'!'}};
    if (!Payloads().FindPayload("kolvara")) {
        Bytes piece(bytes);
        Payloads().AddPayload("kolvara", "EXE", std::span<const Bytes>(&piece, 1));
    }
    const PayloadEntry row{"kolvara", target};
    KeptOldFiles found = Installer().files.RecoverEndedRuns(std::span<const PayloadEntry>(&row, 1));
    EXPECT_EQ(found, KeptOldFiles{kept});
    EXPECT_TRUE(testing::Exists(kept)) << "the way back went before the change";
    Installer().files.ExtractPayloads(std::span<const PayloadEntry>(&row, 1), found);
    EXPECT_FALSE(testing::Exists(kept));
}

// ---- The session -------------------------------------------------------------------

TEST(Session, TheTestDesktopIsAWindowStationSomebodySees) { EXPECT_TRUE(SomebodyCanSeeThisSession()); }

// From Vista on nobody sees session 0, whatever its station's flags say; on XP it is
// the console's.
TEST(Session, SessionZeroIsNobodysFromVistaOn) {
    struct Case {
        bool station;
        DWORD session;
        WindowsVersion version;
        bool sees;
    };
    const Case cases[] = {
        {true, 0, {6, 0}, false}, {true, 0, {10, 0}, false}, {true, 1, {6, 1}, true}, {false, 1, {6, 1}, false},
        {true, 0, {5, 1}, true},  {false, 0, {5, 1}, false}, {true, 2, {5, 2}, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SomebodyCanSee(c.station, c.session, c.version), c.sees)
            << c.station << " session " << c.session << " on " << c.version.major << "." << c.version.minor;
}

// A folder that is a link (the product folder moved and linked back) or where a volume
// is mounted is how every shortcut reaches the product: it never goes while files are
// kept in it, and a mount point never.
TEST(Folders, TheFolderItselfGoesOnlyWhereItIsNoLinkOrNothingIsKeptInIt) {
    struct Case {
        bool link, volume, keeps, goes;
    };
    const Case cases[] = {{false, false, true, true}, {false, false, false, true}, {true, false, true, false},
                          {true, false, false, true}, {true, true, true, false},   {true, true, false, false},
                          {false, true, true, true}};
    for (const Case& c : cases)
        EXPECT_EQ(RootMayGo(c.link, c.volume, c.keeps), c.goes) << c.link << c.volume << c.keeps;
}

// Made from the Linux side: a Unix link to a file outside, which every other Win32
// call under Wine takes for a plain file.
TEST(Folders, AFileThatIsALinkToAnotherPlaceIsToldFromItsFoldersOwn) {
    EXPECT_TRUE(IsFileOfItsOwnFolder(L"C:\\kolvara-links\\file-link\\plain.exe"));
    EXPECT_FALSE(IsFileOfItsOwnFolder(L"C:\\kolvara-links\\file-link\\enlace.exe"));
    EXPECT_FALSE(IsFileOfItsOwnFolder(L"C:\\kolvara-links\\file-link\\missing.exe"));
}

TEST(Session, TheTestAccountIsNotTheSystem) { EXPECT_FALSE(RunsAsLocalSystem()); }

// The lock of the suite's own name, so that suites side by side never meet.
std::string LockName() { return "Global\\kolvara-test-lock-" + std::to_string(::GetCurrentProcessId()); }

// Held by another process: not taken within the time, and the window is served all the
// while; once that process ends while it owns the lock, the lock it left is taken over.
TEST(Session, AHeldLockIsWaitedForWhileTheWindowIsServedAndTakenOverFromAKilledHolder) {
    testing::LockHolder holder(LockName());
    g_timerTicks = 0;
    UINT_PTR timer = ::SetTimer(nullptr, 0, 50, CountTick);
    MachineLock kept = TakeMachineLock(LockName(), 600);
    EXPECT_FALSE(kept.mutex) << "taken while another process holds it";
    EXPECT_FALSE(kept.heldByAnotherProgram) << "another installer's lock is no other program's";
    ::KillTimer(nullptr, timer);
    EXPECT_GT(g_timerTicks, 0u) << "the window was not served while the lock was waited for";
    holder.Kill();
    EXPECT_TRUE(TakeMachineLock(LockName(), 5000).mutex) << "an abandoned lock is not taken over";
}

// What a name held past the time comes to, by what holds it. Only what no installer can
// have made or taken over is another program's: an object of another kind, a mutex that
// lets nobody wait. Every mutex some account may wait for is, in doubt, another
// installer's, however its security reads: as this version writes it, as Windows stores
// it (generic rights mapped), as the last release wrote it, a program's own.
TEST(Session, ANameHeldPastTheTimeIsAnotherProgramsOnlyWhereNoInstallerCouldHoldIt) {
    using Maker = testing::LockHolder::Maker;
    struct HolderCase {
        const char* name;
        Maker maker;
        const wchar_t* security;
    };
    for (const HolderCase& c :
         {HolderCase{"this version's lock", Maker::Installer, L""},
          HolderCase{"as Windows stores it", Maker::AnotherProgram,
                     L"D:(A;;0x120001;;;WD)(A;;0x1f0001;;;SY)(A;;0x1f0001;;;BA)"},
          HolderCase{"the last release's", Maker::AnotherProgram, L"D:(A;;0x100001;;;WD)(A;;GA;;;SY)(A;;GA;;;BA)"},
          HolderCase{"a program's own, default security", Maker::AnotherProgram, L""}}) {
        testing::LockHolder holder(LockName(), c.maker, c.security);
        MachineLock lock = TakeMachineLock(LockName(), 300);
        EXPECT_FALSE(lock.mutex) << c.name;
        EXPECT_FALSE(lock.heldByAnotherProgram) << c.name;
        holder.Kill();
        EXPECT_TRUE(TakeMachineLock(LockName(), 5000).mutex) << c.name << ": not taken over once its holder ended";
    }

    struct SquatterCase {
        const char* name;
        const wchar_t* security;  // none: an event
        bool anotherProgram;
    };
    const std::wstring name = Utf8ToWide(LockName());
    for (const SquatterCase& c :
         {SquatterCase{"an event", nullptr, true},
          SquatterCase{"a mutex that lets everyone read and nobody wait", L"D:(A;;RC;;;WD)", true},
          SquatterCase{"a mutex only the system may wait for", L"D:(A;;RC;;;WD)(A;;0x100000;;;SY)", false},
          SquatterCase{"a mutex only a generic right opens", L"D:(A;;RC;;;WD)(A;;GX;;;SY)", false},
          SquatterCase{"a mutex whose DACL this account cannot read", L"D:(A;;GA;;;SY)", false}}) {
        UniqueLocal<PSECURITY_DESCRIPTOR> descriptor;
        if (c.security) {
            ASSERT_TRUE(::ConvertStringSecurityDescriptorToSecurityDescriptorW(c.security, SDDL_REVISION_1,
                                                                               descriptor.put(), nullptr));
        }
        SECURITY_ATTRIBUTES security{sizeof(security), descriptor.get(), FALSE};
        UniqueHandle squatter(c.security ? ::CreateMutexW(&security, FALSE, name.c_str())
                                         : ::CreateEventW(nullptr, TRUE, FALSE, name.c_str()));
        ASSERT_TRUE(squatter) << c.name;
        MachineLock lock = TakeMachineLock(LockName(), 600);
        EXPECT_FALSE(lock.mutex) << c.name;
        EXPECT_EQ(lock.heldByAnotherProgram, c.anotherProgram) << c.name;
        squatter.reset();
        EXPECT_TRUE(TakeMachineLock(LockName(), 1000).mutex) << c.name << ": free once the other object is gone";
    }
}

// A lock taken over from another program's abandoned mutex keeps that program's
// security; a waiter beside it still reads another installation.
TEST(Session, ALockTakenOverFromAnotherProgramReadsAsAnotherInstallation) {
    testing::LockHolder squatter(LockName(), testing::LockHolder::Maker::AnotherProgram, L"D:(A;;GA;;;WD)");
    squatter.Kill();
    MachineLock taken = TakeMachineLock(LockName(), 5000);
    ASSERT_TRUE(taken.mutex) << "the abandoned mutex was not taken over";
    // Another thread is another owner: a waiter of its own.
    struct Waiter {
        MachineLock lock;
        static DWORD WINAPI Run(void* self) {
            static_cast<Waiter*>(self)->lock = TakeMachineLock(LockName(), 300);
            return 0;
        }
    } waiter;
    UniqueHandle thread(::CreateThread(nullptr, 0, &Waiter::Run, &waiter, 0, nullptr));
    ASSERT_TRUE(thread);
    ::WaitForSingleObject(thread.get(), INFINITE);
    EXPECT_FALSE(waiter.lock.mutex);
    EXPECT_FALSE(waiter.lock.heldByAnotherProgram);
}

// A wait for the lock ends once a served message sets its stop flag.
TEST(Session, AStopFlagEndsTheWaitForTheLock) {
    testing::LockHolder holder(LockName());
    bool stop = false;
    DWORD start = ::GetTickCount();
    g_stopOnTick = &stop;
    UINT_PTR stopper = ::SetTimer(nullptr, 0, 200, StopOnTick);
    ServedWaits waits(nullptr, &stop);
    MachineLock lock = TakeMachineLock(LockName(), 20000, &waits);
    DWORD waited = ::GetTickCount() - start;
    ::KillTimer(nullptr, stopper);
    g_stopOnTick = nullptr;
    EXPECT_FALSE(lock.mutex);
    EXPECT_TRUE(lock.stopped);
    EXPECT_FALSE(lock.heldByAnotherProgram);
    EXPECT_LT(waited, 10000u) << "the stop did not end the wait";
}

// The marker of a copy counts only while somebody holds the installer lock: a look at a
// free lock leaves it free.
TEST(Session, ALockIsHeldElsewhereOnlyWhileAnotherProcessHoldsIt) {
    EXPECT_FALSE(MachineLockIsHeldElsewhere(LockName())) << "no such mutex";
    {
        testing::LockHolder holder(LockName());
        EXPECT_TRUE(MachineLockIsHeldElsewhere(LockName()));
    }
    MachineLock free = TakeMachineLock(LockName(), 1000);
    ASSERT_TRUE(free.mutex);
    UniqueHandle open(::OpenMutexW(SYNCHRONIZE, FALSE, Utf8ToWide(LockName()).c_str()));  // keeps it in being
    free = {};
    EXPECT_FALSE(MachineLockIsHeldElsewhere(LockName())) << "a free lock";
    testing::LockHolder next(LockName());  // would throw after 30 s had the look kept it
}

// Let go, the lock is another process's to take.
TEST(Session, ALockLetGoIsFreeForTheNextRun) {
    {
        MachineLock lock = TakeMachineLock(LockName(), 1000);
        ASSERT_TRUE(lock.mutex);
    }
    testing::LockHolder next(LockName());  // would throw after 30 s if the lock were still held
    EXPECT_FALSE(TakeMachineLock(LockName(), 200).mutex);
}

// Every account may take the lock, and only the system and administrators do more with
// it: read back from the mutex the installer made.
TEST(Session, TheLockLetsEveryAccountTakeItAndNoMore) {
    MachineLock lock = TakeMachineLock(LockName(), 1000);
    ASSERT_TRUE(lock.mutex);
    UniqueHandle readable(::OpenMutexW(READ_CONTROL, FALSE, Utf8ToWide(LockName()).c_str()));
    ASSERT_TRUE(readable);
    PACL dacl = nullptr;
    UniqueLocal<PSECURITY_DESCRIPTOR> descriptor;
    ASSERT_EQ(::GetSecurityInfo(readable.get(), SE_KERNEL_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl,
                                nullptr, descriptor.put()),
              static_cast<DWORD>(ERROR_SUCCESS));
    UniqueLocal<LPWSTR> text;
    ASSERT_TRUE(::ConvertSecurityDescriptorToStringSecurityDescriptorW(descriptor.get(), SDDL_REVISION_1,
                                                                       DACL_SECURITY_INFORMATION, text.put(), nullptr));
    EXPECT_EQ(std::wstring(text.get()), kLockSecurity);
}

// The system's words carry their number, which a log rule keys on in every language.
TEST(Session, TheSystemsWordsCarryTheErrorsNumber) {
    EXPECT_EQ(SystemErrorText(ERROR_PATH_NOT_FOUND), "Path not found (error 3).");  // Wine's words
    EXPECT_EQ(SystemErrorText(ERROR_SHARING_VIOLATION), "Sharing violation (error 32).");
    EXPECT_EQ(SystemErrorText(0xE0001234), "Error 0xE0001234.") << "a code the system has no words for";
}

// The standard error handle gets the whole text as one UTF-8 line.
TEST(Session, AnErrorLineReachesTheStandardErrorHandleWhole) {
    std::string path = FreshFolder("standard-error") + "\\error.txt";
    HANDLE file =
        ::CreateFileW(Utf8ToWide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    HANDLE before = ::GetStdHandle(STD_ERROR_HANDLE);
    ::SetStdHandle(STD_ERROR_HANDLE, file);
    WriteStandardErrorLine("Instalaci\u00F3n: \"C:\\Zentrovia\" no.");
    ::SetStdHandle(STD_ERROR_HANDLE, before);
    ::CloseHandle(file);
    EXPECT_EQ(ReadText(Utf8ToWide(path)), "Instalaci\xC3\xB3n: \"C:\\Zentrovia\" no.\r\n");
}

// ---- Folders -----------------------------------------------------------------------

const std::string kLinks = "C:\\kolvara-links";  // made from the Linux side

TEST(Folders, FolderExistsTellsFoldersFromEverythingElse) {
    std::string folder = FreshFolder("exists");
    testing::WriteFileBytes(folder + "\\file.txt", {});
    struct Case {
        std::string path;
        bool exists;
    };
    const Case cases[] = {
        {folder, true},
        {folder + "\\file.txt", false},
        {folder + "\\missing", false},
        {"Q:\\nowhere", false},
        {kLinks + "\\to-outside", true},  // a link to a folder counts
        {kLinks + "\\dangling", false},   // one whose target is gone does not
    };
    for (const Case& c : cases) EXPECT_EQ(FolderExists(c.path), c.exists) << c.path;
}

TEST(Folders, CreateFolderMakesOneLevelOnly) {
    std::string folder = FreshFolder("create");
    EXPECT_TRUE(CreateFolder(folder + "\\uno"));
    EXPECT_FALSE(CreateFolder(folder + "\\uno")) << "an existing folder gives no";
    EXPECT_FALSE(CreateFolder(folder + "\\falta\\dos")) << "a missing parent gives no";
    EXPECT_FALSE(Exists(folder + "\\falta"));
    EXPECT_FALSE(CreateFolder(kLinks + "\\to-outside\\Tools")) << "a parent that is a link gives no";
    EXPECT_EQ(ListFolder(kLinks + "\\outside"), std::vector<std::string>{"keep.txt"});
}

TEST(Folders, DeleteFolderTreeTakesHiddenSystemFilesAndNestedFolders) {
    std::string tree = FreshFolder("tree") + "\\Kolvara";
    ASSERT_TRUE(CreateFolder(tree));
    ASSERT_TRUE(CreateFolder(tree + "\\Tools"));
    ASSERT_TRUE(CreateFolder(tree + "\\Tools\\vacio"));
    for (const char* name : {"\\kolvara.exe", "\\oculto.dat", "\\sistema.dat", "\\Tools\\hushbox.exe"})
        testing::WriteFileBytes(tree + name, {std::byte{1}});
    ::SetFileAttributesW(Utf8ToWide(tree + "\\oculto.dat").c_str(), FILE_ATTRIBUTE_HIDDEN);
    ::SetFileAttributesW(Utf8ToWide(tree + "\\sistema.dat").c_str(), FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_HIDDEN);
    EXPECT_TRUE(DeleteFolderTree(tree));
    EXPECT_FALSE(Exists(tree));
}

TEST(Folders, AReadOnlyFileStopsTheDeletionThere) {
    std::string tree = FreshFolder("readonly") + "\\Kolvara";
    ASSERT_TRUE(CreateFolder(tree));
    for (const char* name : {"\\a.txt", "\\b.txt", "\\c.txt", "\\d.txt", "\\e.txt"})
        testing::WriteFileBytes(tree + name, {std::byte{1}});
    ::SetFileAttributesW(Utf8ToWide(tree + "\\c.txt").c_str(), FILE_ATTRIBUTE_READONLY);
    // The order in which the file system lists the entries decides what goes.
    std::vector<std::string> listed;
    WIN32_FIND_DATAW entry;
    HANDLE search = ::FindFirstFileW(Utf8ToWide(tree + "\\*").c_str(), &entry);
    do {
        std::string name = WideToUtf8(entry.cFileName);
        if (name != "." && name != "..") listed.push_back(name);
    } while (::FindNextFileW(search, &entry));
    ::FindClose(search);

    EXPECT_FALSE(DeleteFolderTree(tree));
    bool reached = false;
    for (const std::string& name : listed) {
        reached = reached || name == "c.txt";
        EXPECT_EQ(Exists(tree + "\\" + name), reached)
            << name << " in listing order " << ::testing::PrintToString(listed);
    }
    ::SetFileAttributesW(Utf8ToWide(tree + "\\c.txt").c_str(), FILE_ATTRIBUTE_NORMAL);
}

// The fresh install's removal of an earlier tree once the new files are in: what is
// kept stays with the folders on its way, everything else goes as far as it can, past
// what cannot.
TEST(Folders, DeleteFolderTreeKeepsWhatItIsToldAndGoesOnPastARefusal) {
    std::string tree = FreshFolder("keep") + "\\Kolvara";
    for (const char* folder : {"", "\\Tools", "\\datos", "\\datos\\sub", "\\vacio"})
        ASSERT_TRUE(CreateFolder(tree + folder));
    const std::vector<std::string> kept = {tree + "\\kolvara.exe", tree + "\\Tools\\hushbox.exe"};
    for (const char* name : {"\\kolvara.exe", "\\Tools\\hushbox.exe", "\\Tools\\viejo.dat", "\\a.txt",
                             "\\solo-lectura.txt", "\\z.txt", "\\datos\\sub\\b.txt"})
        testing::WriteFileBytes(tree + name, {std::byte{1}});
    ::SetFileAttributesW(Utf8ToWide(tree + "\\solo-lectura.txt").c_str(), FILE_ATTRIBUTE_READONLY);
    const std::vector<std::string_view> keep = {"C:\\NOWHERE\\x.exe", kept[0], kept[1]};
    // Told in other letter case, as the layout may name them.
    std::string upper = kept[0];
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const std::vector<std::string_view> keepUpper = {upper, kept[1]};

    EXPECT_FALSE(DeleteFolderTree(tree, keepUpper)) << "the read-only file is left, and said";
    EXPECT_EQ(ListFolder(tree), (std::vector<std::string>{"Tools", "kolvara.exe", "solo-lectura.txt"}));
    EXPECT_EQ(ListFolder(tree + "\\Tools"), std::vector<std::string>{"hushbox.exe"});
    ::SetFileAttributesW(Utf8ToWide(tree + "\\solo-lectura.txt").c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_TRUE(DeleteFolderTree(tree, keep)) << "only what is kept is left";
    EXPECT_EQ(ListFolder(tree), (std::vector<std::string>{"Tools", "kolvara.exe"}));
    for (const std::string& file : kept) EXPECT_EQ(testing::ReadFileBytes(file), std::vector<std::byte>{std::byte{1}});
}

TEST(Folders, ALinkInsideTheTreeStopsTheDeletionAndItsTargetSurvives) {
    EXPECT_FALSE(DeleteFolderTree(kLinks + "\\tree"));
    EXPECT_TRUE(Exists(kLinks + "\\outside\\keep.txt"));
    EXPECT_TRUE(Exists(kLinks + "\\outside"));
}

// Each outside folder of the fixture holds files with this text, which must survive.
const std::vector<std::byte> kSurvivor = [] {
    std::string text = "must survive\n";
    std::vector<std::byte> bytes;
    for (char c : text) bytes.push_back(std::byte(c));
    return bytes;
}();

TEST(Folders, DeletionNeverReachesOutsideThroughALinkAtAnyDepth) {
    struct Case {
        const char* tree;                    // what is deleted
        std::vector<const char*> survivors;  // outside files, whole afterwards
    };
    const Case cases[] = {
        {"\\itself\\Kolvara", {"\\itself-outside\\keep.txt", "\\itself-outside\\sub\\keep.txt"}},
        {"\\way\\Zentrovia\\Kolvara", {"\\way-outside\\Kolvara\\keep.txt"}},
        {"\\deep\\Kolvara", {"\\deep-outside\\keep.txt"}},
    };
    for (const Case& c : cases) {
        // Wine cannot remove a Unix link itself, so each of these stops where the link stands.
        EXPECT_FALSE(DeleteFolderTree(kLinks + c.tree)) << c.tree;
        for (const char* survivor : c.survivors)
            EXPECT_EQ(testing::ReadFileBytes(kLinks + survivor), kSurvivor) << c.tree << ": " << survivor;
    }
    EXPECT_TRUE(Exists(kLinks + "\\itself-outside\\sub")) << "no outside folder goes either";
    EXPECT_TRUE(Exists(kLinks + "\\way-outside\\Kolvara"));
    EXPECT_EQ(ListFolder(kLinks + "\\deep-outside"), std::vector<std::string>{"keep.txt"});
}

TEST(Folders, AFolderChainIsHeldOnlyWhenEveryLevelIsARealFolder) {
    std::string real = FreshFolder("chain");
    ASSERT_TRUE(CreateFolder(real + "\\uno"));
    testing::WriteFileBytes(real + "\\archivo", {});
    struct Case {
        std::string folder;
        HeldFolders::State state;
        size_t levels;
    };
    const Case cases[] = {
        {real + "\\uno", HeldFolders::State::Real, 3},  // kolvara-tests, chain-N, uno
        {"C:\\", HeldFolders::State::Real, 0},
        {kLinks + "\\to-outside", HeldFolders::State::Link, 0},
        {kLinks + "\\write\\Kolvara\\Tools", HeldFolders::State::Link, 0},
        {kLinks + "\\way\\Zentrovia\\Kolvara", HeldFolders::State::Link, 0},
        {real + "\\falta", HeldFolders::State::Missing, 0},
        {real + "\\archivo", HeldFolders::State::Missing, 0},
    };
    for (const Case& c : cases) {
        HeldFolders held = HoldFolderChain(Utf8ToWide(c.folder));
        EXPECT_EQ(held.state, c.state) << c.folder;
        EXPECT_EQ(held.handles.size(), c.levels) << c.folder;
    }
    // While held, the folder cannot be renamed or removed, so it cannot become a link.
    HeldFolders held = HoldFolderChain(Utf8ToWide(real + "\\uno"));
    EXPECT_FALSE(::MoveFileW(Utf8ToWide(real + "\\uno").c_str(), Utf8ToWide(real + "\\otro").c_str()));
    EXPECT_FALSE(::RemoveDirectoryW(Utf8ToWide(real + "\\uno").c_str()));
    held = {};
    EXPECT_TRUE(::MoveFileW(Utf8ToWide(real + "\\uno").c_str(), Utf8ToWide(real + "\\otro").c_str()));
}

// A link held open with no sharing cannot be looked at: that is no absent folder. The
// chain is refused, and no folder is made through it.
TEST(Folders, ALinkThatCannotBeOpenedIsRefusedNotTakenForMissing) {
    const std::string link = kLinks + "\\to-outside";
    testing::FileHolder planter(link, "", testing::Hold{0, INFINITE, true});
    HeldFolders held = HoldFolderChain(Utf8ToWide(link));
    EXPECT_EQ(held.state, HeldFolders::State::Unreadable);
    EXPECT_TRUE(held.Refused());
    EXPECT_FALSE(CreateFolder(link + "\\nueva", Links::Refuse));
    planter.Release();
    EXPECT_EQ(ListFolder(kLinks + "\\outside"), std::vector<std::string>{"keep.txt"});
}

// ---- Waiting -----------------------------------------------------------------------

TEST(Waiting, ElapsedTimeIsRightAcrossTheHighBitAndTheWrap) {
    struct Case {
        std::uint32_t start, now;
        std::int32_t ms;
        bool over;
    };
    const Case cases[] = {
        {0, 1999, 2000, false},
        {0, 2000, 2000, true},
        {0x80000000u, 0x80000000u + 1999, 2000, false},
        {0x80000000u, 0x80000000u + 2000, 2000, true},
        {0xFFFFFF00u, 0x000006CFu, 2000, false},  // 1999 ms, across the wrap
        {0xFFFFFF00u, 0x000006D0u, 2000, true},   // 2000 ms
        {0x12345678u, 0x12345678u, 0, true},
        {0x12345678u, 0x12345678u, -5, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WaitIsOver(c.start, c.now, c.ms), c.over)
            << std::hex << c.start << " " << c.now << " " << std::dec << c.ms;
}

// A tick counter under the test's control: each reading is 100 ms later than the
// last. It posts a message too, so that the wait never sleeps on real time.
std::uint32_t g_tick = 0;
int g_readings = 0;
std::uint32_t FakeTicks() {
    ::PostThreadMessageW(::GetCurrentThreadId(), WM_NULL, 0, 0);
    ++g_readings;
    return std::exchange(g_tick, g_tick + 100);
}

TEST(Waiting, AZeroWaitServesTheQueueOnceAndALongOneUntilTheTimeIsUp) {
    struct Case {
        std::uint32_t start;
        std::int32_t ms;
        int readings;  // the start, then one after each pass over the queue
    };
    const Case cases[] = {{0, 0, 2}, {0, -1, 2}, {0x80000000u, 2000, 21}, {0xFFFFFC18u, 2000, 21}};
    for (const Case& c : cases) {
        g_tick = c.start;
        g_readings = 0;
        WaitWithMessages(c.ms, nullptr, FakeTicks);
        EXPECT_EQ(g_readings, c.readings) << std::hex << c.start << std::dec << " " << c.ms;
    }
    ProcessPendingMessages();
}

int g_served = 0;
LRESULT CALLBACK CountingProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_APP) ++g_served;
    return ::DefWindowProcW(window, message, wParam, lParam);
}

// A window of a class of its own: a message-only one, or a hidden top-level one.
HWND TestWindow(const wchar_t* className, WNDPROC procedure, bool messageOnly) {
    WNDCLASSW cls{};
    cls.lpfnWndProc = procedure;
    cls.hInstance = ::GetModuleHandleW(nullptr);
    cls.lpszClassName = className;
    ::RegisterClassW(&cls);
    return ::CreateWindowExW(messageOnly ? 0 : WS_EX_CONTROLPARENT, className, L"",
                             messageOnly ? 0 : WS_POPUP | WS_VISIBLE, 0, 0, 200, 100,
                             messageOnly ? HWND_MESSAGE : nullptr, nullptr, cls.hInstance, nullptr);
}

TEST(Waiting, MessagesAreServedDuringARealWaitAndQuitSurvivesIt) {
    HWND window = TestWindow(L"KolvaraWaitTest", CountingProcedure, true);
    ASSERT_NE(window, nullptr);

    // A message that arrives while the wait sleeps is served then, not after it.
    ULONGLONG elapsed = 0;
    {
        testing::BackgroundThread poster([window] {
            ::Sleep(100);
            ::PostMessageW(window, WM_APP, 0, 0);
        });
        ULONGLONG start = ::GetTickCount64();
        WaitWithMessages(400);
        elapsed = ::GetTickCount64() - start;
    }
    EXPECT_EQ(g_served, 1);
    EXPECT_GE(elapsed, 400u);

    ::DestroyWindow(window);
}

int g_realReadings = 0;
std::uint32_t CountedTicks() {
    ++g_realReadings;
    return SystemTickCount();
}

TEST(Waiting, AQuitDuringAWaitIsPostedAfterItAndTheWaitStillSleeps) {
    ::PostQuitMessage(7);
    g_realReadings = 0;
    WaitWithMessages(300, nullptr, CountedTicks);
    // Sleeping, the wait reads the clock at its start and after each wake; had the quit
    // stayed in the queue, every sleep would end at once and the reads run into the hundreds.
    EXPECT_LE(g_realReadings, 5);
    MSG message{};
    ASSERT_TRUE(::PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) << "WM_QUIT must survive the wait";
    EXPECT_EQ(message.wParam, 7u);
}

// A window's keyboard as the message loop knows it: whatever looks at each message first.
class DialogKeys final : public MessageFilter {
public:
    explicit DialogKeys(HWND window) : window_(window) {}
    bool Takes(MSG& message) override {
        ++seen;
        return ::IsDialogMessageW(window_, &message);
    }
    int seen = 0;

private:
    HWND window_;
};

// A wait hands every message to the keyboard it is given first, as the message loop
// does: the dialog manager's Tab moves the focus. Without one, a key is only delivered.
TEST(Waiting, AWaitHandsItsMessagesToTheKeyboardFirst) {
    HWND window = TestWindow(L"KolvaraNavigationTest", ::DefWindowProcW, false);
    ASSERT_NE(window, nullptr);
    HWND first = ::CreateWindowW(L"BUTTON", L"1", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0, 0, 50, 20, window, nullptr,
                                 nullptr, nullptr);
    HWND second = ::CreateWindowW(L"BUTTON", L"2", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 60, 0, 50, 20, window, nullptr,
                                  nullptr, nullptr);
    DialogKeys keys(window);
    struct Case {
        DialogKeys* keyboard;
        HWND focusAfterTab;
    };
    for (const Case& c : {Case{nullptr, first}, Case{&keys, second}}) {
        ::SetFocus(first);
        ::PostMessageW(first, WM_KEYDOWN, VK_TAB, 1);
        WaitWithMessages(50, c.keyboard);
        EXPECT_EQ(::GetFocus(), c.focusAfterTab) << (c.keyboard ? "with" : "without") << " a keyboard";
    }
    EXPECT_GE(keys.seen, 1);
    ::DestroyWindow(window);
}

}  // namespace
}  // namespace kolvara

int main(int argc, char** argv) {
    if (int code = kolvara::ReportElevationIfAsked(argc, argv); code >= 0) return code;
    if (int held = kolvara::testing::HoldFileIfAsked(argc, argv); held >= 0) return held;
    ::testing::InitGoogleTest(&argc, argv);
    if (argc < 3) {
        fprintf(stderr, "usage: system_tests <stand-in program> <browser log>\n");
        return 2;
    }
    kolvara::g_sample = kolvara::testing::WindowsPath(argv[1]);
    kolvara::g_pagesLog = kolvara::testing::WindowsPath(argv[2]);
    return RUN_ALL_TESTS();
}
