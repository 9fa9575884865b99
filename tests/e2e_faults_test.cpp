// Faults: held files, full and read-only disks, a fresh install that fails, runs killed
// while they write, and their leftovers: nothing is lost.

#include "e2e_support.h"

namespace kolvara::testing {

using namespace kolvara::system;
using namespace kolvara::ui;
namespace {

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
    EXPECT_EQ(outcome.prompt, ErrorPrompt(L"Unable to create file \"" + Utf8ToWide(kProgramFiles[held]) +
                                          L"\": Sharing violation (error 32)."));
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
// A virus scanner that opens each new file on the desktop for a moment, sharing read and
// write but not delete: the shortcuts wait it out as the program files do, and the run
// leaves both shortcuts whole and nothing beside them, with nothing to say.
TEST_F(EndToEnd, AScannerOnTheDesktopCostsNoShortcut) {
    struct Case {
        const wchar_t* arguments;
        DWORD holdMs;
    };
    for (const Case& c : {Case{L"-s", 200}, Case{L"-u", 200}, Case{L"-s", 1000}}) {
        ResetMachine();
        if (std::wstring(c.arguments) == L"-u") MakeEarlierInstall();
        std::string desktop = DesktopFolder();
        std::string said = FreshFolder("scanner-stderr") + "\\error.txt";
        SECURITY_ATTRIBUTES inherited{sizeof(inherited), nullptr, TRUE};
        UniqueFile error(::CreateFileW(Utf8ToWide(said).c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherited,
                                       CREATE_ALWAYS, 0, nullptr));
        ASSERT_TRUE(error);
        Outcome outcome;
        {
            FolderScanner scanner(desktop, c.holdMs);
            outcome = Run(c.arguments, Rights::AsCaller, g_installer, error.get());
        }
        error.reset();
        std::string what = WideToUtf8(c.arguments) + " " + std::to_string(c.holdMs) + " ms";
        EXPECT_EQ(outcome, kClean) << what;
        EXPECT_EQ(ReadText(Utf8ToWide(said)), "") << what;
        ExpectShortcutsIn(desktop);
        EXPECT_EQ(ListFolder(desktop), (std::vector<std::string>{"Hushbox.lnk", "Kolvara.lnk"})) << what;
    }
}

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
        system::FileMoves moves;
        for (const ShortcutEntry& shortcut : InstallLayout::Shortcuts) {
            CreateDesktopShortcut(shortcut.target, shortcut.linkName, moves);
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
    EXPECT_EQ(outcome.prompt, ErrorPrompt(L"Unable to create file \"" + Utf8ToWide(kProgramFiles[c.held]) +
                                          L"\": Sharing violation (error 32)."));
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
// What a run killed between two replaces leaves over an earlier install, named for a
// process id that no process has: the first two files new, their old selves kept under
// second names; the other two new files staged beside their old targets, which with
// secondNames have their second names already (made just before the replaces).
const std::string kDeadRun = ".fffffff0-0";
void LeaveARunKilledBetweenTwoReplaces(bool secondNames) {
    for (int i = 0; i < kFiles; ++i) {
        if (i < 2) {
            ASSERT_TRUE(::MoveFileW(Utf8ToWide(kProgramFiles[i]).c_str(),
                                    Utf8ToWide(kProgramFiles[i] + kDeadRun + ".viejo").c_str()));
            WriteFileBytes(kProgramFiles[i], g_payloads[i]);
            continue;
        }
        if (secondNames) {
            ASSERT_TRUE(::CreateHardLinkW(Utf8ToWide(kProgramFiles[i] + kDeadRun + ".viejo").c_str(),
                                          Utf8ToWide(kProgramFiles[i]).c_str(), nullptr));
        }
        WriteFileBytes(kProgramFiles[i] + kDeadRun + ".nuevo", g_payloads[i]);
    }
}

TEST_F(EndToEnd, AfterARunKilledBetweenTwoReplacesTheNextUpdateInstallsAllFour) {
    MakeEarlierInstall();
    std::vector<std::string> before = ProductFolderEntries();
    LeaveARunKilledBetweenTwoReplaces(false);
    EXPECT_EQ(Run(L"-u"), kClean);
    EXPECT_TRUE(ProgramFilesAreThePayloads());
    EXPECT_EQ(ProductFolderEntries(), before) << "a backup or a new file of the killed run is left";
    EXPECT_EQ(ListFolder("C:\\Zentrovia\\Kolvara\\Tools"), std::vector<std::string>{"hushbox.exe"});
}

// A run killed between two replaces left the way back in its kept old files; the next
// run fails (a file another program holds). The old program and update program are
// still there to go back to, and the run after it puts everything right.
TEST_F(EndToEnd, AFailedRunKeepsTheWayBackThatAKilledRunLeft) {
    MakeEarlierInstall();
    LeaveARunKilledBetweenTwoReplaces(true);
    std::optional<FileHolder> holder(std::in_place, kProgramFiles[3]);
    Outcome failed = Run(L"-u");
    holder.reset();
    EXPECT_EQ(failed.prompt, ErrorPrompt(L"Unable to create file \"" + Utf8ToWide(kProgramFiles[3]) +
                                         L"\": Sharing violation (error 32)."));
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(ReadFileBytes(kProgramFiles[i] + kDeadRun + ".viejo"), OldBytes(i))
            << kProgramFiles[i] << ": no way back";
    EXPECT_EQ(Run(L"-u"), kClean);
    EXPECT_TRUE(ProgramFilesAreThePayloads());
    EXPECT_EQ(ProductFolderEntries(), InstalledEntries()) << "the killed run's files are left";
    EXPECT_EQ(ListFolder("C:\\Zentrovia\\Kolvara\\Tools"), std::vector<std::string>{"hushbox.exe"});
}

// Names that only look like a killed run's: full-width digits are no hex digits.
TEST_F(EndToEnd, NamesWithFullWidthDigitsAreNoLeftovers) {
    MakeEarlierInstall();
    const std::vector<std::string> lookAlikes = {"kolvara.exe.\xEF\xBC\x93-\xEF\xBC\x90.nuevo",
                                                 "kolvara.exe.\xEF\xBC\x91-\xEF\xBC\x90.viejo"};
    for (const std::string& name : lookAlikes) WriteFileBytes("C:\\Zentrovia\\Kolvara\\" + name, {std::byte{7}});
    EXPECT_EQ(Run(L"-u"), kClean);
    EXPECT_EQ(ProductFolderEntries(), InstalledEntries(lookAlikes));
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
    EXPECT_EQ(outcome.prompt, ErrorPrompt(L"Unable to create file \"" + Utf8ToWide(kProgramFiles[3]) +
                                          L"\": Sharing violation (error 32)."));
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
    EXPECT_EQ(outcome.prompt, ErrorPrompt(L"Unable to create file \"C:\\Zentrovia\\Kolvara\\kolvara.exe\": "
                                          L"\"C:\\Zentrovia\\Kolvara\" refuses the new file: " +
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

// ---- Refusals a user meets (AsAUser: run as an account that is not root) -----------

class AsAUser : public EndToEnd {};

// A read-only program file (Wine keeps the attribute as the file's write bits) stops
// the run at once, before anything is written, with its error; the product stays as it
// was. As root the kernel would let the write through.
TEST_F(AsAUser, AReadOnlyProgramFileStopsTheRunAtOnceAndLeavesTheProduct) {
    for (const wchar_t* arguments : {L"-s", L"-u"}) {
        ResetMachine();
        MakeEarlierInstall();
        WriteFileBytes("C:\\Zentrovia\\Kolvara\\notas.txt", {std::byte{3}});
        ASSERT_TRUE(::SetFileAttributesW(Utf8ToWide(kProgramFiles[1]).c_str(), FILE_ATTRIBUTE_READONLY));
        std::vector<std::string> before = ProductFolderEntries();
        Outcome outcome = Run(arguments);
        EXPECT_EQ(outcome.exitCode, 1u) << WideToUtf8(arguments);
        EXPECT_EQ(outcome.prompt, ErrorPrompt(L"Unable to create file \"" + Utf8ToWide(kProgramFiles[1]) + L"\": " +
                                              Utf8ToWide(SystemErrorText(ERROR_ACCESS_DENIED))))
            << WideToUtf8(arguments);
        for (int i = 0; i < kFiles; ++i)
            EXPECT_EQ(ReadFileBytes(kProgramFiles[i]), OldBytes(i)) << WideToUtf8(arguments) << " " << kProgramFiles[i];
        EXPECT_EQ(ProductFolderEntries(), before) << WideToUtf8(arguments);
        ::SetFileAttributesW(Utf8ToWide(kProgramFiles[1]).c_str(), FILE_ATTRIBUTE_NORMAL);
    }
}

// A folder that refuses (without write rights): the tools folder refuses the update's new
// file, and "C:\\Zentrovia" refuses a fresh install's product folder. The run stops with
// the error of the file that could not be made, naming the folder that refused (and the
// one it refused), not a path that is merely not found; every old file stays.
TEST_F(AsAUser, AFolderThatRefusesStopsTheRunNamingIt) {
    struct Case {
        const char* refusing;
        const wchar_t* arguments;
        int file;  // the program file whose creation it refuses
        std::wstring refusal;
    };
    for (const Case& c :
         {Case{"C:\\Zentrovia\\Kolvara\\Tools", L"-u", 3, L"\"C:\\Zentrovia\\Kolvara\\Tools\" refuses the new file: "},
          Case{"C:\\Zentrovia", L"-s", 0, L"\"C:\\Zentrovia\" refuses the new folder \"Kolvara\": "}}) {
        ResetMachine();
        bool update = std::wstring(c.arguments) == L"-u";
        if (update) MakeEarlierInstall();
        ASSERT_TRUE(::CreateDirectoryW(Utf8ToWide(c.refusing).c_str(), nullptr) ||
                    ::GetLastError() == ERROR_ALREADY_EXISTS);
        std::vector<std::string> before = ListFolder(c.refusing);
        RunUnix("chmod a-w '" + Unix(c.refusing) + "'");
        Outcome outcome = Run(c.arguments);
        RunUnix("chmod u+w '" + Unix(c.refusing) + "'");
        EXPECT_EQ(outcome.exitCode, 1u) << c.refusing;
        EXPECT_EQ(outcome.prompt, ErrorPrompt(L"Unable to create file \"" + Utf8ToWide(kProgramFiles[c.file]) +
                                              L"\": " + c.refusal + Utf8ToWide(SystemErrorText(ERROR_ACCESS_DENIED))))
            << c.refusing;
        EXPECT_EQ(ListFolder(c.refusing), before) << c.refusing;
        if (update) {
            for (int i = 0; i < kFiles; ++i)
                EXPECT_EQ(ReadFileBytes(kProgramFiles[i]), OldBytes(i)) << kProgramFiles[i];
            EXPECT_EQ(ProductFolderEntries(), InstalledEntries());
        }
    }
}

// What ended runs left read-only goes as a user too (Wine keeps the attribute as the
// file's write bits, which only the owner may set back): a staged file, and a kept old
// file that has become the old file's only name. Neither may cost the next run its room.
TEST_F(AsAUser, ReadOnlyLeftoversOfEndedRunsAreRemoved) {
    MakeEarlierInstall();
    std::vector<std::string> before = ProductFolderEntries();
    const std::string dead = "C:\\Zentrovia\\Kolvara\\kolvara.exe.fffffff0";  // no process has that id
    WriteFileBytes(dead + "-0.nuevo", OldBytes(0));
    WriteFileBytes(dead + "-1.viejo", OldBytes(0));
    WriteFileBytes("C:\\Zentrovia\\Kolvara\\Tools\\hushbox.exe.fffffff0-0.nuevo", OldBytes(3));
    for (const std::string& path : {dead + "-0.nuevo", dead + "-1.viejo",
                                    std::string("C:\\Zentrovia\\Kolvara\\Tools\\hushbox.exe.fffffff0-0.nuevo")})
        ASSERT_TRUE(::SetFileAttributesW(Utf8ToWide(path).c_str(), FILE_ATTRIBUTE_READONLY)) << path;
    Outcome outcome = Run(L"-u");
    EXPECT_EQ(outcome.exitCode, 0u) << WideToUtf8(outcome.prompt);
    EXPECT_TRUE(ProgramFilesAreThePayloads());
    EXPECT_EQ(ProductFolderEntries(), before) << "a read-only leftover stays";
    EXPECT_EQ(ListFolder("C:\\Zentrovia\\Kolvara\\Tools"), std::vector<std::string>{"hushbox.exe"});
}

}  // namespace
}  // namespace kolvara::testing
