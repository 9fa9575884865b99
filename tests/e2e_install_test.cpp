// Installs and updates as their callers run them: silent, for all users, on Windows XP,
// and arguments that are no switch.

#include "e2e_support.h"

namespace kolvara::testing {

using namespace kolvara::system;
using namespace kolvara::ui;
namespace {

// A per-user install from nothing: the run has to make the folders itself, and it ends without a
// prompt, so a script that calls it is not left waiting.
TEST_F(EndToEnd, SilentInstallOnACleanMachine) {
    Outcome outcome = Run(L"-s");
    EXPECT_EQ(outcome.exitCode, 0u);
    EXPECT_EQ(outcome.prompt, L"");
    EXPECT_TRUE(Exists("C:\\Zentrovia\\Kolvara\\Tools"));
    EXPECT_TRUE(ProgramFilesAreThePayloads());
    ExpectShortcutsIn(DesktopFolder());
    EXPECT_EQ(RunValue(HKEY_CURRENT_USER), kQuotedProduct);
    // The autostart value belongs in the user's hive alone after -s. A second one in the machine's
    // hive would start the product twice at logon.
    EXPECT_EQ(RunValue(HKEY_LOCAL_MACHINE), L"(no value)");
    EXPECT_EQ(Pages(1), kHomePageOnce);
    EXPECT_EQ(ProductStarts(1), kProductOnce);
}

// Each thing planted here has its counterpart in the checks below: the subfolder, the stray file
// in Tools and the settings key must be gone, and the autostart value with the foreign path must
// be overwritten.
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
    // Both run from their installed paths, so Windows refuses to overwrite their files while they
    // live. The install can succeed only if it ends them first.
    ChildProcess product(Utf8ToWide(kProgramFiles[0]), L""), updater(Utf8ToWide(kProgramFiles[1]), L"");
    // Without these waits the installer could look for running programs before the two are fully
    // up, and the test would pass or fail by timing.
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

// The mirror image of the silent install over a running product: a stray file, the settings key
// and an autostart value with a foreign path are planted again, but -u must leave all three as
// they are.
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
    // The second payload under a path outside the product folder. A stop that compared full paths
    // with the installed ones would miss this process.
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

// An update does not create the product folder. The first program file is the one that fails, with
// error 3, and the check on the parent folder shows that not even an empty directory was made on
// the way.
TEST_F(EndToEnd, UpdateWithoutTheProductFolderFailsWithExitCodeOne) {
    Outcome outcome = Run(L"-u");
    EXPECT_EQ(outcome.exitCode, 1u);
    EXPECT_EQ(outcome.prompt,
              ErrorPrompt(L"Unable to create file \"C:\\Zentrovia\\Kolvara\\kolvara.exe\": Path not found (error 3)."));
    EXPECT_FALSE(Exists("C:\\Zentrovia")) << "nothing is written";
    EXPECT_EQ(Pages(0), std::vector<std::string>{});
}

TEST_F(EndToEnd, AllUsersInAnElevatedProcessInstallsInPlace) {
    SetRunValue(HKEY_CURRENT_USER, kQuotedProduct);
    // In place: no copy of the installer is started meanwhile.
    ChildProcess installer(g_installer, L"-all");
    bool copyStarted = false;
    // The check runs for the installer's whole life, because a copy could come and go between two
    // single looks. Once seen, it stays recorded in copyStarted; the zero timeout keeps each look
    // from blocking, and the wait ends when the installer does or after 60 seconds.
    WaitUntil(
        [&] {
            copyStarted = copyStarted || WaitForChildNamed(installer.id(), L"KolvaraSetup.exe", 0) != 0;
            return installer.Ended();
        },
        60000);
    EXPECT_FALSE(copyStarted) << "an elevated process started a copy for elevation";
    // If the wait above ran out, this gives STILL_ACTIVE instead of 0, so a hanging installer
    // fails here too.
    EXPECT_EQ(installer.WaitForExit(0), 0u);
    EXPECT_TRUE(ProgramFilesAreThePayloads());
    // On 64-bit Windows the machine's Run key exists once for each registry view. The value must
    // be in the 32-bit view alone, since one in each would start the product twice.
    EXPECT_EQ(RunValue(HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY), kQuotedProduct);
    EXPECT_EQ(RunValue(HKEY_LOCAL_MACHINE, KEY_WOW64_64KEY), L"(no value)");
    EXPECT_EQ(RunValue(HKEY_CURRENT_USER), L"(no value)") << "the per-user value goes";
}

// The copy started from a limited process gets no elevation here either, so it refuses with its
// message and exits with 1. The first process must wait and hand on that 1; ending early with a
// code of its own would hide the failure from its caller.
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

// The same limited rights that lead to a relaunch elsewhere must not do so here: XP has no
// elevation prompt to ask, so the run writes the files and the machine's value directly.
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
    // Becomes the last part of the test's name, so it must be unique among the cases and made of
    // letters and digits.
    const char* name;
    // True starts the installer without arguments and clicks its update button; false runs it with
    // -u.
    bool inTheWindow;
    int pressed;
};

class XpPrompt : public EndToEnd, public ::testing::WithParamInterface<XpPromptCase> {};

TEST_P(XpPrompt, HasExactlyOkAndAbortAndEachDoesWhatItSays) {
    const XpPromptCase& c = GetParam();
    PretendWindows(L"winxp");
    // Unattended there is no product folder at all, so the first program file fails. The window
    // case below creates the folder without Tools, which moves the failure on to the tool and
    // changes the expected text.
    std::wstring message = L"Unable to create file \"C:\\Zentrovia\\Kolvara\\kolvara.exe\": Path not found (error 3).";
    if (c.inTheWindow) {
        CreateProductFolder();  // without Tools: the update stops at the tool
        message = L"Unable to create file \"C:\\Zentrovia\\Kolvara\\Tools\\hushbox.exe\": Path not found (error 3).";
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
    // A task dialog has the window class #32770 as well, so finding the prompt by class proves
    // nothing. The control id tells the installer's own prompt apart.
    HWND text = ::GetDlgItem(prompt, kErrorPromptTextId);
    ASSERT_NE(text, nullptr) << "not the installer's own prompt";
    EXPECT_EQ(WindowText(text), ErrorPrompt(message));
    EXPECT_EQ(ButtonTexts(prompt), (std::vector<std::wstring>{L"OK", L"Abort"}));
    EXPECT_EQ(::GetWindowLongW(prompt, GWL_STYLE) & WS_SYSMENU, 0) << "no close box";
    PressButton(prompt, c.pressed);
    if (!c.inTheWindow) {
        EXPECT_EQ(installer.WaitForExit(), 1u);
    } else if (c.pressed == IDOK) {
        // Waiting for the form comes first: the exit code is read with no timeout, and right after
        // the click a process about to end would still count as active.
        EXPECT_TRUE(WaitUntilBack(prompt, form));
        EXPECT_EQ(installer.WaitForExit(0), STILL_ACTIVE) << "OK goes back to the window";
        ::PostMessageW(form, WM_CLOSE, 0, 0);
        EXPECT_EQ(installer.WaitForExit(), 0u);
    } else {
        // No WM_CLOSE is posted on this path, so the process can end only through the Abort button
        // itself.
        EXPECT_EQ(installer.WaitForExit(), 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(
    OnWindowsXp, XpPrompt,
    ::testing::Values(XpPromptCase{"UnattendedOk", false, IDOK}, XpPromptCase{"UnattendedAbort", false, IDABORT},
                      XpPromptCase{"WindowOk", true, IDOK}, XpPromptCase{"WindowAbort", true, IDABORT}),
    [](const ::testing::TestParamInfo<XpPromptCase>& info) { return std::string(info.param.name); });

// The order matters on a clean machine: -u alone fails there for want of the product folder, so it
// succeeds only because -s has made it. Each half opens the home page, hence two entries.
TEST_F(EndToEnd, InstallThenUpdateRunBothInOrder) {
    Outcome outcome = Run(L"-s -u");
    EXPECT_EQ(outcome.exitCode, 0u);
    EXPECT_TRUE(ProgramFilesAreThePayloads());
    EXPECT_EQ(Pages(2), (std::vector<std::string>{"https://www.zentrovia.com/", "https://www.zentrovia.com/"}));
}

// An update writes only what changed: over the same release every program file keeps
// its file; a file that differs, to its last byte, is replaced alone; and a program file
// whose file is shared with a name outside the product gets a file of its own, the
// outside name keeping its file and bytes.
TEST_F(EndToEnd, AnUpdateReplacesOnlyTheProgramFilesThatDiffer) {
    ASSERT_EQ(Run(L"-s"), kClean);
    // Ends the product that the run started. Left running, it would keep its program file from
    // being overwritten further down.
    StopStandIns();
    // The id belongs to the file behind the name. Putting a new file in place changes it even when
    // the bytes are equal, which comparing contents could not show.
    auto ids = [] {
        std::vector<std::uint64_t> read;
        for (const std::string& file : kProgramFiles) read.push_back(FileId(file));
        return read;
    };
    std::vector<std::uint64_t> installed = ids();
    EXPECT_EQ(Run(L"-u"), kClean);
    StopStandIns();
    EXPECT_EQ(ids(), installed) << "the same release rewrote a program file";

    std::vector<std::byte> almost = g_payloads[0];
    // Flips the lowest bit of the last byte, so 0x00 would become 0x01. The size and all earlier
    // bytes still match, and a comparison by length or by a leading part would take the file for
    // current.
    almost.back() ^= std::byte{1};
    WriteFileBytes(kProgramFiles[0], almost);
    // Read again because the write just done may itself have given the first file a new id;
    // against the older list the check for a replacement could pass without one.
    installed = ids();
    EXPECT_EQ(Run(L"-u"), kClean);
    StopStandIns();
    EXPECT_TRUE(ProgramFilesAreThePayloads());
    std::vector<std::uint64_t> after = ids();
    EXPECT_NE(after[0], installed[0]) << "the file that differs in its last byte was left";
    for (size_t i = 1; i < after.size(); ++i) EXPECT_EQ(after[i], installed[i]) << kProgramFiles[i];

    const std::string outside = FreshFolder("fuera") + "\\copia.exe";
    // The bytes already equal the release, so a comparison of contents alone would leave this file
    // as it is. The second name is the reason to replace it, and the update has to put a new file
    // under the program's name instead of writing into the shared one.
    ASSERT_TRUE(::CreateHardLinkW(Utf8ToWide(outside).c_str(), Utf8ToWide(kProgramFiles[2]).c_str(), nullptr));
    std::uint64_t outsideFile = FileId(outside);
    EXPECT_EQ(Run(L"-u"), kClean);
    StopStandIns();
    EXPECT_TRUE(ProgramFilesAreThePayloads());
    EXPECT_NE(FileId(kProgramFiles[2]), outsideFile) << "the program file still shares its file";
    EXPECT_EQ(FileId(outside), outsideFile);
    EXPECT_EQ(ReadFileBytes(outside), g_payloads[2]);
}

// The product starts once at each logon, whatever came before: an install for this
// account after one for all users ends the machine's value, and an update after a run
// killed between the two values' steps (both there) ends the user's.
TEST_F(EndToEnd, EveryRunLeavesOneRunValue) {
    EXPECT_EQ(Run(L"-all"), kClean);
    EXPECT_EQ(Run(L"-s"), kClean);
    EXPECT_EQ(RunValue(HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY), L"(no value)") << "-all then -s";
    EXPECT_EQ(RunValue(HKEY_CURRENT_USER), kQuotedProduct) << "-all then -s";

    SetRunValue(HKEY_LOCAL_MACHINE, kQuotedProduct);  // as a run killed between the two steps left it
    // With both values present the machine's wins and the user's goes. Where the user's value
    // stands alone, an update keeps it, as the earlier update test shows.
    EXPECT_EQ(Run(L"-u"), kClean);
    EXPECT_EQ(RunValue(HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY), kQuotedProduct) << "both, then -u";
    EXPECT_EQ(RunValue(HKEY_CURRENT_USER), L"(no value)") << "both, then -u";
}

TEST_F(EndToEnd, ArgumentsThatAreNoSwitchShowTheWindowAndInstallNothing) {
    // Near misses of the real switches: another case, another prefix, one dash too many, a quoted
    // "-s " with its trailing space, an empty argument, one of 30000 characters (close to the
    // 32767 a Windows command line can hold), and letters outside ASCII.
    const std::wstring cases[] = {
        L"-S", L"/s", L"--all", L"\"-s \"", L"\"\"", std::wstring(30000, L'x'), L"-instalaci\u00F3n", L"-\u00FC",
    };
    for (const std::wstring& argument : cases) {
        ChildProcess installer(g_installer, argument);
        HWND form = installer.WaitForWindow(L"TForm1");
        // Checked without stopping the test, so that the remaining arguments still get their turn;
        // hence the null check before the close message. The text is cut to 40 characters to keep
        // the long argument out of the report.
        EXPECT_NE(form, nullptr) << WideToUtf8(argument.substr(0, 40));
        EXPECT_FALSE(Exists("C:\\Zentrovia")) << WideToUtf8(argument.substr(0, 40));
        if (form) ::PostMessageW(form, WM_CLOSE, 0, 0);
        EXPECT_EQ(installer.WaitForExit(), 0u) << WideToUtf8(argument.substr(0, 40));
    }
}

// Pins the order of the last steps: shortcuts, autostart value, then the page and the product's
// start. A failure at the value leaves the shortcuts in place and skips what follows.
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

}  // namespace
}  // namespace kolvara::testing
