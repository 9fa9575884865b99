// The real KolvaraSetup.exe under Wine: its window, and how an unattended failure ends.

#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include "installer_driver.h"
#include "system/text.h"

namespace kolvara::testing {

namespace {

// Set by main before RUN_ALL_TESTS, so test bodies can read it, but the parameter lists below are
// built without it.
std::wstring g_installer;

struct WindowCase {
    const char* name;
    bool productInstalled;
    const wchar_t* scopeLabel;
    const char* visiblePage;
    const char* hiddenPage;
};

class InstallerWindow : public ::testing::TestWithParam<WindowCase> {};

TEST_P(InstallerWindow, ShowsTheRightPageAndEndsWithZeroWhenClosed) {
    const WindowCase& c = GetParam();
    // The page shown depends on the tree on the machine, so whatever an earlier run left has to go
    // before the case sets up its own state.
    RemoveMakerFolder();
    if (c.productInstalled) CreateProductFolder();

    ChildProcess installer(g_installer, L"");
    HWND form = installer.WaitForWindow(L"TForm1");
    ASSERT_NE(form, nullptr) << "no window appeared";
    EXPECT_EQ(WideToUtf8(WindowText(form)), "Bienvenido a la Instalación de Kolvara 9.3");
    // The client area leaves out the frame and caption, whose size depends on the theme. Its left
    // and top are zero, so right and bottom are the width and height.
    RECT client;
    ::GetClientRect(form, &client);
    EXPECT_EQ(client.right, 510);
    EXPECT_EQ(client.bottom, 354);

    EXPECT_EQ(WindowText(FindControl(form, "Label6")), c.scopeLabel);
    EXPECT_TRUE(::IsWindowVisible(FindControl(form, c.visiblePage))) << c.visiblePage;
    EXPECT_FALSE(::IsWindowVisible(FindControl(form, c.hiddenPage))) << c.hiddenPage;
    EXPECT_FALSE(::IsWindowVisible(FindControl(form, "ProgressBar1")));
    EXPECT_EQ(::SendMessageW(FindControl(form, "RadioButton_all"), BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_EQ(::SendMessageW(FindControl(form, "RadioButton_actual"), BM_GETCHECK, 0, 0), BST_UNCHECKED);

    ::PostMessageW(form, WM_CLOSE, 0, 0);
    // A window that ignores the close fails here too: on a timeout WaitForExit gives STILL_ACTIVE
    // (259), not 0.
    EXPECT_EQ(installer.WaitForExit(), 0u);
    RemoveMakerFolder();
}

// GoogleTest appends the case name to the test name, so it may hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Installer, InstallerWindow,
    ::testing::Values(WindowCase{"WithoutProduct", false, L"Instalar para:", "Page_instalar", "Page_actualizar"},
                      WindowCase{"WithProduct", true, L"Instalación Nueva para:", "Page_actualizar", "Page_instalar"}),
    [](const ::testing::TestParamInfo<WindowCase>& info) { return std::string(info.param.name); });

struct PromptCase {
    const char* name;
    int button;
};

class UnattendedFailure : public ::testing::TestWithParam<PromptCase> {};

TEST_P(UnattendedFailure, ShowsThePromptThenExitsWithOne) {
    RemoveMakerFolder();  // an update with no product folder fails at its first program file
    ChildProcess installer(g_installer, L"-u");
    HWND prompt = installer.WaitForWindow(L"#32770");
    ASSERT_NE(prompt, nullptr) << "no error prompt appeared";
    EXPECT_EQ(PromptText(prompt),
              ErrorPrompt(L"Unable to create file \"C:\\Zentrovia\\Kolvara\\kolvara.exe\": Path not found (error 3)."));
    EXPECT_EQ(installer.WaitForWindow(L"TForm1", 0), nullptr) << "the window must stay hidden";

    PressButton(prompt, GetParam().button);
    EXPECT_EQ(installer.WaitForExit(), 1u);
    EXPECT_EQ(::GetFileAttributesW(L"C:\\Zentrovia"), INVALID_FILE_ATTRIBUTES) << "nothing is written";
}

INSTANTIATE_TEST_SUITE_P(Installer, UnattendedFailure,
                         ::testing::Values(PromptCase{"Ok", IDOK}, PromptCase{"Abort", IDABORT}),
                         [](const ::testing::TestParamInfo<PromptCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kolvara::testing

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // InitGoogleTest has already taken its own flags out of argv, so argv[1] is the installer's
    // path even after --gtest_filter.
    if (argc < 2) {
        fprintf(stderr, "usage: installer_tests <path of KolvaraSetup.exe>\n");
        // Differs from the 1 that RUN_ALL_TESTS gives for failed tests.
        return 2;
    }
    kolvara::testing::g_installer = kolvara::testing::WindowsPath(argv[1]);
    return RUN_ALL_TESTS();
}
