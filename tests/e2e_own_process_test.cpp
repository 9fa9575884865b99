// The installer's own process: never stopped by its own stop phase, by path or identity.

#include "e2e_support.h"

namespace kolvara::testing {

using namespace kolvara::system;
using namespace kolvara::ui;
namespace {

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

// The window's process holds its own file for the copy for all users it may start: the
// file cannot be renamed, replaced or deleted under the window, so the copy is the very
// program that runs.
TEST_F(EndToEnd, TheInstallersFileCannotBeRenamedReplacedOrDeletedUnderItsWindow) {
    std::wstring program = Utf8ToWide(FreshFolder("held-installer") + "\\KolvaraSetup.exe");
    ASSERT_TRUE(::CopyFileW(g_installer.c_str(), program.c_str(), FALSE));
    std::wstring other = Utf8ToWide(FreshFolder("other-program") + "\\other.exe");
    WriteFileBytes(WideToUtf8(other), g_payloads[0]);  // another program
    ChildProcess window(program, L"");
    ASSERT_NE(window.WaitForWindow(L"TForm1"), nullptr);
    EXPECT_FALSE(::MoveFileW(program.c_str(), (program + L".movido").c_str())) << "renamed";
    EXPECT_FALSE(::MoveFileExW(other.c_str(), program.c_str(), MOVEFILE_REPLACE_EXISTING)) << "replaced";
    EXPECT_FALSE(::CopyFileW(other.c_str(), program.c_str(), FALSE)) << "written over";
    EXPECT_FALSE(::DeleteFileW(program.c_str())) << "deleted";
    EXPECT_EQ(ReadFileBytes(WideToUtf8(program)), ReadFileBytes(WideToUtf8(g_installer)));
    // A second run of the same file holds it alongside, and installs.
    EXPECT_EQ(Run(L"-s", Rights::AsCaller, program), kClean);
    EXPECT_FALSE(window.Ended());
}

// The copy's marker means something only while a first process vouches for it: typed
// by hand, or left from one that has ended, it is an install for all users like any
// other, which takes the lock itself and opens the page and starts the product.
TEST_F(EndToEnd, ACopysMarkerNoFirstProcessVouchesForInstallsLikeAnyOther) {
    for (const wchar_t* marker : {L"--copia-elevada", L"--copia-elevada=0123456789abcdef0123456789abcdef"}) {
        ResetMachine();
        EXPECT_EQ(Run(std::wstring(L"-all ") + marker), kClean) << WideToUtf8(marker);
        EXPECT_TRUE(ProgramFilesAreThePayloads());
        EXPECT_EQ(RunValue(HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY), kQuotedProduct);
        EXPECT_EQ(Pages(1), kHomePageOnce) << WideToUtf8(marker);
        EXPECT_EQ(ProductStarts(1), kProductOnce) << WideToUtf8(marker);
    }
}

}  // namespace
}  // namespace kolvara::testing
