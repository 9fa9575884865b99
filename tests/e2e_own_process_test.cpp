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

}  // namespace
}  // namespace kolvara::testing
