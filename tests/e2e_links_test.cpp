// Links on the way to the tree and inside it: never written through by an elevated run,
// never emptied; the removal reaches every name of the old tree.

#include "e2e_support.h"

namespace kolvara::testing {

using namespace kolvara::system;
using namespace kolvara::ui;
namespace {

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

const std::wstring kProductThroughLink = ErrorPrompt(
    L"Unable to create file \"C:\\Zentrovia\\Kolvara\\kolvara.exe\": The file cannot be accessed (error 1920).");

TEST_F(EndToEnd, AProductFolderThatIsALinkIsNeverEmptiedNorWrittenThrough) {
    OutsideFolder outside("outside-product");
    ::CreateDirectoryW(L"C:\\Zentrovia", nullptr);
    MakeFolderLink("C:\\Zentrovia\\Kolvara", outside.path());
    Outcome outcome = Run(L"-s");
    EXPECT_TRUE(outside.Intact());
    // An elevated run writes no program file through it, and so fails before the old
    // tree's turn; that removal would leave the link itself in place too.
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
                                          L"file cannot be accessed (error 1920)."));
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
                          L"cannot be accessed (error 1920)."));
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

// The desktop's names of the shortcuts as links into other files: one a hard link to
// the user's notes, one a Unix link to a file outside (made from the Linux side). Each
// run puts a shortcut of its own in place of the name, and never writes through it.
TEST_F(EndToEnd, AShortcutsNameThatIsALinkIsReplacedNeverWrittenThrough) {
    for (const wchar_t* arguments : {L"-s", L"-u"}) {
        ResetMachine();
        if (std::wstring(arguments) == L"-u") MakeEarlierInstall();
        std::string folder = FreshFolder("shortcut-links");
        const std::vector<std::byte> notes = {std::byte{'n'}, std::byte{'o'}, std::byte{'t'}, std::byte{'a'}};
        WriteFileBytes(folder + "\\notas.txt", notes);
        WriteFileBytes(folder + "\\fuera.txt", notes);
        const std::string desktop = DesktopFolder();
        ASSERT_TRUE(::CreateHardLinkW(Utf8ToWide(desktop + "\\Kolvara.lnk").c_str(),
                                      Utf8ToWide(folder + "\\notas.txt").c_str(), nullptr));
        RunUnix("ln -s '" + Unix(folder + "\\fuera.txt") + "' '" + Unix(desktop + "\\Hushbox.lnk") + "'");
        EXPECT_EQ(Run(arguments), kClean) << WideToUtf8(arguments);
        EXPECT_EQ(ReadFileBytes(folder + "\\notas.txt"), notes) << WideToUtf8(arguments) << ": written through";
        EXPECT_EQ(ReadFileBytes(folder + "\\fuera.txt"), notes) << WideToUtf8(arguments) << ": written through";
        ExpectShortcutsIn(desktop);
        EXPECT_TRUE(IsFileOfItsOwnFolder(Utf8ToWide(desktop + "\\Hushbox.lnk"))) << "the name is still a link";
        std::vector<std::string> staged;
        for (const std::string& name : ListFolder(desktop))
            if (name.ends_with(".nuevo")) staged.push_back(name);
        EXPECT_EQ(staged, std::vector<std::string>{}) << "a staged shortcut is left";
    }
}

}  // namespace
}  // namespace kolvara::testing
