// Names in any alphabet: desktop folders, the relaunch's folder and look-alike programs,
// under the code page the suite was started for.

#include "e2e_support.h"

namespace kolvara::testing {

using namespace kolvara::system;
using namespace kolvara::ui;
namespace {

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

}  // namespace
}  // namespace kolvara::testing
