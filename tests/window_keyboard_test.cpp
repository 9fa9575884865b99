// The window by keyboard: Tab and the arrows, focus cues, Enter, access keys, and where
// the keyboard comes back to.

#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>
#include <oleacc.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "installer_driver.h"
#include "system/process_control.h"
#include "system/text.h"
#include "system/waiting.h"
#include "ui/keyboard_filter.h"
#include "system/win_handles.h"
#include "machine.h"
#include "test_files.h"
#include "ui/action_button.h"
#include "ui/application.h"
#include "ui/form_description.h"
#include "ui/main_window.h"
#include "ui/pictures.h"

#include "window_support.h"

namespace kolvara::testing {

using namespace kolvara::system;
using namespace kolvara::ui;
namespace {

struct TabCase {
    const char* name;
    bool installed;                  // which button page shows
    std::vector<const char*> cycle;  // after the checked scope, which has the focus first
};

class WindowTab : public Window, public ::testing::WithParamInterface<TabCase> {};

TEST_P(WindowTab, TabAndShiftTabGoRoundTheControlsInReadingOrder) {
    const TabCase& c = GetParam();
    HWND form = Open(c.installed);
    ASSERT_NE(form, nullptr);
    std::vector<const char*> round = c.cycle;
    round.push_back("RadioButton_all");
    ASSERT_EQ(NameOf(form, Focused(form, "RadioButton_all")), "RadioButton_all");
    for (const char* name : round) {
        PressKey(form, VK_TAB);
        EXPECT_EQ(NameOf(form, Focused(form, name)), name) << "Tab";
    }
    for (auto name = round.rbegin() + 1; name != round.rend(); ++name) {
        PressKey(form, VK_TAB, VK_SHIFT);
        EXPECT_EQ(NameOf(form, Focused(form, *name)), *name) << "Shift+Tab";
    }
    PressKey(form, VK_TAB, VK_SHIFT);
    EXPECT_EQ(NameOf(form, Focused(form, "RadioButton_all")), "RadioButton_all") << "Shift+Tab";
    // The arrows stay in the radio group and check as they go; Tab goes on from there.
    PressKey(form, VK_DOWN);
    EXPECT_EQ(NameOf(form, Focused(form, "RadioButton_actual")), "RadioButton_actual") << "Down";
    EXPECT_EQ(::SendMessageW(FindControl(form, "RadioButton_actual"), BM_GETCHECK, 0, 0), BST_CHECKED);
    PressKey(form, VK_TAB);
    EXPECT_EQ(NameOf(form, Focused(form, c.cycle.front())), c.cycle.front()) << "Tab after Down";
    CloseAndExpectZero(form);
    EXPECT_FALSE(ProgramFilesWritten());
}

INSTANTIATE_TEST_SUITE_P(
    , WindowTab,
    ::testing::Values(TabCase{"InstallPage", false, {"BCButton1", "Label8", "Label7", "Image2"}},
                      TabCase{"UpdatePage", true, {"BCButton2", "BCButton3", "Label8", "Label7", "Image2"}}),
    [](const ::testing::TestParamInfo<TabCase>& info) { return std::string(info.param.name); });

TEST_F(Window, SpaceOnInstalarWithUsuarioActualChosenInstallsForTheCurrentUser) {
    HWND form = Open(false);
    ASSERT_NE(form, nullptr);
    ASSERT_EQ(NameOf(form, Focused(form, "RadioButton_all")), "RadioButton_all");
    PressKey(form, VK_DOWN);
    ASSERT_EQ(NameOf(form, Focused(form, "RadioButton_actual")), "RadioButton_actual");
    PressKey(form, VK_TAB);
    ASSERT_EQ(NameOf(form, Focused(form, "BCButton1")), "BCButton1");
    PressKey(form, VK_SPACE);
    EXPECT_EQ(installer_->WaitForExit(), 0u);
    EXPECT_TRUE(ProgramFilesWritten());
    EXPECT_EQ(RunValue(HKEY_CURRENT_USER), L"\"C:\\Zentrovia\\Kolvara\\kolvara.exe\"")
        << "the current user's autostart";
    EXPECT_EQ(RunValue(HKEY_LOCAL_MACHINE), L"(no value)") << "not the machine's";
    EXPECT_EQ(PagesOpened(10000), "https://www.zentrovia.com/\n");
}

// Neighbouring pixels that differ along a row: a dotted focus line alternates.
int Alternations(const Shot& shot, int y, int left, int right) {
    int changes = 0;
    for (int x = left + 1; x < right; ++x) changes += shot.At(x, y) != shot.At(x - 1, y);
    return changes;
}

// The procedure's waits serve the keyboard: the busy bar shows that it holds the
// keyboard, Tab passes over the grey buttons and comes back to the bar, and a link opens
// its page.
TEST_F(Window, DuringTheProcedureTabSkipsTheGreyButtonsAndEnterOnALinkOpensIt) {
    HWND form = Open(true);  // a new install over an old tree: waits of 2 s and 1 s
    ASSERT_NE(form, nullptr);
    ASSERT_EQ(NameOf(form, Focused(form, "RadioButton_all")), "RadioButton_all");
    PressKey(form, VK_DOWN);
    ASSERT_EQ(NameOf(form, Focused(form, "RadioButton_actual")), "RadioButton_actual");
    PressKey(form, VK_TAB);
    PressKey(form, VK_TAB);
    ASSERT_EQ(NameOf(form, Focused(form, "BCButton3")), "BCButton3");
    PressKey(form, VK_RETURN);
    HWND bar = FindControl(form, "ProgressBar1");
    ASSERT_TRUE(WaitUntil([&] { return ::IsWindowVisible(bar); }, 3000)) << "the new install did not start";
    EXPECT_FALSE(::IsWindowEnabled(FindControl(form, "BCButton3")));
    EXPECT_EQ(NameOf(form, Focused(form, "ProgressBar1")), "ProgressBar1")
        << "the focus leaves the button that went grey";
    // The focus cue: a dotted line inside the bar's top edge, over whatever the marquee
    // shows there (the prefix shows keyboard cues always, as a new Wine prefix does).
    RECT box = InForm(form, bar);
    const int width = box.right - box.left;
    EXPECT_TRUE(WaitUntil(
        [&] { return Alternations(Capture(form), box.top + 1, box.left + 1, box.right - 1) > width / 3; }, 3000))
        << "no focus cue on the bar";
    // The new files in and what else the old tree held gone: the two-second wait that
    // follows its removal has begun.
    WaitUntil(ProgramFilesWritten, 5000);
    ASSERT_TRUE(ProgramFilesWritten());
    PressKey(form, VK_TAB);
    EXPECT_EQ(NameOf(form, Focused(form, "Label8")), "Label8") << "Tab during the wait";
    PressKey(form, VK_TAB);
    EXPECT_EQ(NameOf(form, Focused(form, "Label7")), "Label7") << "Tab during the wait";
    EXPECT_LT(Alternations(Capture(form), box.top + 1, box.left + 1, box.right - 1), width / 3)
        << "the bar shows the focus it no longer has";
    PressKey(form, VK_RETURN);
    PressKey(form, VK_TAB, VK_SHIFT);
    PressKey(form, VK_TAB, VK_SHIFT);
    EXPECT_EQ(NameOf(form, Focused(form, "ProgressBar1")), "ProgressBar1") << "no way back to the bar";
    PressKey(form, VK_TAB, VK_SHIFT);
    EXPECT_EQ(NameOf(form, Focused(form, "RadioButton_actual")), "RadioButton_actual") << "Shift+Tab during the wait";
    EXPECT_EQ(installer_->WaitForExit(), 0u);
    EXPECT_TRUE(ProgramFilesWritten());
    EXPECT_EQ(PagesOpened(10000), "https://www.zentrovia.com/kolvara/\nhttps://www.zentrovia.com/\n");
}

// Dark pixels along a row or a column of the window.
int DarkPixels(const Shot& shot, POINT from, POINT to) {
    int dark = 0;
    for (int x = from.x, y = from.y; x <= to.x && y <= to.y; x += from.y == to.y, y += from.x == to.x) {
        COLORREF c = shot.At(x, y);
        dark += std::max({GetRValue(c), GetGValue(c), GetBValue(c)}) < 0x80;
    }
    return dark;
}

// The system's setting "underline keyboard shortcuts and show focus" (keyboard cues),
// for one test; off is Windows' default.
class WindowCues : public Window, public ::testing::WithParamInterface<bool> {};

TEST_P(WindowCues, TheFocusShowsOnceTheKeyboardIsUsedOrAlwaysWhenTheSystemSaysSo) {
    const bool alwaysOn = GetParam();
    KeyboardCues cues(alwaysOn);
    HWND form = Open(false);
    ASSERT_NE(form, nullptr);
    ::SetCursorPos(0, 0);
    RECT button = InForm(form, FindControl(form, "BCButton1"));
    RECT link = InForm(form, FindControl(form, "Label8"));
    // The cue's lines: the button's along its top, inside the light line; the link's around its text.
    const int inset = kButtonFocusInset;
    POINT buttonFrom{button.left + kButtonCornerRadius, button.top + inset},
        buttonTo{button.right - kButtonCornerRadius - 1, button.top + inset};
    POINT linkFrom{link.left, link.top}, linkTo{link.right - 1, link.top};
    const int buttonDots = (buttonTo.x - buttonFrom.x + 1) / 2, linkDots = (link.right - link.left) / 2;
    Shot before = Capture(form);
    ASSERT_EQ(DarkPixels(before, buttonFrom, buttonTo), 0);
    ASSERT_EQ(DarkPixels(before, linkFrom, linkTo), 0);

    // Focused by the mouse: a cue only where the system always shows them.
    Click(FindControl(form, "Label8"));
    ASSERT_EQ(NameOf(form, Focused(form, "Label8")), "Label8") << "a click gives a link the focus";
    EXPECT_NEAR(DarkPixels(Capture(form), linkFrom, linkTo), alwaysOn ? linkDots : 0, 1) << "after a click";

    // The first key turns the cues on.
    PressKey(form, VK_TAB, VK_SHIFT);
    ASSERT_EQ(NameOf(form, Focused(form, "BCButton1")), "BCButton1");
    Shot keyed = Capture(form);
    if (!alwaysOn) keyed.Save(L"window-focus");
    EXPECT_NEAR(DarkPixels(keyed, buttonFrom, buttonTo), buttonDots, 1) << "a dotted line along the button's top";
    EXPECT_EQ(DarkPixels(keyed, linkFrom, linkTo), 0) << "the link's cue left with the focus";
    PressKey(form, VK_TAB);
    ASSERT_EQ(NameOf(form, Focused(form, "Label8")), "Label8");
    keyed = Capture(form);
    EXPECT_EQ(DarkPixels(keyed, buttonFrom, buttonTo), 0) << "the button's cue left with the focus";
    EXPECT_NEAR(DarkPixels(keyed, linkFrom, linkTo), linkDots, 1) << "a dotted line above the link";

    CloseAndExpectZero(form);
}

INSTANTIATE_TEST_SUITE_P(, WindowCues, ::testing::Values(false, true), [](const ::testing::TestParamInfo<bool>& info) {
    return std::string(info.param ? "CuesAlwaysOn" : "CuesAfterAKey");
});

// A text link's focus rectangle lies around its text with room, through no letter and on
// no underline: with the focus on it, nothing inside the text's own place changes. Its
// underline ends at its last letter: no underline pixel past the last column of ink.
TEST_F(Window, ALinksFocusLiesAroundItsTextAndItsUnderlineEndsAtItsLastLetter) {
    KeyboardCues cues(true);
    HWND form = Open(false);
    ASSERT_NE(form, nullptr);
    ::SetCursorPos(0, 0);
    ::SetForegroundWindow(form);
    for (const char* name : {"Label8", "Label7"}) {
        RECT window = InForm(form, FindControl(form, name));
        RECT text = window;
        ::InflateRect(&text, -2, -1);  // the text's place, as the description puts it
        ASSERT_EQ(NameOf(form, Focused(form, "RadioButton_all")), "RadioButton_all");
        Shot unfocused = Capture(form);
        PressKey(form, VK_TAB);
        PressKey(form, VK_TAB);
        if (std::string(name) == "Label7") PressKey(form, VK_TAB);
        ASSERT_EQ(NameOf(form, Focused(form, name)), name);
        Shot focused = Capture(form);
        EXPECT_TRUE(SameArea(unfocused, focused, text)) << name << ": the focus runs through its text";
        EXPECT_NEAR(DarkPixels(focused, {window.left, window.top}, {window.right - 1, window.top}),
                    (window.right - window.left) / 2, 1)
            << name << ": no dotted line above the text";
        EXPECT_NEAR(DarkPixels(focused, {window.left, window.bottom - 1}, {window.right - 1, window.bottom - 1}),
                    (window.right - window.left) / 2, 1)
            << name << ": no dotted line below the text";
        // The underline's row: the lowest row of the text with link-coloured pixels; the
        // ink's last column: the rightmost such pixel above it.
        auto linkColoured = [&](int x, int y) {
            COLORREF c = unfocused.At(x, y);
            return GetBValue(c) > 0xC0 && GetRValue(c) < 0x60 && GetGValue(c) < 0x60;
        };
        int underline = -1, inkEnd = -1, lineEnd = -1;
        for (int y = text.top; y < text.bottom; ++y)
            for (int x = text.left; x < text.right; ++x)
                if (linkColoured(x, y)) underline = y;
        ASSERT_GE(underline, 0) << name;
        for (int y = text.top; y < underline - 1; ++y)
            for (int x = text.left; x < text.right; ++x)
                if (linkColoured(x, y)) inkEnd = std::max(inkEnd, x);
        for (int x = text.left; x < text.right; ++x)
            if (linkColoured(x, underline)) lineEnd = x;
        EXPECT_LE(lineEnd, inkEnd + 1) << name << ": the underline runs past the last letter";
        PressKey(form, VK_TAB, VK_SHIFT);
        PressKey(form, VK_TAB, VK_SHIFT);
        if (std::string(name) == "Label7") PressKey(form, VK_TAB, VK_SHIFT);
    }
    CloseAndExpectZero(form);
}

// Enter on a choice presses nothing: the window has no default button that anybody
// could see as one, and on the update page it would ignore the choice. Once the link
// clicked after it has opened its page, the key has been handled too.
struct EnterCase {
    const char* name;
    bool productInstalled;
    const char* choice;
};

class EnterOnAChoice : public Window, public ::testing::WithParamInterface<EnterCase> {};

TEST_P(EnterOnAChoice, StartsNothingAndTheWindowStays) {
    const EnterCase& c = GetParam();
    HWND form = Open(c.productInstalled);
    ASSERT_NE(form, nullptr);
    HWND choice = FindControl(form, c.choice);
    ASSERT_TRUE(CheckRadioButton(choice));
    ::SetForegroundWindow(form);
    ASSERT_EQ(NameOf(form, Focused(form, c.choice)), c.choice);
    PressKey(form, VK_RETURN);
    Click(FindControl(form, "Label8"));
    EXPECT_EQ(PagesOpened(10000), "https://www.zentrovia.com/\n");
    EXPECT_TRUE(ShowsIdle(form)) << "Enter started a procedure";
    EXPECT_EQ(installer_->WaitForWindow(L"#32770", 0), nullptr) << "Enter started a procedure";
    EXPECT_EQ(NameOf(form, Focused(form, "Label8")), "Label8");
    EXPECT_EQ(Exists("C:\\Zentrovia\\Kolvara\\kolvara.exe"), false);
    CloseAndExpectZero(form);
}

INSTANTIATE_TEST_SUITE_P(Window, EnterOnAChoice,
                         ::testing::Values(EnterCase{"InstallPageAllUsers", false, "RadioButton_all"},
                                           EnterCase{"InstallPageCurrentUser", false, "RadioButton_actual"},
                                           EnterCase{"UpdatePageAllUsers", true, "RadioButton_all"},
                                           EnterCase{"UpdatePageCurrentUser", true, "RadioButton_actual"}),
                         [](const ::testing::TestParamInfo<EnterCase>& info) { return std::string(info.param.name); });

// Alt and a letter, on each page: a choice is checked and takes the keyboard, a button is
// pressed; a hidden or grey control's key does nothing.
struct AccessKeyCase {
    const char* name;
    bool productInstalled;
    WORD key;
    const char* control;  // what takes the key; nullptr: nothing does
    enum { Checks, Installs, Updates, Nothing } effect;
};

class AccessKey : public Window, public ::testing::WithParamInterface<AccessKeyCase> {};

TEST_P(AccessKey, PressesOnlyAControlThatIsShownAndEnabled) {
    const AccessKeyCase& c = GetParam();
    // An update waits for the lock another installation holds, grey meanwhile.
    std::optional<LockHolder> other;
    if (c.effect == AccessKeyCase::Updates) other.emplace(std::string(InstallLayout::InstallLockName));
    HWND form = Open(c.productInstalled);
    ASSERT_NE(form, nullptr);
    if (c.effect == AccessKeyCase::Installs || c.effect == AccessKeyCase::Checks) {
        // The other choice first, so that a check shows; the current user, so that an
        // install runs here.
        ASSERT_TRUE(CheckRadioButton(FindControl(form, c.key == 'T' ? "RadioButton_actual" : "RadioButton_all")));
        if (c.effect == AccessKeyCase::Installs) {
            ASSERT_TRUE(CheckRadioButton(FindControl(form, "RadioButton_actual")));
        }
    }
    PressKey(form, c.key, VK_MENU);
    switch (c.effect) {
        case AccessKeyCase::Checks:
            EXPECT_TRUE(WaitUntil([&] {
                return ::SendMessageW(FindControl(form, c.control), BM_GETCHECK, 0, 0) == BST_CHECKED;
            })) << c.control
                << " is not checked";
            EXPECT_EQ(NameOf(form, Focused(form, c.control)), c.control);
            ::PostMessageW(form, WM_CLOSE, 0, 0);
            break;
        case AccessKeyCase::Installs:
            EXPECT_TRUE(WaitUntil([&] { return ShowsBusy(form); })) << c.control << " was not pressed";
            break;
        case AccessKeyCase::Updates: {
            // Grey while it waits for its turn: its key does nothing more. Once the link
            // clicked after it has opened its page, the key has been handled too.
            ASSERT_TRUE(WaitUntil([&] { return ShowsBusy(form); })) << c.control << " was not pressed";
            PressKey(form, c.key, VK_MENU);
            Click(FindControl(form, "Label8"));
            EXPECT_EQ(PagesOpened(10000), "https://www.zentrovia.com/\n");
            // Its turn: the update stops at the missing tools folder, once.
            other.reset();
            HWND prompt = installer_->WaitForWindow(L"#32770");
            ASSERT_NE(prompt, nullptr) << "the update did not end";
            PressButton(prompt, IDOK);
            EXPECT_TRUE(WaitUntilBack(prompt, form));
            EXPECT_EQ(installer_->WaitForWindow(L"#32770", 2000), nullptr) << "the grey button's key pressed it";
            ::PostMessageW(form, WM_CLOSE, 0, 0);
            break;
        }
        case AccessKeyCase::Nothing:
            Click(FindControl(form, "Label8"));
            EXPECT_EQ(PagesOpened(10000), "https://www.zentrovia.com/\n");
            EXPECT_TRUE(ShowsIdle(form)) << "a hidden button's key pressed it";
            EXPECT_EQ(installer_->WaitForWindow(L"#32770", 0), nullptr) << "a hidden button's key pressed it";
            ::PostMessageW(form, WM_CLOSE, 0, 0);
            break;
    }
    EXPECT_EQ(installer_->WaitForExit(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Window, AccessKey,
    ::testing::Values(
        AccessKeyCase{"AltTChecksAllUsers", false, 'T', "RadioButton_all", AccessKeyCase::Checks},
        AccessKeyCase{"AltUChecksTheCurrentUser", false, 'U', "RadioButton_actual", AccessKeyCase::Checks},
        AccessKeyCase{"AltIInstalls", false, 'I', "BCButton1", AccessKeyCase::Installs},
        AccessKeyCase{"AltAOnTheInstallPageDoesNothing", false, 'A', nullptr, AccessKeyCase::Nothing},
        AccessKeyCase{"AltNOnTheInstallPageDoesNothing", false, 'N', nullptr, AccessKeyCase::Nothing},
        AccessKeyCase{"AltAUpdatesThenDoesNothingWhileGrey", true, 'A', "BCButton2", AccessKeyCase::Updates},
        AccessKeyCase{"AltNInstallsAnew", true, 'N', "BCButton3", AccessKeyCase::Installs},
        AccessKeyCase{"AltIOnTheUpdatePageDoesNothing", true, 'I', nullptr, AccessKeyCase::Nothing}),
    [](const ::testing::TestParamInfo<AccessKeyCase>& info) { return std::string(info.param.name); });

// The window tells its message loop which Alt keys are its own: those of a hidden or grey
// control too, which do nothing and so never reach the dialog manager's own walk for
// them (under Wine it would go round the hidden button page for ever); any other key
// goes on.
TEST_F(Window, AGreyOrHiddenControlsAccessKeyIsTakenAndNeverHandedOn) {
    LockHolder other(std::string(InstallLayout::InstallLockName));  // the update waits, grey
    HWND form = Open(true);
    ASSERT_NE(form, nullptr);
    struct Case {
        wchar_t key;
        LRESULT taken;
    };
    // The install page's button is hidden here; a letter of no control is not the window's.
    for (const Case& c : {Case{L'I', TRUE}, Case{L'i', TRUE}, Case{L'Z', FALSE}})
        EXPECT_EQ(::SendMessageW(form, kAccessKeyMessage, c.key, 0), c.taken) << static_cast<char>(c.key);
    Click(FindControl(form, "BCButton2"));
    ASSERT_TRUE(WaitUntil([&] { return ShowsBusy(form); })) << "the update did not start";
    for (const Case& c : {Case{L'A', TRUE}, Case{L'N', TRUE}, Case{L'Z', FALSE}})
        EXPECT_EQ(::SendMessageW(form, kAccessKeyMessage, c.key, 0), c.taken) << "grey: " << static_cast<char>(c.key);
    CloseAndExpectZero(form);  // the waiting update ends with the window
}

// The access keys' letters are underlined only once Alt is pressed (or where Windows
// always shows keyboard cues): the look before is the look without access keys.
TEST_F(Window, AccessKeysAreUnderlinedOnlyOnceAltIsPressed) {
    KeyboardCues cues(false);
    HWND form = Open(false);
    ASSERT_NE(form, nullptr);
    auto dark = [&](const Shot& shot, const char* name) {
        RECT r = InForm(form, FindControl(form, name));
        int count = 0;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x) {
                COLORREF c = shot.At(x, y);
                count += std::max({GetRValue(c), GetGValue(c), GetBValue(c)}) < 0x60;
            }
        return count;
    };
    Shot before = Capture(form);
    for (const char* name : {"RadioButton_all", "RadioButton_actual"})
        EXPECT_EQ(WindowText(FindControl(form, name)).find(L'&'), std::wstring::npos)
            << name << " is marked before Alt";
    PressKey(form, VK_MENU);
    EXPECT_TRUE(WaitUntilAnswering(form));
    Shot after = Capture(form);
    before.Save(L"keys-before");
    after.Save(L"keys-after");
    // The system draws a choice's mark from its text; Wine leaves the focused one's
    // underline undrawn until it is painted anew, so its pixels are not asked.
    EXPECT_EQ(WindowText(FindControl(form, "RadioButton_all")), L"&Todos los usuarios");
    EXPECT_EQ(WindowText(FindControl(form, "RadioButton_actual")), L"&Usuario actual");
    for (const char* name : {"BCButton1", "RadioButton_actual"})
        EXPECT_GT(dark(after, name), dark(before, name)) << name << ": no underline after Alt";
    CloseAndExpectZero(form);
}

// The keyboard comes back where it was: after another program was in front, and after
// a failed update's prompt (the window is given back as it was before the click).
TEST_F(Window, TheFocusComesBackAfterAnotherWindowAndAfterThePrompt) {
    HWND form = Open(true);
    ASSERT_NE(form, nullptr);
    PressKey(form, VK_TAB);
    PressKey(form, VK_TAB);
    PressKey(form, VK_TAB);
    ASSERT_EQ(NameOf(form, Focused(form, "Label8")), "Label8");
    auto other = std::make_unique<ProgramInFront>();
    ASSERT_TRUE(*other) << "no other program came to the front";
    ::SetForegroundWindow(form);
    EXPECT_EQ(NameOf(form, Focused(form, "Label8")), "Label8") << "after another window";
    other.reset();

    // "Actualizar" by Enter; without the tools folder the update stops with its prompt.
    PressKey(form, VK_TAB, VK_SHIFT);
    PressKey(form, VK_TAB, VK_SHIFT);
    ASSERT_EQ(NameOf(form, Focused(form, "BCButton2")), "BCButton2");
    PressKey(form, VK_RETURN);
    HWND prompt = installer_->WaitForWindow(L"#32770");
    ASSERT_NE(prompt, nullptr);
    PressButton(prompt, IDOK);
    EXPECT_TRUE(WaitUntilBack(prompt, form));
    EXPECT_EQ(NameOf(form, Focused(form, "BCButton2")), "BCButton2") << "after the prompt";
    CloseAndExpectZero(form);
}

// An accessibility client presses "Actualizar" while another program is in front, so
// the keyboard's place (that button) is remembered as the window was left, and the
// button is grey when the window comes back while the update waits for its turn: the
// busy bar takes the keyboard instead of a control that cannot, and once the update has
// failed the keyboard is back on the button.
TEST_F(Window, TheFocusWaitsOnTheBarWhenItsControlWentGreyMeanwhile) {
    std::optional<LockHolder> lock(std::in_place, std::string(InstallLayout::InstallLockName));
    HWND form = Open(true);  // without the tools folder the update stops with its prompt
    ASSERT_NE(form, nullptr);
    PressKey(form, VK_TAB);
    ASSERT_EQ(NameOf(form, Focused(form, "BCButton2")), "BCButton2");
    auto other = std::make_unique<ProgramInFront>();
    ASSERT_TRUE(*other) << "no other program came to the front";
    {
        ComPtr<IAccessible> update;
        ReadAccessible(FindControl(form, "BCButton2"), &update);
        ASSERT_TRUE(update);
        VARIANT self = Self();
        ASSERT_EQ(update->accDoDefaultAction(self), S_OK);
    }
    ASSERT_TRUE(WaitUntil([&] { return ShowsBusy(form); })) << "the update did not start";
    other.reset();
    ::SetForegroundWindow(form);
    EXPECT_EQ(NameOf(form, Focused(form, "ProgressBar1")), "ProgressBar1");
    lock.reset();
    HWND prompt = installer_->WaitForWindow(L"#32770");
    ASSERT_NE(prompt, nullptr);
    PressButton(prompt, IDOK);
    EXPECT_TRUE(WaitUntilBack(prompt, form));
    EXPECT_EQ(NameOf(form, Focused(form, "BCButton2")), "BCButton2");
    CloseAndExpectZero(form);
}

}  // namespace
}  // namespace kolvara::testing
