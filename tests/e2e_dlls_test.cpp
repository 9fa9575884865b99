// DLLs planted beside the installer are never loaded.

#include "e2e_support.h"

namespace kolvara::testing {

using namespace kolvara::system;
using namespace kolvara::ui;
namespace {

// Each case runs one check under one Windows version name. A control program first proves that a
// planted DLL can load and write to the log, then the installer runs from the same folder, once
// with its window and once with -s, and the log must stay empty.
class PlantedDll : public EndToEnd, public ::testing::WithParamInterface<const wchar_t*> {};

TEST_P(PlantedDll, ADllPlantedBesideTheInstallerIsNeverLoaded) {
    const wchar_t* version = GetParam();
    // The empty parameter skips this call, so that case runs under the version the environment
    // already reports.
    if (version[0]) PretendWindows(version);
    std::string folder = FreshFolder("planted");
    std::wstring copy = Utf8ToWide(folder + "\\KolvaraSetup.exe");
    ASSERT_TRUE(::CopyFileW(g_installer.c_str(), copy.c_str(), FALSE));
    const char* names[] = {"version.dll", "uxtheme.dll", "gdiplus.dll",   "dwmapi.dll", "comctl32.dll",
                           "msimg32.dll", "winmm.dll",   "cryptbase.dll", "propsys.dll"};
    for (const char* name : names)
        ASSERT_TRUE(::CopyFileW(g_plantedDll.c_str(), Utf8ToWide(folder + "\\" + name).c_str(), FALSE));
    // Set before the first child starts, because a process gets its environment when it is
    // created.
    std::wstring marker = Utf8ToWide(folder + "\\loaded.log");
    ::SetEnvironmentVariableW(L"KOLVARA_PLANTED_LOG", marker.c_str());

    // The fake DLL is real: a program that loads by name from its own folder gets it.
    std::wstring loader = Utf8ToWide(folder + "\\loader.exe");
    ASSERT_TRUE(::CopyFileW(g_dllLoader.c_str(), loader.c_str(), FALSE));
    {
        ChildProcess control(loader, L"");
        control.WaitForExit();
    }
    // Without this check an empty log at the end would prove nothing. The log is then deleted, so
    // that the control's entry can't count against the installer.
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
    // The log isn't cleared between the two installer runs, so this one check covers both.
    EXPECT_EQ(ReadText(marker), "") << "a DLL beside the installer was loaded";
}

INSTANTIATE_TEST_SUITE_P(EndToEnd, PlantedDll, ::testing::Values(L"", L"vista", L"winxp"),
                         [](const ::testing::TestParamInfo<const wchar_t*>& info) {
                             // A test name can't be empty, so the empty parameter is named win7,
                             // while L"vista" becomes vista.
                             return std::string(info.param[0] ? WideToUtf8(info.param) : "win7");
                         });

}  // namespace
}  // namespace kolvara::testing
