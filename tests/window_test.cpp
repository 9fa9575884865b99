// The main window of the real installer, driven under Wine and Xvfb: its layout, its
// looks on screen, and every path a person can take through it.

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
#include <string>
#include <vector>

#include "installer_driver.h"
#include "system/process_control.h"
#include "system/text.h"
#include "system/win_handles.h"
#include "machine.h"
#include "test_files.h"
#include "ui/action_button.h"
#include "ui/application.h"
#include "ui/form_description.h"
#include "ui/main_window.h"
#include "ui/pictures.h"

namespace kolvara::testing {
namespace {

std::wstring g_installer;
std::string g_bannerFile;     // the committed banner picture, from the Linux side
std::wstring g_artifacts;     // where screenshots are kept
std::wstring g_pagesLog;
std::wstring g_sample;        // a stand-in program

// ---- Screen pixels -----------------------------------------------------------------

struct Shot {
    int width = 0, height = 0;
    std::vector<std::uint32_t> pixels;  // 0x00RRGGBB

    COLORREF At(int x, int y) const {
        std::uint32_t p = pixels[static_cast<size_t>(y) * width + x];
        return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
    }

    // A 24-bit BMP: the fourth byte of a screen pixel means nothing and must not be
    // read as transparency by a viewer.
    void Save(const std::wstring& name) const {
        int stride = (width * 3 + 3) & ~3;
        BITMAPFILEHEADER file{};
        BITMAPINFOHEADER info{};
        info.biSize = sizeof(info);
        info.biWidth = width;
        info.biHeight = -height;
        info.biPlanes = 1;
        info.biBitCount = 24;
        file.bfType = 0x4D42;
        file.bfOffBits = sizeof(file) + sizeof(info);
        file.bfSize = file.bfOffBits + static_cast<DWORD>(stride * height);
        std::ofstream out(WideToUtf8(g_artifacts + L"\\" + name + L".bmp"), std::ios::binary);
        out.write(reinterpret_cast<const char*>(&file), sizeof(file));
        out.write(reinterpret_cast<const char*>(&info), sizeof(info));
        std::vector<char> row(static_cast<size_t>(stride));
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                std::uint32_t p = pixels[static_cast<size_t>(y) * width + x];
                row[x * 3] = static_cast<char>(p & 0xFF);
                row[x * 3 + 1] = static_cast<char>((p >> 8) & 0xFF);
                row[x * 3 + 2] = static_cast<char>((p >> 16) & 0xFF);
            }
            out.write(row.data(), stride);
        }
    }
};

// What the display shows of the window's client area at once.
Shot CaptureNow(HWND form) {
    RECT client;
    ::GetClientRect(form, &client);
    POINT origin{0, 0};
    ::ClientToScreen(form, &origin);
    Shot shot;
    shot.width = client.right;
    shot.height = client.bottom;
    shot.pixels.resize(static_cast<size_t>(shot.width) * shot.height);
    HDC screen = ::GetDC(nullptr);
    HDC memory = ::CreateCompatibleDC(screen);
    void* bits = nullptr;
    UniqueBitmap bitmap = CreateTopDownBitmap(screen, shot.width, shot.height, &bits);
    HGDIOBJ old = ::SelectObject(memory, bitmap.get());
    ::BitBlt(memory, 0, 0, shot.width, shot.height, screen, origin.x, origin.y, SRCCOPY);
    ::GdiFlush();
    if (bits) std::memcpy(shot.pixels.data(), bits, shot.pixels.size() * 4);
    ::SelectObject(memory, old);
    ::DeleteDC(memory);
    ::ReleaseDC(nullptr, screen);
    return shot;
}

BOOL CALLBACK StillToPaint(HWND window, LPARAM found) {
    if (::GetUpdateRect(window, nullptr, FALSE)) *reinterpret_cast<bool*>(found) = true;
    return TRUE;
}

bool SamePixels(const Shot& a, const Shot& b) { return a.width == b.width && a.height == b.height && a.pixels == b.pixels; }

// The same once the window has painted everything: no part of it is left to paint, and
// what the display shows has stopped changing (a running progress bar never stops: then
// after a second).
Shot Capture(HWND form) {
    WaitUntilAnswering(form);  // what it was sent before (a focus change, say) is handled
    // Without a window manager nothing repaints what a closed dialog uncovered.
    ::RedrawWindow(form, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    WaitUntil([&] {
        bool found = ::GetUpdateRect(form, nullptr, FALSE);
        ::EnumChildWindows(form, StillToPaint, reinterpret_cast<LPARAM>(&found));
        return !found;
    }, 3000);
    Shot shot = CaptureNow(form);
    WaitUntil([&] {
        ::Sleep(40);
        Shot again = CaptureNow(form);
        bool still = SamePixels(shot, again);
        shot = std::move(again);
        return still;
    }, 1000);
    return shot;
}

bool SameArea(const Shot& a, const Shot& b, RECT area) {
    for (int y = area.top; y < area.bottom; ++y)
        for (int x = area.left; x < area.right; ++x)
            if (a.At(x, y) != b.At(x, y)) return false;
    return true;
}

std::string Hex(COLORREF c) {
    char text[8];
    std::snprintf(text, sizeof(text), "#%02X%02X%02X", GetRValue(c), GetGValue(c), GetBValue(c));
    return text;
}

::testing::AssertionResult Near(COLORREF found, COLORREF expected, int tolerance, const char* where) {
    int dr = std::abs(GetRValue(found) - GetRValue(expected));
    int dg = std::abs(GetGValue(found) - GetGValue(expected));
    int db = std::abs(GetBValue(found) - GetBValue(expected));
    if (dr <= tolerance && dg <= tolerance && db <= tolerance) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << where << ": found " << Hex(found) << ", expected " << Hex(expected)
                                         << " (tolerance " << tolerance << ")";
}

COLORREF Lerp(COLORREF from, COLORREF to, double t) {
    auto mix = [t](int a, int b) { return static_cast<int>(std::lround(a + (b - a) * t)); };
    return RGB(mix(GetRValue(from), GetRValue(to)), mix(GetGValue(from), GetGValue(to)),
               mix(GetBValue(from), GetBValue(to)));
}

// Where a control lies in the window's client area.
RECT InForm(HWND form, HWND control) {
    RECT rect;
    ::GetWindowRect(control, &rect);
    ::MapWindowPoints(nullptr, form, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

// The bands of a button as its looks table gives them, probed inside the border and
// the light line and away from the caption: near the top and bottom edges in the
// middle, and at the rounded ends around the boundary between the bands.
::testing::AssertionResult HasBands(const Shot& shot, RECT button, ButtonState state, const char* name) {
    const ButtonLook& look = kButtonLooks[static_cast<size_t>(state)];
    int height = button.bottom - button.top;
    int boundary = height * look.gradient1EndPercent / 100;
    int middle = (button.left + button.right) / 2, end = button.left + 6;
    struct Probe {
        int x, row;
        COLORREF expected;
        const char* what;
    } probes[] = {
        // Below the focus ring, which a focused button shows along row kButtonFocusInset.
        {middle, 7, Lerp(look.upperStart, look.upperEnd, 7.0 / (boundary - 1)), "upper band top"},
        {end, boundary - 1, look.upperEnd, "upper band bottom"},
        {end, boundary, look.lowerStart, "lower band top"},
        {middle, height - 6, Lerp(look.lowerStart, look.lowerEnd, (height - 6.0 - boundary) / (height - boundary - 1)),
         "lower band bottom"},
    };
    for (const Probe& p : probes) {
        std::string where = std::string(name) + " " + p.what;
        if (auto check = Near(shot.At(p.x, button.top + p.row), p.expected, 6, where.c_str()); !check) return check;
    }
    std::string border = std::string(name) + " border";
    if (auto check = Near(shot.At((button.left + button.right) / 2, button.top + 1), ::GetSysColor(COLOR_MENUHILIGHT),
                         6, border.c_str());
        !check)
        return check;
    std::string corner = std::string(name) + " corner";
    if (auto check = Near(shot.At(button.left + 1, button.top + 1), RGB(255, 255, 255), 2, corner.c_str()); !check)
        return check;
    return Near(shot.At(button.right - 2, button.bottom - 2), RGB(255, 255, 255), 2, corner.c_str());
}

void ExpectBands(const Shot& shot, RECT button, ButtonState state, const char* name) {
    EXPECT_TRUE(HasBands(shot, button, state, name));
}

// The window once the button shows that look: the pointer reaches a window as input,
// after everything posted or sent to it, so nothing but the look tells that it has.
// At most a few seconds; the caller then checks the look.
Shot CaptureShowing(HWND form, RECT button, ButtonState state) {
    Shot shot;
    WaitUntil([&] { return static_cast<bool>(HasBands(shot = Capture(form), button, state, "")); }, 3000);
    return shot;
}

void ExpectBandsSoon(HWND form, RECT button, ButtonState state, const char* name) {
    ExpectBands(CaptureShowing(form, button, state), button, state, name);
}

// ---- Machine state -----------------------------------------------------------------

void ResetMachine() {
    ResetInstallation();
    ::DeleteFileW(g_pagesLog.c_str());
}

bool ProgramFilesWritten() {
    for (const PayloadEntry& row : InstallLayout::Payloads)
        if (!Exists(std::string(row.targetFile))) return false;
    return true;
}

std::string PagesOpened(DWORD waitMs) {
    std::string text;
    WaitUntil([&] { return !(text = ReadText(g_pagesLog)).empty(); }, waitMs);
    return text;
}

class Window : public ::testing::Test {
protected:
    void SetUp() override { ResetMachine(); }
    void TearDown() override { ResetMachine(); }

    HWND Open(bool productInstalled, ChildProcess::Rights rights = ChildProcess::Rights::AsCaller,
              const std::wstring& program = g_installer) {
        if (productInstalled) CreateProductFolder();
        installer_ = std::make_unique<ChildProcess>(program, L"", rights);
        HWND form = installer_->WaitForWindow(L"TForm1");
        if (!form) ADD_FAILURE() << "no window appeared";
        return form;
    }

    std::unique_ptr<ChildProcess> installer_;
};

// ---- Layout --------------------------------------------------------------------------

TEST_F(Window, ControlsLieWhereTheDescriptionPutsThem) {
    HWND form = Open(true);
    ASSERT_NE(form, nullptr);
    struct Expected {
        const char* name;
        const char* parent;
        RECT rect;  // in the parent; right and bottom of 0 where the control is sized to its text
    };
    const Expected controls[] = {
        {"Image1", "Page1", {-43, -32, 538, 232}},
        {"Label6", "Page1", {8, 248, 0, 0}},
        {"RadioButton_all", "Page1", {8, 272, 0, 0}},
        {"RadioButton_actual", "Page1", {8, 296, 0, 0}},
        {"Notebook2", "Page1", {144, 232, 368, 350}},
        {"Page_instalar", "Notebook2", {0, 0, 224, 118}},
        {"BCButton1", "Page_instalar", {10, 24, 211, 72}},
        {"Page_actualizar", "Notebook2", {0, 0, 224, 118}},
        {"BCButton2", "Page_actualizar", {8, 8, 217, 56}},
        {"BCButton3", "Page_actualizar", {8, 62, 217, 110}},
        {"Image2", "Page1", {16, 16, 48, 48}},
        {"Label7", "Page1", {56, 31, 0, 0}},
        {"ProgressBar1", "Page1", {187, 208, 323, 224}},
        {"Label8", "Page1", {56, 14, 0, 0}},
    };
    for (const Expected& c : controls) {
        HWND control = FindControl(form, c.name), parent = FindControl(form, c.parent);
        ASSERT_NE(control, nullptr) << c.name;
        ASSERT_EQ(::GetParent(control), parent) << c.name << " lies in " << c.parent;
        RECT rect;
        ::GetWindowRect(control, &rect);
        ::MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&rect), 2);
        EXPECT_EQ(rect.left, c.rect.left) << c.name;
        EXPECT_EQ(rect.top, c.rect.top) << c.name;
        if (c.rect.right) {
            EXPECT_EQ(rect.right, c.rect.right) << c.name;
            EXPECT_EQ(rect.bottom, c.rect.bottom) << c.name;
        } else {
            EXPECT_GT(rect.right - rect.left, 0) << c.name << " is sized to its text";
        }
    }
    EXPECT_EQ(InForm(form, FindControl(form, "Page1")).right, 510);
    EXPECT_EQ(WideToUtf8(WindowText(FindControl(form, "Label7"))), "www.zentrovia.com/kolvara");
    EXPECT_EQ(WideToUtf8(WindowText(FindControl(form, "Label8"))), "www.zentrovia.com");
}

TEST_F(Window, HasAFixedDialogFrameAndIsCentred) {
    HWND form = Open(false);
    ASSERT_NE(form, nullptr);
    LONG style = ::GetWindowLongW(form, GWL_STYLE);
    EXPECT_TRUE(style & WS_CAPTION);
    EXPECT_TRUE(style & WS_SYSMENU);
    EXPECT_FALSE(style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_THICKFRAME));
    EXPECT_TRUE(::GetWindowLongW(form, GWL_EXSTYLE) & WS_EX_DLGMODALFRAME);
    RECT frame;
    ::GetWindowRect(form, &frame);
    int screenW = ::GetSystemMetrics(SM_CXSCREEN), screenH = ::GetSystemMetrics(SM_CYSCREEN);
    EXPECT_LE(std::abs((frame.left + frame.right) / 2 - screenW / 2), 1);
    EXPECT_LE(std::abs((frame.top + frame.bottom) / 2 - screenH / 2), 1);
}

// ---- Keyboard -----------------------------------------------------------------------

HWND Focused(HWND form, const char* name) {
    HWND control = FindControl(form, name);
    return WaitForFocus(form, control) ? control : KeyboardFocus(form);
}

// The description's name of a window of the form, for readable failures.
std::string NameOf(HWND form, HWND window) {
    for (const ControlDescription& control : kForm1Controls)
        if (std::string name(control.name); FindControl(form, name.c_str()) == window) return name;
    return window ? "another window" : "no window";
}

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
    ::PostMessageW(form, WM_CLOSE, 0, 0);
    EXPECT_EQ(installer_->WaitForExit(), 0u);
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
    EXPECT_EQ(RunValue(HKEY_CURRENT_USER), L"\"C:\\Zentrovia\\Kolvara\\kolvara.exe\"") << "the current user's autostart";
    EXPECT_EQ(RunValue(HKEY_LOCAL_MACHINE), L"(no value)") << "not the machine's";
    EXPECT_EQ(PagesOpened(10000), "https://www.zentrovia.com/\n");
}

// The procedure's waits serve the keyboard: Tab passes over the grey buttons, and a
// link opens its page.
TEST_F(Window, DuringTheProcedureTabSkipsTheGreyButtonsAndEnterOnALinkOpensIt) {
    HWND form = Open(true);  // a new install removes the old tree: waits of 2 s and 1 s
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
    EXPECT_EQ(NameOf(form, KeyboardFocus(form)), "ProgressBar1") << "the focus leaves the button that went grey";
    // The old tree gone, the two-second wait that follows its removal has begun.
    WaitUntil([] { return !Exists("C:\\Zentrovia\\Kolvara"); }, 5000);
    ASSERT_FALSE(Exists("C:\\Zentrovia\\Kolvara"));
    PressKey(form, VK_TAB);
    EXPECT_EQ(NameOf(form, Focused(form, "Label8")), "Label8") << "Tab during the wait";
    PressKey(form, VK_TAB);
    EXPECT_EQ(NameOf(form, Focused(form, "Label7")), "Label7") << "Tab during the wait";
    PressKey(form, VK_RETURN);
    PressKey(form, VK_TAB, VK_SHIFT);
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
class KeyboardCues {
public:
    explicit KeyboardCues(bool alwaysOn) {
        ::SystemParametersInfoW(SPI_GETKEYBOARDCUES, 0, &saved_, 0);
        Set(alwaysOn);
    }
    ~KeyboardCues() { Set(saved_); }
    KeyboardCues(const KeyboardCues&) = delete;
    KeyboardCues& operator=(const KeyboardCues&) = delete;

private:
    static void Set(BOOL on) {
        ::SystemParametersInfoW(SPI_SETKEYBOARDCUES, 0, reinterpret_cast<void*>(static_cast<INT_PTR>(on)),
                                SPIF_UPDATEINIFILE | SPIF_SENDCHANGE);
    }
    BOOL saved_ = FALSE;
};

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

    ::PostMessageW(form, WM_CLOSE, 0, 0);
    EXPECT_EQ(installer_->WaitForExit(), 0u);
}

INSTANTIATE_TEST_SUITE_P(, WindowCues, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "CuesAlwaysOn" : "CuesAfterAKey");
                         });

bool ShowsBusy(HWND form) {
    HWND bar = FindControl(form, "ProgressBar1");
    return ::IsWindowVisible(form) && ::IsWindowVisible(bar) && (::GetWindowLongW(bar, GWL_STYLE) & PBS_MARQUEE) &&
           !::IsWindowEnabled(FindControl(form, "BCButton1")) && !::IsWindowEnabled(FindControl(form, "BCButton2")) &&
           !::IsWindowEnabled(FindControl(form, "BCButton3"));
}

bool ShowsIdle(HWND form) {
    return ::IsWindowVisible(form) && !::IsWindowVisible(FindControl(form, "ProgressBar1")) &&
           ::IsWindowEnabled(FindControl(form, "BCButton1")) && ::IsWindowEnabled(FindControl(form, "BCButton2")) &&
           ::IsWindowEnabled(FindControl(form, "BCButton3"));
}

// How far a pixel centre lies from the line of a rounded rectangle, in pixels.
double DistanceToRoundedLine(double x, double y, RECT r, double radius) {
    double halfW = (r.right - r.left) / 2.0, halfH = (r.bottom - r.top) / 2.0;
    double qx = std::abs(x - (r.left + halfW)) - (halfW - radius), qy = std::abs(y - (r.top + halfH)) - (halfH - radius);
    double outside = std::hypot(std::max(qx, 0.0), std::max(qy, 0.0));
    return std::abs(outside + std::min(std::max(qx, qy), 0.0) - radius);
}

// The focus ring on the widest caption, "Instalaci\u00F3n nueva", keeps clear of its letters.
TEST_F(Window, TheFocusRingKeepsClearOfTheLongestCaption) {
    KeyboardCues cues(true);
    HWND form = Open(true);
    ASSERT_NE(form, nullptr);
    ::SetCursorPos(0, 0);
    PressKey(form, VK_TAB);
    PressKey(form, VK_TAB);
    ASSERT_EQ(NameOf(form, Focused(form, "BCButton3")), "BCButton3");
    RECT button = InForm(form, FindControl(form, "BCButton3"));
    Shot shot = CaptureShowing(form, button, ButtonState::Normal);
    const int inset = kButtonFocusInset;
    RECT ring{button.left + inset, button.top + inset, button.right - inset, button.bottom - inset};
    double nearest = 1e9;
    for (int y = ring.top + 1; y < ring.bottom - 1; ++y)
        for (int x = ring.left + 1; x < ring.right - 1; ++x) {
            COLORREF c = shot.At(x, y);
            if (GetRValue(c) + GetGValue(c) + GetBValue(c) > 200) continue;  // not a dark pixel of a letter
            double d = DistanceToRoundedLine(x + 0.5, y + 0.5, ring, kButtonCornerRadius - inset);
            if (d > 1.0) nearest = std::min(nearest, d);  // the ring's own dots lie on the line
        }
    EXPECT_GE(nearest, 4.0) << "the ring passes this close to the caption";
    ::PostMessageW(form, WM_CLOSE, 0, 0);
    EXPECT_EQ(installer_->WaitForExit(), 0u);
}

// ---- Accessibility ---------------------------------------------------------------------

struct Accessible {
    LONG role = 0, state = 0;
    std::wstring name, value;
};

Accessible ReadAccessible(HWND control, ComPtr<IAccessible>* keep = nullptr) {
    ComPtr<IAccessible> object;
    Accessible read;
    if (FAILED(::AccessibleObjectFromWindow(control, OBJID_CLIENT, IID_IAccessible, object.put())) || !object)
        return read;
    VARIANT self{};
    self.vt = VT_I4;
    self.lVal = CHILDID_SELF;
    VARIANT v{};
    if (SUCCEEDED(object->get_accRole(self, &v)) && v.vt == VT_I4) read.role = v.lVal;
    v = VARIANT{};
    if (SUCCEEDED(object->get_accState(self, &v)) && v.vt == VT_I4) read.state = v.lVal;
    for (auto [text, get] : {std::pair{&read.name, &IAccessible::get_accName}, {&read.value, &IAccessible::get_accValue}}) {
        BSTR b = nullptr;
        if ((object.get()->*get)(self, &b) == S_OK && b) *text = b;
        ::SysFreeString(b);
    }
    if (keep) *keep = std::move(object);
    return read;
}

TEST_F(Window, EveryDrawnControlTellsAccessibilityClientsWhatItIsAndWhatItIsCalled) {
    HWND form = Open(true);
    ASSERT_NE(form, nullptr);
    struct Expected {
        const char* control;
        LONG role;
        const char* name;  // UTF-8
        const char* value;
    };
    const Expected controls[] = {
        {"BCButton2", ROLE_SYSTEM_PUSHBUTTON, "Actualizar", ""},
        {"BCButton3", ROLE_SYSTEM_PUSHBUTTON, "Instalación nueva", ""},
        {"Label8", ROLE_SYSTEM_LINK, "www.zentrovia.com", "https://www.zentrovia.com/"},
        {"Label7", ROLE_SYSTEM_LINK, "www.zentrovia.com/kolvara", "https://www.zentrovia.com/kolvara/"},
        {"Image2", ROLE_SYSTEM_LINK, "www.zentrovia.com/comunidad", "https://www.zentrovia.com/comunidad/"},
    };
    for (const Expected& c : controls) {
        Accessible read = ReadAccessible(FindControl(form, c.control));
        EXPECT_EQ(read.role, c.role) << c.control;
        EXPECT_EQ(WideToUtf8(read.name), c.name) << c.control;
        EXPECT_EQ(WideToUtf8(read.value), c.value) << c.control;
        EXPECT_TRUE(read.state & STATE_SYSTEM_FOCUSABLE) << c.control;
        EXPECT_FALSE(read.state & STATE_SYSTEM_UNAVAILABLE) << c.control;
        EXPECT_EQ(bool(read.state & STATE_SYSTEM_LINKED), c.role == ROLE_SYSTEM_LINK) << c.control;
    }
    // The radio buttons are the system's own, named by their captions.
    EXPECT_EQ(WideToUtf8(ReadAccessible(FindControl(form, "RadioButton_all")).name), "Todos los usuarios");
    EXPECT_EQ(WideToUtf8(ReadAccessible(FindControl(form, "RadioButton_actual")).name), "Usuario actual");

    // The default action is a click.
    ComPtr<IAccessible> image;
    ReadAccessible(FindControl(form, "Image2"), &image);
    ASSERT_TRUE(image);
    VARIANT self{};
    self.vt = VT_I4;
    self.lVal = CHILDID_SELF;
    EXPECT_EQ(image->accDoDefaultAction(self), S_OK);
    EXPECT_EQ(PagesOpened(10000), "https://www.zentrovia.com/comunidad/\n");

    ::PostMessageW(form, WM_CLOSE, 0, 0);
    EXPECT_EQ(installer_->WaitForExit(), 0u);
}

// A control that is not on screen (its page hidden) is neither seen nor usable by an
// accessibility client, and a click posted to it reaches nothing.
TEST_F(Window, AControlNotOnScreenIsReportedInvisibleAndNothingReachesIt) {
    HWND form = Open(false);  // only "Instalar" shows
    ASSERT_NE(form, nullptr);
    ComPtr<IAccessible> hidden;
    Accessible read = ReadAccessible(FindControl(form, "BCButton2"), &hidden);
    ASSERT_TRUE(hidden);
    EXPECT_TRUE(read.state & STATE_SYSTEM_INVISIBLE) << std::hex << read.state;
    EXPECT_TRUE(read.state & STATE_SYSTEM_UNAVAILABLE) << std::hex << read.state;
    EXPECT_FALSE(read.state & STATE_SYSTEM_FOCUSABLE) << std::hex << read.state;
    VARIANT self{};
    self.vt = VT_I4;
    self.lVal = CHILDID_SELF;
    EXPECT_NE(hidden->accDoDefaultAction(self), S_OK);
    EXPECT_FALSE(ReadAccessible(FindControl(form, "BCButton1")).state & STATE_SYSTEM_INVISIBLE);
    // A click on the hidden button, then one on a link: once the link's page is open,
    // the first click has been handled too (the window handles its messages in order).
    Click(FindControl(form, "BCButton2"));
    Click(FindControl(form, "Label8"));
    EXPECT_EQ(PagesOpened(10000), "https://www.zentrovia.com/\n");
    EXPECT_TRUE(ShowsIdle(form)) << "the hidden button's update ran";
    EXPECT_EQ(installer_->WaitForWindow(L"#32770", 0), nullptr) << "the hidden button's update ran into its error";
    // Keys posted to it: the window goes on answering, and still nothing runs. (The
    // accessible object goes first: its release asks the window, which must answer.)
    hidden.reset();
    for (WPARAM key : {VK_SPACE, VK_RETURN}) {
        ::PostMessageW(FindControl(form, "BCButton2"), WM_KEYDOWN, key, 0x00390001);
        ::PostMessageW(FindControl(form, "BCButton2"), WM_KEYUP, key, 0xC0390001);
        ASSERT_TRUE(WaitUntilAnswering(form, 5000)) << "a key for the hidden button stopped the window: " << key;
    }
    EXPECT_TRUE(ShowsIdle(form)) << "a key for the hidden button ran its update";
    EXPECT_EQ(installer_->WaitForWindow(L"#32770", 0), nullptr) << "a key for the hidden button ran its update";
    ::PostMessageW(form, WM_CLOSE, 0, 0);
    EXPECT_EQ(installer_->WaitForExit(), 0u);
}

// Containers have no name of their own; a picture and the bar say what they are.
TEST_F(Window, ContainersAreNamelessAndThePicturesAndTheBarSayWhatTheyAre) {
    HWND form = Open(true);
    ASSERT_NE(form, nullptr);
    for (const char* container : {"Notebook1", "Page1", "Notebook2", "Page_instalar", "Page_actualizar"}) {
        EXPECT_EQ(WindowText(FindControl(form, container)), L"") << container;
        EXPECT_EQ(ReadAccessible(FindControl(form, container)).name, L"") << container;
    }
    Accessible banner = ReadAccessible(FindControl(form, "Image1"));
    EXPECT_EQ(banner.role, ROLE_SYSTEM_GRAPHIC);
    EXPECT_EQ(WideToUtf8(banner.name), "Kolvara 9.3");
    EXPECT_EQ(WideToUtf8(ReadAccessible(FindControl(form, "ProgressBar1")).name), "Progreso de la instalación");
    Accessible question = ReadAccessible(FindControl(form, "Label6"));
    EXPECT_EQ(question.role, ROLE_SYSTEM_STATICTEXT);
    EXPECT_EQ(WideToUtf8(question.name), "Instalación Nueva para:");
    ::PostMessageW(form, WM_CLOSE, 0, 0);
    EXPECT_EQ(installer_->WaitForExit(), 0u);
}

// The scope's question comes before its choices where a screen reader reads (the order
// of the page's windows), and each choice carries it, read with the choice's name.
TEST_F(Window, TheScopesQuestionIsReadFirstAndWithEachChoice) {
    HWND form = Open(true);
    ASSERT_NE(form, nullptr);
    std::vector<HWND> order;
    for (HWND child = ::GetWindow(FindControl(form, "Page1"), GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT))
        order.push_back(child);
    auto place = [&](const char* name) { return std::find(order.begin(), order.end(), FindControl(form, name)) - order.begin(); };
    EXPECT_LT(place("Label6"), place("RadioButton_actual"));
    EXPECT_LT(place("Label6"), place("RadioButton_all"));
    for (const char* choice : {"RadioButton_all", "RadioButton_actual"}) {
        ComPtr<IAccessible> object;
        Accessible read = ReadAccessible(FindControl(form, choice), &object);
        ASSERT_TRUE(object) << choice;
        VARIANT self{};
        self.vt = VT_I4;
        self.lVal = CHILDID_SELF;
        BSTR description = nullptr;
        EXPECT_EQ(object->get_accDescription(self, &description), S_OK) << choice;
        EXPECT_EQ(WideToUtf8(description ? description : L""), "Instalación Nueva para:") << choice;
        ::SysFreeString(description);
        EXPECT_NE(read.name, L"") << choice << ": the name is still the choice's own";
    }
    ::PostMessageW(form, WM_CLOSE, 0, 0);
    EXPECT_EQ(installer_->WaitForExit(), 0u);
}

// What an accessibility client in another process hears of the window, as a screen
// reader listens: a hook for the window's events, served by this thread's queue.
struct HeardEvent {
    DWORD event;
    HWND window;
    LONG object;
};
std::vector<HeardEvent> g_heard;
void CALLBACK Hear(HWINEVENTHOOK, DWORD event, HWND window, LONG object, LONG, DWORD, DWORD) {
    g_heard.push_back({event, window, object});
}

TEST_F(Window, AScreenReaderLearnsThatAProcedureStarts) {
    HWND form = Open(false);
    ASSERT_NE(form, nullptr);
    ASSERT_TRUE(CheckRadioButton(FindControl(form, "RadioButton_actual")));
    g_heard.clear();
    HWINEVENTHOOK hook = ::SetWinEventHook(EVENT_OBJECT_SHOW, EVENT_OBJECT_STATECHANGE, nullptr, Hear,
                                           installer_->id(), 0, WINEVENT_OUTOFCONTEXT);
    ASSERT_NE(hook, nullptr);
    HWND button = FindControl(form, "BCButton1"), bar = FindControl(form, "ProgressBar1");
    auto heard = [&](DWORD event, HWND window, LONG object) {
        return std::any_of(g_heard.begin(), g_heard.end(), [&](const HeardEvent& e) {
            return e.event == event && e.window == window && e.object == object;
        });
    };
    Click(button);
    WaitUntil([&] {
        MSG message;
        while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&message);
        return heard(EVENT_OBJECT_STATECHANGE, button, OBJID_CLIENT) && heard(EVENT_OBJECT_SHOW, bar, OBJID_WINDOW);
    });
    ::UnhookWinEvent(hook);
    EXPECT_TRUE(heard(EVENT_OBJECT_STATECHANGE, button, OBJID_CLIENT)) << "the button's new state was not told";
    EXPECT_TRUE(heard(EVENT_OBJECT_SHOW, bar, OBJID_WINDOW)) << "the running bar was not told";
    EXPECT_EQ(installer_->WaitForExit(), 0u);
}

// While a procedure runs, the keyboard rests on the bar, which a screen reader reads as
// the installation's progress and busy, instead of on a choice nobody is making.
TEST_F(Window, WhileAProcedureRunsTheKeyboardRestsOnTheBusyBar) {
    HWND form = Open(true);  // "Instalaci\u00F3n nueva": the old tree's removal gives time to look
    ASSERT_NE(form, nullptr);
    ASSERT_TRUE(CheckRadioButton(FindControl(form, "RadioButton_actual")));
    HWND bar = FindControl(form, "ProgressBar1");
    EXPECT_FALSE(ReadAccessible(bar).state & STATE_SYSTEM_BUSY) << "busy before anything runs";
    Click(FindControl(form, "BCButton3"));
    ASSERT_TRUE(WaitUntil([&] { return ShowsBusy(form); })) << "the install did not start";
    EXPECT_EQ(NameOf(form, Focused(form, "ProgressBar1")), "ProgressBar1");
    Accessible read = ReadAccessible(bar);
    EXPECT_EQ(read.name, L"Progreso de la instalaci\u00F3n");
    EXPECT_TRUE(read.state & STATE_SYSTEM_BUSY) << std::hex << read.state;
    EXPECT_EQ(installer_->WaitForExit(), 0u);
}

// Enter on a choice presses the shown page's first action button, as a dialog's default
// button: "Instalar" on a machine without the product, "Actualizar" where it is (its
// update stops at the missing tools folder with its prompt, which a new install would not).
struct EnterCase {
    const char* name;
    bool productInstalled;
    const char* choice;
};

class EnterOnAChoice : public Window, public ::testing::WithParamInterface<EnterCase> {};

TEST_P(EnterOnAChoice, PressesThePagesFirstActionButton) {
    const EnterCase& c = GetParam();
    HWND form = Open(c.productInstalled);
    ASSERT_NE(form, nullptr);
    HWND choice = FindControl(form, c.choice);
    ASSERT_TRUE(CheckRadioButton(choice));
    ::SetForegroundWindow(form);
    ASSERT_EQ(NameOf(form, Focused(form, c.choice)), c.choice);
    PressKey(form, VK_RETURN);
    if (c.productInstalled) {
        HWND prompt = installer_->WaitForWindow(L"#32770");
        ASSERT_NE(prompt, nullptr) << "Actualizar was not pressed";
        EXPECT_EQ(PromptText(prompt),
                  ErrorPrompt(L"Unable to create file \"C:\\Zentrovia\\Kolvara\\Tools\\hushbox.exe\": Path not found."));
        PressButton(prompt, IDOK);
        EXPECT_TRUE(WaitUntilBack(prompt, form));
        ::PostMessageW(form, WM_CLOSE, 0, 0);
    } else {
        EXPECT_TRUE(WaitUntil([&] { return ShowsBusy(form); })) << "Instalar was not pressed";
    }
    EXPECT_EQ(installer_->WaitForExit(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Window, EnterOnAChoice,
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
            })) << c.control << " is not checked";
            EXPECT_EQ(NameOf(form, Focused(form, c.control)), c.control);
            ::PostMessageW(form, WM_CLOSE, 0, 0);
            break;
        case AccessKeyCase::Installs:
            EXPECT_TRUE(WaitUntil([&] { return ShowsBusy(form); })) << c.control << " was not pressed";
            break;
        case AccessKeyCase::Updates: {
            HWND prompt = installer_->WaitForWindow(L"#32770");
            ASSERT_NE(prompt, nullptr) << c.control << " was not pressed";
            PressButton(prompt, IDOK);
            EXPECT_TRUE(WaitUntilBack(prompt, form));
            // Grey now: its key does nothing more. Once the link clicked after it has
            // opened its page, the key has been handled too.
            PressKey(form, c.key, VK_MENU);
            Click(FindControl(form, "Label8"));
            EXPECT_EQ(PagesOpened(10000), "https://www.zentrovia.com/\n");
            EXPECT_EQ(installer_->WaitForWindow(L"#32770", 0), nullptr) << "the grey button's key pressed it";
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
    ::testing::Values(AccessKeyCase{"AltTChecksAllUsers", false, 'T', "RadioButton_all", AccessKeyCase::Checks},
                      AccessKeyCase{"AltUChecksTheCurrentUser", false, 'U', "RadioButton_actual", AccessKeyCase::Checks},
                      AccessKeyCase{"AltIInstalls", false, 'I', "BCButton1", AccessKeyCase::Installs},
                      AccessKeyCase{"AltAOnTheInstallPageDoesNothing", false, 'A', nullptr, AccessKeyCase::Nothing},
                      AccessKeyCase{"AltNOnTheInstallPageDoesNothing", false, 'N', nullptr, AccessKeyCase::Nothing},
                      AccessKeyCase{"AltAUpdatesThenDoesNothingWhileGrey", true, 'A', "BCButton2", AccessKeyCase::Updates},
                      AccessKeyCase{"AltNInstallsAnew", true, 'N', "BCButton3", AccessKeyCase::Installs},
                      AccessKeyCase{"AltIOnTheUpdatePageDoesNothing", true, 'I', nullptr, AccessKeyCase::Nothing}),
    [](const ::testing::TestParamInfo<AccessKeyCase>& info) { return std::string(info.param.name); });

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
        EXPECT_EQ(WindowText(FindControl(form, name)).find(L'&'), std::wstring::npos) << name << " is marked before Alt";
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
    ::PostMessageW(form, WM_CLOSE, 0, 0);
    EXPECT_EQ(installer_->WaitForExit(), 0u);
}

// Screen readers say each access key as the control's keyboard shortcut; the names stay
// the texts as shown.
TEST_F(Window, EachAccessKeyIsTheControlsKeyboardShortcut) {
    HWND form = Open(true);
    ASSERT_NE(form, nullptr);
    struct Case {
        const char* control;
        const wchar_t *name, *shortcut;
    };
    for (const Case& c : {Case{"RadioButton_all", L"Todos los usuarios", L"Alt+T"},
                          Case{"RadioButton_actual", L"Usuario actual", L"Alt+U"},
                          Case{"BCButton2", L"Actualizar", L"Alt+A"},
                          Case{"BCButton3", L"Instalaci\u00F3n nueva", L"Alt+N"}}) {
        ComPtr<IAccessible> object;
        Accessible read = ReadAccessible(FindControl(form, c.control), &object);
        ASSERT_TRUE(object) << c.control;
        EXPECT_EQ(read.name, c.name) << c.control;
        VARIANT self{};
        self.vt = VT_I4;
        self.lVal = CHILDID_SELF;
        BSTR shortcut = nullptr;
        EXPECT_EQ(object->get_accKeyboardShortcut(self, &shortcut), S_OK) << c.control;
        EXPECT_EQ(std::wstring(shortcut ? shortcut : L""), c.shortcut) << c.control;
        ::SysFreeString(shortcut);
    }
    ::PostMessageW(form, WM_CLOSE, 0, 0);
    EXPECT_EQ(installer_->WaitForExit(), 0u);
}

// A screen reader walks the page in the order of the screen: the banner and its links,
// the question and its choices, the buttons; Tab keeps its own order. Nothing reports a
// focus it cannot take.
TEST_F(Window, AScreenReaderReadsInTheOrderOfTheScreenAndHearsNoFocusThatCannotBeTaken) {
    HWND form = Open(false);
    ASSERT_NE(form, nullptr);
    ComPtr<IAccessible> page;
    Accessible pageRead = ReadAccessible(FindControl(form, "Page1"), &page);
    ASSERT_TRUE(page);
    EXPECT_FALSE(pageRead.state & STATE_SYSTEM_FOCUSABLE) << "the page";
    LONG count = 0;
    ASSERT_EQ(page->get_accChildCount(&count), S_OK);
    std::vector<VARIANT> children(static_cast<size_t>(count));
    LONG got = 0;
    ASSERT_TRUE(SUCCEEDED(::AccessibleChildren(page.get(), 0, count, children.data(), &got)));
    std::vector<std::string> order;
    for (LONG i = 0; i < got; ++i) {
        VARIANT& child = children[static_cast<size_t>(i)];
        HWND window = nullptr;
        if (child.vt == VT_DISPATCH && child.pdispVal) {
            ComPtr<IAccessible> object;
            if (SUCCEEDED(child.pdispVal->QueryInterface(IID_IAccessible, object.put())) && object)
                ::WindowFromAccessibleObject(object.get(), &window);
        }
        ::VariantClear(&child);
        order.push_back(NameOf(form, window));
    }
    EXPECT_EQ(order, (std::vector<std::string>{"Image1", "Image2", "Label8", "Label7", "Label6", "RadioButton_all",
                                               "RadioButton_actual", "Notebook2", "ProgressBar1"}));
    struct Case {
        const char* control;
        bool focusable;
    };
    for (const Case& c : {Case{"Image1", false}, Case{"Label6", false}, Case{"Notebook2", false},
                          Case{"ProgressBar1", false}, Case{"Notebook1", false}, Case{"Image2", true},
                          Case{"Label8", true}, Case{"RadioButton_all", true}, Case{"BCButton1", true}}) {
        LONG state = ReadAccessible(FindControl(form, c.control)).state;
        EXPECT_EQ((state & STATE_SYSTEM_FOCUSABLE) != 0, c.focusable) << c.control << " " << std::hex << state;
    }
    // Tab as it was: from the choice to the button.
    ::SetForegroundWindow(form);
    ASSERT_EQ(NameOf(form, Focused(form, "RadioButton_all")), "RadioButton_all");
    PressKey(form, VK_TAB);
    EXPECT_EQ(NameOf(form, Focused(form, "BCButton1")), "BCButton1");
    ::PostMessageW(form, WM_CLOSE, 0, 0);
    EXPECT_EQ(installer_->WaitForExit(), 0u);
}

// Windows asks whether the session may end: not while a procedure runs (a fresh install
// ended after the old tree is gone would leave no program files); before and after, yes.
TEST_F(Window, TheEndOfTheSessionWaitsForARunningProcedure) {
    HWND form = Open(true);  // "Instalaci\u00F3n nueva": the old tree's removal gives time to ask
    ASSERT_NE(form, nullptr);
    auto mayEnd = [&] {
        DWORD_PTR answer = 2;
        ::SendMessageTimeoutW(form, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, SMTO_NORMAL, 10000, &answer);
        return answer;
    };
    EXPECT_EQ(mayEnd(), 1u) << "idle";
    ASSERT_TRUE(CheckRadioButton(FindControl(form, "RadioButton_actual")));
    Click(FindControl(form, "BCButton3"));
    ASSERT_TRUE(WaitUntil([&] { return ShowsBusy(form); })) << "the install did not start";
    EXPECT_EQ(mayEnd(), 0u) << "during the install";
    EXPECT_EQ(installer_->WaitForExit(), 0u);
    EXPECT_TRUE(ProgramFilesWritten());
}

// The keyboard comes back where it was: after another program was in front, and after
// the error prompt (the pressed button is grey by then: the scope takes it).
TEST_F(Window, TheFocusComesBackAfterAnotherWindowAndAfterThePrompt) {
    HWND form = Open(true);
    ASSERT_NE(form, nullptr);
    PressKey(form, VK_TAB);
    PressKey(form, VK_TAB);
    PressKey(form, VK_TAB);
    ASSERT_EQ(NameOf(form, Focused(form, "Label8")), "Label8");
    ChildProcess other(g_sample, L"");
    HWND otherWindow = other.WaitForWindow(L"KolvaraSample");
    ASSERT_NE(otherWindow, nullptr);
    ::SetForegroundWindow(otherWindow);
    ASSERT_TRUE(WaitUntil([&] { return ::GetForegroundWindow() == otherWindow; }));
    ::SetForegroundWindow(form);
    EXPECT_EQ(NameOf(form, Focused(form, "Label8")), "Label8") << "after another window";
    other.Kill();

    // "Actualizar" by Enter; without the tools folder the update stops with its prompt.
    PressKey(form, VK_TAB, VK_SHIFT);
    PressKey(form, VK_TAB, VK_SHIFT);
    ASSERT_EQ(NameOf(form, Focused(form, "BCButton2")), "BCButton2");
    PressKey(form, VK_RETURN);
    HWND prompt = installer_->WaitForWindow(L"#32770");
    ASSERT_NE(prompt, nullptr);
    PressButton(prompt, IDOK);
    EXPECT_TRUE(WaitUntilBack(prompt, form));
    EXPECT_EQ(NameOf(form, Focused(form, "RadioButton_all")), "RadioButton_all") << "after the prompt";
    ::PostMessageW(form, WM_CLOSE, 0, 0);
    EXPECT_EQ(installer_->WaitForExit(), 0u);
}

// An accessibility client presses "Actualizar" while another program is in front, so
// the keyboard's place (that button) is remembered as the window was left, and the
// button is grey when the window comes back after the update's prompt: the scope takes
// the keyboard instead of a control that cannot.
TEST_F(Window, TheFocusFallsBackToTheScopeWhenItsControlWentGreyMeanwhile) {
    HWND form = Open(true);  // without the tools folder the update stops with its prompt
    ASSERT_NE(form, nullptr);
    PressKey(form, VK_TAB);
    ASSERT_EQ(NameOf(form, Focused(form, "BCButton2")), "BCButton2");
    ChildProcess other(g_sample, L"");
    HWND otherWindow = other.WaitForWindow(L"KolvaraSample");
    ASSERT_NE(otherWindow, nullptr);
    ::SetForegroundWindow(otherWindow);
    ASSERT_TRUE(WaitUntil([&] { return ::GetForegroundWindow() == otherWindow; }));
    {
        ComPtr<IAccessible> update;
        ReadAccessible(FindControl(form, "BCButton2"), &update);
        ASSERT_TRUE(update);
        VARIANT self{};
        self.vt = VT_I4;
        self.lVal = CHILDID_SELF;
        ASSERT_EQ(update->accDoDefaultAction(self), S_OK);
    }
    HWND prompt = installer_->WaitForWindow(L"#32770");
    ASSERT_NE(prompt, nullptr);
    other.Kill();
    PressButton(prompt, IDOK);
    EXPECT_TRUE(WaitUntilBack(prompt, form));
    ::SetForegroundWindow(form);
    EXPECT_FALSE(::IsWindowEnabled(FindControl(form, "BCButton2")));
    EXPECT_EQ(NameOf(form, Focused(form, "RadioButton_all")), "RadioButton_all");
    ::PostMessageW(form, WM_CLOSE, 0, 0);
    EXPECT_EQ(installer_->WaitForExit(), 0u);
}

// The system's message font at another height for a scope, as a larger text size (or
// XP-style DPI scaling) gives it; the suite's prefix is its own.
class MessageFontHeight {
public:
    explicit MessageFontHeight(LONG height) {
        metrics_.cbSize = sizeof(metrics_);
        ::SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics_), &metrics_, 0);
        NONCLIENTMETRICSW changed = metrics_;
        changed.lfMessageFont.lfHeight = height;
        changed.lfMessageFont.lfWidth = 0;
        ::SystemParametersInfoW(SPI_SETNONCLIENTMETRICS, sizeof(changed), &changed, SPIF_UPDATEINIFILE);
    }
    ~MessageFontHeight() {
        ::SystemParametersInfoW(SPI_SETNONCLIENTMETRICS, sizeof(metrics_), &metrics_, SPIF_UPDATEINIFILE);
    }
    MessageFontHeight(const MessageFontHeight&) = delete;
    MessageFontHeight& operator=(const MessageFontHeight&) = delete;

private:
    NONCLIENTMETRICSW metrics_{};
};

// Whatever the size of the system's text, the scope's question and its choices stay in
// their column left of the button page, one row each, and cover no button.
TEST_F(Window, TheScopeColumnKeepsItsPlaceAtEveryTextSize) {
    for (LONG height : {-11, -14, -17}) {
        RECT label, all, actual, page;
        {
            MessageFontHeight font(height);
            HWND form = Open(true);  // the longer question, "Instalaci\u00F3n Nueva para:"
            ASSERT_NE(form, nullptr);
            label = InForm(form, FindControl(form, "Label6"));
            all = InForm(form, FindControl(form, "RadioButton_all"));
            actual = InForm(form, FindControl(form, "RadioButton_actual"));
            page = InForm(form, FindControl(form, "Notebook2"));
            if (height == -17) Capture(form).Save(L"window-message-font-17");
            ::PostMessageW(form, WM_CLOSE, 0, 0);
            EXPECT_EQ(installer_->WaitForExit(), 0u);
        }
        for (auto [name, rect] : {std::pair{"Label6", label}, {"RadioButton_all", all}, {"RadioButton_actual", actual}}) {
            EXPECT_LE(rect.right, page.left) << name << " at " << height << " reaches under the button page";
            EXPECT_GT(rect.right - rect.left, 40) << name << " at " << height << " has no room for its text";
        }
        EXPECT_LE(label.bottom, all.top) << "at " << height;
        EXPECT_LE(all.bottom, actual.top) << "at " << height;
        ResetMachine();
    }
}

// ---- Looks -----------------------------------------------------------------------

TEST_F(Window, LooksAsDrawnInNormalAndHoverStates) {
    HWND form = Open(false);
    ASSERT_NE(form, nullptr);
    ::SetCursorPos(0, 0);
    Shot shot = Capture(form);
    shot.Save(L"window");

    // The banner at natural size from (-43, -32): page pixel (x, y) is picture pixel (x + 43, y + 32).
    std::ifstream in(g_bannerFile, std::ios::binary);
    std::vector<char> png((std::istreambuf_iterator<char>(in)), {});
    DecodedImage banner = DecodePng({reinterpret_cast<const std::byte*>(png.data()), png.size()});
    ASSERT_EQ(banner.width, 597);
    for (POINT p : {POINT{300, 2}, POINT{480, 100}, POINT{20, 200}, POINT{505, 229}}) {
        std::uint32_t b = banner.pixels[static_cast<size_t>(p.y + 32) * banner.width + p.x + 43];
        COLORREF expected = RGB((b >> 16) & 0xFF, (b >> 8) & 0xFF, b & 0xFF);
        std::string where = "banner at " + std::to_string(p.x) + "," + std::to_string(p.y);
        EXPECT_TRUE(Near(shot.At(p.x, p.y), expected, 3, where.c_str()));
    }
    EXPECT_TRUE(Near(shot.At(450, 300), RGB(255, 255, 255), 0, "the white page"));
    EXPECT_TRUE(Near(shot.At(100, 340), RGB(255, 255, 255), 0, "the white page"));

    RECT button = InForm(form, FindControl(form, "BCButton1"));
    ExpectBands(shot, button, ButtonState::Normal, "BCButton1 normal");

    // The pointer over the button turns on its hover look.
    POINT centre{(button.left + button.right) / 2, button.bottom - 8};
    ::ClientToScreen(form, &centre);
    ::SetCursorPos(centre.x, centre.y);
    Shot hover = CaptureShowing(form, button, ButtonState::Hover);
    hover.Save(L"window-hover");
    ExpectBands(hover, button, ButtonState::Hover, "BCButton1 hover");

    ::SetCursorPos(0, 0);
    ExpectBandsSoon(form, button, ButtonState::Normal, "BCButton1 after the pointer left");
}

// As every Windows button: held down and left, it looks normal until the pointer comes
// back, and a release outside it clicks nothing.
TEST_F(Window, AHeldButtonThatThePointerLeavesLooksNormalAndReleasedOutsideClicksNothing) {
    HWND form = Open(false);
    ASSERT_NE(form, nullptr);
    HWND control = FindControl(form, "BCButton1");
    RECT button = InForm(form, control);
    POINT inside{(button.left + button.right) / 2, button.bottom - 8}, outside{button.left + 20, button.bottom + 60};
    ::ClientToScreen(form, &inside);
    ::ClientToScreen(form, &outside);
    ::SetCursorPos(inside.x, inside.y);
    ExpectBandsSoon(form, button, ButtonState::Hover, "BCButton1 under the pointer");
    ::PostMessageW(control, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(12, 12));
    ExpectBandsSoon(form, button, ButtonState::Clicked, "BCButton1 held");
    ::SetCursorPos(outside.x, outside.y);
    ExpectBandsSoon(form, button, ButtonState::Normal, "BCButton1 held, the pointer outside");
    ::SetCursorPos(inside.x, inside.y);
    ExpectBandsSoon(form, button, ButtonState::Clicked, "BCButton1 held, the pointer back");
    ::SetCursorPos(outside.x, outside.y);
    ExpectBandsSoon(form, button, ButtonState::Normal, "BCButton1 held, the pointer outside again");
    POINT released = outside;
    ::ScreenToClient(control, &released);
    ::PostMessageW(control, WM_LBUTTONUP, 0, MAKELPARAM(released.x, released.y));
    // A click would have started the copy for all users and ended this one.
    EXPECT_EQ(installer_->WaitForExit(1500), static_cast<DWORD>(STILL_ACTIVE)) << "the release outside clicked";
    EXPECT_FALSE(ProgramFilesWritten());
    ::PostMessageW(form, WM_CLOSE, 0, 0);
    EXPECT_EQ(installer_->WaitForExit(), 0u);
}

// The caption stays on the face, inside the border: no caption-dark pixel in the ring
// of the border and its light line, along the straight sides.
::testing::AssertionResult CaptionInsideTheBorder(const Shot& shot, RECT button) {
    const int ring = kButtonBorderWidth + 2, radius = kButtonCornerRadius;
    auto dark = [&](int x, int y) {
        COLORREF c = shot.At(x, y);
        return std::max({GetRValue(c), GetGValue(c), GetBValue(c)}) < 0x80;
    };
    for (int y = button.top + radius; y < button.bottom - radius; ++y)
        for (int x : {button.left, button.right - ring})
            for (int dx = 0; dx < ring; ++dx)
                if (dark(x + dx, y)) return ::testing::AssertionFailure() << "caption at " << x + dx << "," << y;
    for (int x = button.left + radius; x < button.right - radius; ++x)
        for (int y : {button.top, button.bottom - ring})
            for (int dy = 0; dy < ring; ++dy)
                if (dark(x, y + dy)) return ::testing::AssertionFailure() << "caption at " << x << "," << y + dy;
    return ::testing::AssertionSuccess();
}

TEST_F(Window, EveryCaptionStaysInsideItsButtonInEveryLook) {
    for (bool installed : {false, true}) {
        HWND form = Open(installed);
        ASSERT_NE(form, nullptr);
        for (const char* name : installed ? std::vector<const char*>{"BCButton2", "BCButton3"}
                                          : std::vector<const char*>{"BCButton1"}) {
            HWND control = FindControl(form, name);
            RECT button = InForm(form, control);
            POINT over{(button.left + button.right) / 2, button.bottom - 8};
            ::ClientToScreen(form, &over);
            ::SetCursorPos(0, 0);
            EXPECT_TRUE(CaptionInsideTheBorder(CaptureShowing(form, button, ButtonState::Normal), button))
                << name << " normal";
            ::SetCursorPos(over.x, over.y);
            EXPECT_TRUE(CaptionInsideTheBorder(CaptureShowing(form, button, ButtonState::Hover), button))
                << name << " hovered";
            ::PostMessageW(control, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(12, 12));
            EXPECT_TRUE(CaptionInsideTheBorder(CaptureShowing(form, button, ButtonState::Clicked), button))
                << name << " clicked";
            // Released away from it: no click.
            ::SetCursorPos(0, 0);
            CaptureShowing(form, button, ButtonState::Normal);
            ::PostMessageW(control, WM_LBUTTONUP, 0, MAKELPARAM(-500, -500));
        }
        ::PostMessageW(form, WM_CLOSE, 0, 0);
        EXPECT_EQ(installer_->WaitForExit(), 0u);
        ResetMachine();
    }
}

TEST_F(Window, AFailedUpdateLeavesGreyButtonsTheRunningBarAndWorkingLinks) {
    // The tools folder is missing, so the update stops at the tool's program file.
    HWND form = Open(true);
    ASSERT_NE(form, nullptr);
    Shot before = Capture(form);
    ExpectBands(before, InForm(form, FindControl(form, "BCButton2")), ButtonState::Normal, "BCButton2");
    ExpectBands(before, InForm(form, FindControl(form, "BCButton3")), ButtonState::Normal, "BCButton3");

    Click(FindControl(form, "BCButton2"));
    HWND prompt = installer_->WaitForWindow(L"#32770");
    ASSERT_NE(prompt, nullptr) << "no error prompt";
    EXPECT_EQ(PromptText(prompt),
              ErrorPrompt(L"Unable to create file \"C:\\Zentrovia\\Kolvara\\Tools\\hushbox.exe\": Path not found."));
    PressButton(prompt, IDOK);  // back to the window

    for (const char* name : {"BCButton1", "BCButton2", "BCButton3"})
        EXPECT_FALSE(::IsWindowEnabled(FindControl(form, name))) << name;
    HWND bar = FindControl(form, "ProgressBar1");
    EXPECT_TRUE(::IsWindowVisible(bar));
    EXPECT_TRUE(::GetWindowLongW(bar, GWL_STYLE) & PBS_MARQUEE);

    Shot after = Capture(form);
    after.Save(L"window-failed");
    for (const char* name : {"BCButton2", "BCButton3"}) {
        RECT r = InForm(form, FindControl(form, name));
        // The lower band's end colour, #D2E6EF, turned to its grey.
        EXPECT_TRUE(Near(after.At((r.left + r.right) / 2, r.bottom - 6), RGB(0xE0, 0xE0, 0xE0), 6, name));
        int dark = 0;
        for (int y = r.top; y < r.bottom; y += 3)
            for (int x = r.left; x < r.right; x += 7) {
                COLORREF c = after.At(x, y);
                ASSERT_TRUE(GetRValue(c) == GetGValue(c) && GetGValue(c) == GetBValue(c))
                    << name << " is not grey at " << x << "," << y << ": " << Hex(c);
                dark += GetRValue(c) < 0x60;
            }
        EXPECT_GT(dark, 10) << name << ": its caption is not drawn";
    }
    // A disabled button ignores clicks; the links still answer. Once the link's page is
    // open, the click before it has been handled too (the window takes them in order).
    Click(FindControl(form, "BCButton2"));
    Click(FindControl(form, "Label8"));
    EXPECT_EQ(PagesOpened(10000), "https://www.zentrovia.com/\n");
    EXPECT_EQ(installer_->WaitForWindow(L"#32770", 0), nullptr) << "a second update started";

    ::PostMessageW(form, WM_CLOSE, 0, 0);
    EXPECT_EQ(installer_->WaitForExit(), 0u);
}

// ---- Colours ---------------------------------------------------------------------

// The system's colours changed for a scope (in the suite's own prefix), and back.
class SystemColors {
public:
    SystemColors(std::initializer_list<std::pair<int, COLORREF>> colors) {
        for (auto [element, color] : colors) {
            elements_.push_back(element);
            old_.push_back(::GetSysColor(element));
            new_.push_back(color);
        }
        ::SetSysColors(static_cast<int>(elements_.size()), elements_.data(), new_.data());
    }
    ~SystemColors() { ::SetSysColors(static_cast<int>(elements_.size()), elements_.data(), old_.data()); }
    SystemColors(const SystemColors&) = delete;
    SystemColors& operator=(const SystemColors&) = delete;

private:
    std::vector<int> elements_;
    std::vector<COLORREF> old_, new_;
};

bool AnyPixel(const Shot& shot, RECT area, COLORREF color) {
    for (int y = area.top; y < area.bottom; ++y)
        for (int x = area.left; x < area.right; ++x)
            if (shot.At(x, y) == color) return true;
    return false;
}

// High contrast as the test decides it.
class DecidedContrast final : public MainWindow::Actions {
public:
    explicit DecidedContrast(bool on) : on_(on) {}
    bool HighContrast() override { return on_; }

private:
    bool on_;
};

// Wine never reports high contrast, so the window is made here, in this process, with
// the decision given: on, everything is in the user's colours (a black scheme here);
// off, in the window's own.
TEST(HighContrast, TheWindowPaintsInTheUsersColoursOnlyWhenItIsOn) {
    const COLORREF black = RGB(0, 0, 0), white = RGB(255, 255, 255), yellow = RGB(255, 255, 0),
                   green = RGB(0, 255, 0), cyan = RGB(0, 255, 255);
    SystemColors scheme{{COLOR_WINDOW, black},     {COLOR_WINDOWTEXT, white}, {COLOR_HOTLIGHT, yellow},
                        {COLOR_BTNFACE, black},    {COLOR_BTNTEXT, white},    {COLOR_GRAYTEXT, green},
                        {COLOR_HIGHLIGHT, cyan}};
    for (bool on : {false, true}) {
        Application app;
        MainWindow form(app, Form1Description());
        DecidedContrast contrast(on);
        form.actions = &contrast;
        form.SetScopeLabel("Instalar para:");
        form.ShowButtonPage(ButtonPage::Install);
        form.ShowAsMainWindow();
        HWND window = form.handle();
        RECT button = InForm(window, form.Control("BCButton1"));
        RECT label = InForm(window, form.Control("Label6"));
        RECT link = InForm(window, form.Control("Label8"));
        Shot shot = Capture(window);
        const char* mode = on ? "high contrast" : "own colours";
        EXPECT_TRUE(Near(shot.At(450, 300), on ? black : white, 0, "the page")) << mode;
        EXPECT_TRUE(AnyPixel(shot, label, on ? white : black)) << mode << ": the question's text";
        EXPECT_TRUE(AnyPixel(shot, link, on ? yellow : RGB(0, 0, 255))) << mode << ": the link";
        if (on) {
            EXPECT_TRUE(Near(shot.At((button.left + button.right) / 2, button.top + 6), black, 0, "the button's face"));
            EXPECT_TRUE(Near(shot.At((button.left + button.right) / 2, button.top + 1), white, 0, "the button's border"));
            EXPECT_TRUE(AnyPixel(shot, button, white)) << "the caption";
        } else {
            ExpectBands(shot, button, ButtonState::Normal, "BCButton1 in its own colours");
        }
        // A disabled button: with high contrast its caption in the grey text colour, not turned to grey.
        form.DisableButtons();
        shot = Capture(window);
        EXPECT_EQ(AnyPixel(shot, button, green), on) << mode << ": a disabled caption";
    }
}

// The contrast of two colours as the accessibility guidelines measure it, 1 to 21.
double Contrast(COLORREF a, COLORREF b) {
    auto luminance = [](COLORREF c) {
        auto channel = [](int v) {
            double s = v / 255.0;
            return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(GetRValue(c)) + 0.7152 * channel(GetGValue(c)) + 0.0722 * channel(GetBValue(c));
    };
    double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// With high contrast on, the links take the user's hot-light colour; what lies behind
// them is the user's window colour, never the light brand picture. Measured in a black
// and in a white scheme, on the pixels right around each link.
TEST(HighContrast, TheLinksStandOnTheUsersWindowColourInEveryScheme) {
    struct Scheme {
        const char* name;
        COLORREF window, text, hotLight;
    };
    for (const Scheme& scheme : {Scheme{"black", RGB(0, 0, 0), RGB(255, 255, 255), RGB(255, 255, 0)},
                                 Scheme{"white", RGB(255, 255, 255), RGB(0, 0, 0), RGB(0, 0, 0x9F)}}) {
        SystemColors colors{{COLOR_WINDOW, scheme.window}, {COLOR_WINDOWTEXT, scheme.text},
                            {COLOR_HOTLIGHT, scheme.hotLight}, {COLOR_BTNFACE, scheme.window},
                            {COLOR_BTNTEXT, scheme.text}};
        Application app;
        MainWindow form(app, Form1Description());
        DecidedContrast contrast(true);
        form.actions = &contrast;
        form.SetScopeLabel("Instalar para:");
        form.ShowButtonPage(ButtonPage::Install);
        form.ShowAsMainWindow();
        Shot shot = Capture(form.handle());
        shot.Save(std::wstring(L"hc-") + (scheme.name[0] == 'b' ? L"black" : L"white"));
        for (auto [name, control] : {std::pair{"Label8", form.Control("Label8")}, {"Label7", form.Control("Label7")}}) {
            RECT link = InForm(form.handle(), control);
            EXPECT_TRUE(AnyPixel(shot, link, scheme.hotLight)) << scheme.name << ": " << name << " is not drawn";
            double least = 21;
            for (int x = link.left - 1; x <= link.right; ++x)
                for (int y : {static_cast<int>(link.top) - 1, static_cast<int>(link.bottom)})
                    least = std::min(least, Contrast(scheme.hotLight, shot.At(x, y)));
            for (int y = link.top; y < link.bottom; ++y)
                for (int x : {static_cast<int>(link.left) - 1, static_cast<int>(link.right)})
                    least = std::min(least, Contrast(scheme.hotLight, shot.At(x, y)));
            EXPECT_GE(least, 4.5) << scheme.name << ": " << name << " against what lies behind it";
        }
    }
}

// A change of the system's colours while the window is open reaches the buttons'
// faces, which are rendered once: the border takes the new menu-highlight colour.
// (Under Wine another process's change of colours does not reach the installer's, so
// the window is made here, where the change and the window meet.)
TEST(HighContrast, AChangeOfTheSystemsColoursReachesTheRenderedButtons) {
    Application app;
    MainWindow form(app, Form1Description());
    form.ShowButtonPage(ButtonPage::Install);
    form.ShowAsMainWindow();
    HWND window = form.handle();
    RECT button = InForm(window, form.Control("BCButton1"));
    ExpectBands(Capture(window), button, ButtonState::Normal, "BCButton1 before");
    {
        SystemColors red{{COLOR_MENUHILIGHT, RGB(0xC0, 0x10, 0x10)}};
        ExpectBands(Capture(window), button, ButtonState::Normal, "BCButton1 with a red menu highlight");
    }
    ExpectBands(Capture(window), button, ButtonState::Normal, "BCButton1 after");
}

// ---- Fonts on every version -----------------------------------------------------------

// The window's texts use the message font (plain, underlined, bold), and the frame's
// caption buttons the symbol font: each must resolve to the face asked for, not to a
// wider substitute.
TEST(Fonts, EveryFaceTheWindowAsksForIsThere) {
    LOGFONTW message = MessageFont(RunningWindowsVersion());
    LOGFONTW bold = message, symbols{};
    bold.lfWeight = FW_BOLD;
    lstrcpyW(symbols.lfFaceName, L"Marlett");
    symbols.lfCharSet = SYMBOL_CHARSET;
    HDC screen = ::GetDC(nullptr);
    for (const LOGFONTW& wanted : {message, bold, symbols}) {
        UniqueFont font(::CreateFontIndirectW(&wanted));
        HGDIOBJ old = ::SelectObject(screen, font.get());
        wchar_t face[LF_FACESIZE] = {};
        ::GetTextFaceW(screen, LF_FACESIZE, face);
        ::SelectObject(screen, old);
        EXPECT_EQ(std::wstring(face), std::wstring(wanted.lfFaceName)) << "a substitute is drawn instead";
    }
    ::ReleaseDC(nullptr, screen);
}

// Wine takes either record on every version, so the choice is shown on its own.
TEST(Fonts, EachVersionIsAskedWithTheRecordItAccepts) {
    struct Case {
        WindowsVersion version;
        UINT size;
    };
    const UINT xp = offsetof(NONCLIENTMETRICSW, iPaddedBorderWidth), later = sizeof(NONCLIENTMETRICSW);
    const Case cases[] = {{{5, 0}, xp}, {{5, 1}, xp}, {{5, 2}, xp}, {{6, 0}, later}, {{6, 1}, later}, {{10, 0}, later}};
    for (const Case& c : cases)
        EXPECT_EQ(NonClientMetricsSize(c.version), c.size) << c.version.major << "." << c.version.minor;
    EXPECT_EQ(later - xp, sizeof(int)) << "the later record adds the padded border's width";
}

TEST(Fonts, TheMessageFontIsARealFaceOnEveryDeclaredVersion) {
    const WindowsVersion versions[] = {{5, 1}, {6, 0}, {6, 1}, {10, 0}};
    for (WindowsVersion version : versions) {
        LOGFONTW font = MessageFont(version);
        EXPECT_NE(std::wstring(font.lfFaceName), L"") << version.major << "." << version.minor;
        EXPECT_NE(font.lfHeight, 0) << version.major << "." << version.minor;
    }
}

// ---- Paths through the window --------------------------------------------------------

struct PathCase {
    const char* name;
    bool productInstalled;
    const char* radio;   // clicked first, or nullptr
    const char* button;
    bool autostartForUser;
    bool productRunning;  // the update's stop phase then keeps it busy for 2 s
};

class WindowPath : public Window, public ::testing::WithParamInterface<PathCase> {};

TEST_P(WindowPath, RunsTheProcedureInThisProcessAndCloses) {
    const PathCase& c = GetParam();
    HWND form = Open(c.productInstalled);
    ASSERT_NE(form, nullptr);
    if (c.productInstalled) ::CreateDirectoryW(L"C:\\Zentrovia\\Kolvara\\Tools", nullptr);
    PROCESS_INFORMATION product{};
    if (c.productRunning) {
        ASSERT_TRUE(::CopyFileW(g_sample.c_str(), L"C:\\Zentrovia\\Kolvara\\kolvara.exe", FALSE));
        STARTUPINFOW startup{sizeof(startup)};
        wchar_t commandLine[] = L"kolvara.exe";
        ASSERT_TRUE(::CreateProcessW(L"C:\\Zentrovia\\Kolvara\\kolvara.exe", commandLine, nullptr, nullptr, FALSE,
                                     0, nullptr, nullptr, &startup, &product));
        ::WaitForInputIdle(product.hProcess, 10000);
    }
    if (c.radio) {
        ASSERT_TRUE(CheckRadioButton(FindControl(form, c.radio)));
    }
    Click(FindControl(form, c.button));

    // While it works: grey buttons and the running bar, then the bar goes away.
    HWND bar = FindControl(form, "ProgressBar1");
    bool sawBusy = WaitUntil([&] {
        return ::IsWindowVisible(bar) && (::GetWindowLongW(bar, GWL_STYLE) & PBS_MARQUEE) &&
               !::IsWindowEnabled(FindControl(form, c.button));
    }, 3000);
    EXPECT_TRUE(sawBusy) << "the running progress bar never showed";
    // The waits keep serving the window: the bar moves while the procedure works.
    RECT barArea = InForm(form, bar);
    Shot first = CaptureNow(form);
    bool moved = WaitUntil([&] { return !SameArea(first, CaptureNow(form), barArea) || !::IsWindowVisible(bar); }, 3000);
    ASSERT_TRUE(::IsWindowVisible(bar)) << "the procedure ended before the bar could be watched";
    EXPECT_TRUE(moved) << "the running progress bar does not move";
    EXPECT_EQ(installer_->WaitForExit(), 0u);
    if (c.productRunning) {
        EXPECT_EQ(::WaitForSingleObject(product.hProcess, 0), WAIT_OBJECT_0) << "the running product was stopped";
        ::CloseHandle(product.hProcess);
        ::CloseHandle(product.hThread);
    }
    EXPECT_TRUE(ProgramFilesWritten());
    EXPECT_EQ(PagesOpened(10000), "https://www.zentrovia.com/\n");
    bool userValue = RunValue(HKEY_CURRENT_USER) != L"(no value)" && RunValue(HKEY_CURRENT_USER) != L"(no key)";
    EXPECT_EQ(userValue, c.autostartForUser);
}

INSTANTIATE_TEST_SUITE_P(
    Window, WindowPath,
    ::testing::Values(PathCase{"InstallForTheCurrentUser", false, "RadioButton_actual", "BCButton1", true, false},
                      PathCase{"NewInstallForTheCurrentUser", true, "RadioButton_actual", "BCButton3", true, false},
                      PathCase{"UpdateWhateverTheScope", true, nullptr, "BCButton2", false, true}),
    [](const ::testing::TestParamInfo<PathCase>& info) { return std::string(info.param.name); });

TEST_F(Window, TheWindowStillAnswersWhileTheInstallWaits) {
    HWND form = Open(false);
    ASSERT_NE(form, nullptr);
    ASSERT_TRUE(CheckRadioButton(FindControl(form, "RadioButton_actual")));
    Click(FindControl(form, "BCButton1"));
    HWND bar = FindControl(form, "ProgressBar1");
    ASSERT_TRUE(WaitUntil([&] { return ::IsWindowVisible(bar); }, 3000)) << "the install did not start";
    // During the install's waits: the scope changes, and the close box is pressed.
    ::PostMessageW(FindControl(form, "RadioButton_all"), BM_CLICK, 0, 0);
    ::PostMessageW(form, WM_CLOSE, 0, 0);
    EXPECT_EQ(installer_->WaitForExit(), 0u);
    EXPECT_TRUE(ProgramFilesWritten()) << "closing the window does not stop the install";
    EXPECT_EQ(PagesOpened(10000), "https://www.zentrovia.com/\n");
    HKEY run = nullptr;
    ASSERT_EQ(::RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run", 0, KEY_READ,
                              &run), ERROR_SUCCESS);
    EXPECT_EQ(::RegQueryValueExW(run, L"kolvara", nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS)
        << "the autostart follows the scope chosen during the install";
    ::RegCloseKey(run);
}

const wchar_t kElevationRefused[] =
    L"La instalaci\u00F3n para todos los usuarios necesita derechos de administrador. No se ha instalado nada.";

// Under Wine the copy started for all users runs with the caller's token: elevated in a
// default prefix, where it installs. The page and the product must not run with the
// copy's rights: they come from this process once the copy has ended. Also when the
// installer was saved under the product's own name: the copy's stop phase must not end
// the process that waits for it.
struct HandOverCase {
    const char* name;
    const wchar_t* fileName;  // of the installer's program file; empty: as built
};

class AllUsersHandOver : public Window, public ::testing::WithParamInterface<HandOverCase> {};

TEST_P(AllUsersHandOver, InstallWaitsBusyForTheCopyThenOpensThePageAndStartsTheProductItself) {
    std::wstring program = g_installer, image = L"KolvaraSetup.exe";
    if (*GetParam().fileName) {
        image = GetParam().fileName;
        program = Utf8ToWide(FreshFolder("descargas")) + L"\\" + image;
        ASSERT_TRUE(::CopyFileW(g_installer.c_str(), program.c_str(), FALSE));
    }
    // "Instalaci\u00F3n nueva": the old tree's removal gives time to watch.
    HWND form = Open(true, ChildProcess::Rights::AsCaller, program);
    ASSERT_NE(form, nullptr);
    Click(FindControl(form, "BCButton3"));  // "Todos los usuarios" is checked from the start
    DWORD copyId = WaitForChildNamed(installer_->id(), image);
    ASSERT_NE(copyId, 0u) << "no copy was started";
    UniqueHandle copy(::OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, copyId));
    EXPECT_TRUE(WaitUntil([&] { return ShowsBusy(form); })) << "the window does not stay busy while the copy works";
    // Closed meanwhile, the window goes; the process still waits for the copy.
    ::PostMessageW(form, WM_CLOSE, 0, 0);
    EXPECT_TRUE(WaitUntil([&] { return !::IsWindowVisible(form); }));
    ASSERT_EQ(::WaitForSingleObject(copy.get(), 0), static_cast<DWORD>(WAIT_TIMEOUT))
        << "the copy ended before the window could be watched";
    EXPECT_EQ(installer_->WaitForExit(0), STILL_ACTIVE) << "the first process did not wait for the copy";
    EXPECT_EQ(PagesOpened(0), "") << "a page opened while the copy worked";

    ASSERT_EQ(::WaitForSingleObject(copy.get(), 30000), static_cast<DWORD>(WAIT_OBJECT_0));
    DWORD copyCode = STILL_ACTIVE;
    ::GetExitCodeProcess(copy.get(), &copyCode);
    EXPECT_EQ(copyCode, 0u);
    EXPECT_EQ(installer_->WaitForExit(), 0u);
    EXPECT_TRUE(ProgramFilesWritten());
    EXPECT_EQ(RunValue(HKEY_LOCAL_MACHINE), L"\"C:\\Zentrovia\\Kolvara\\kolvara.exe\"");
    EXPECT_EQ(PagesOpened(10000), "https://www.zentrovia.com/\n");
    // A second page would be on its way while a browser launcher runs, and written just after.
    WaitForBrowsers();
    EXPECT_EQ(PagesOpened(0), "https://www.zentrovia.com/\n") << "the page opened once only";
    std::vector<DWORD> products;
    WaitUntil([&] { return !(products = ProcessesNamed(L"kolvara.exe")).empty(); });
    ASSERT_EQ(products.size(), 1u) << "the product must be started once";
    EXPECT_EQ(ParentProcess(products[0]), installer_->id()) << "the product was not started by the first process";
}

INSTANTIATE_TEST_SUITE_P(
    Window, AllUsersHandOver,
    ::testing::Values(HandOverCase{"AsBuilt", L""}, HandOverCase{"SavedAsTheProduct", L"kolvara.exe"}),
    [](const ::testing::TestParamInfo<HandOverCase>& info) { return std::string(info.param.name); });

// A copy that refuses (under Wine the copy of a limited process is limited too) says so
// itself; one that cannot be started at all (here: its file has moved) is said by the
// window. Either way the window comes back as it was, and "Usuario actual" still installs.
struct RefusalCase {
    const char* name;
    ChildProcess::Rights rights;
    bool moveTheInstaller;
};

class AllUsersRefused : public Window, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(AllUsersRefused, TheWindowComesBackAsItWasAndTheCurrentUserCanStillInstall) {
    const RefusalCase& c = GetParam();
    std::wstring program = Utf8ToWide(FreshFolder("refused")) + L"\\KolvaraSetup.exe";
    ASSERT_TRUE(::CopyFileW(g_installer.c_str(), program.c_str(), FALSE));
    HWND form = Open(false, c.rights, program);
    ASSERT_NE(form, nullptr);
    if (c.moveTheInstaller) {
        ASSERT_TRUE(::MoveFileW(program.c_str(), (program + L".movido").c_str()));
    }
    // "Instalar" by the keyboard, which must come back to it.
    ::SetForegroundWindow(form);
    ASSERT_EQ(NameOf(form, Focused(form, "RadioButton_all")), "RadioButton_all");
    PressKey(form, VK_TAB);
    ASSERT_EQ(NameOf(form, Focused(form, "BCButton1")), "BCButton1");
    PressKey(form, VK_SPACE);

    HWND refusal = FindDialogHolding(L"necesita derechos de administrador", 20000);
    ASSERT_NE(refusal, nullptr) << "nothing said that nothing was installed";
    // A copy whose file is gone could not start for a reason the system names.
    EXPECT_EQ(PromptText(refusal), std::wstring(kElevationRefused) + (c.moveTheInstaller ? L"\r\nFile not found." : L""));
    DWORD shownBy = 0;
    ::GetWindowThreadProcessId(refusal, &shownBy);
    EXPECT_EQ(shownBy == installer_->id(), c.moveTheInstaller) << "the message comes from the wrong process";
    if (!c.moveTheInstaller) {
        EXPECT_TRUE(ShowsBusy(form)) << "the window is not busy while the copy works";
    }
    // The window is left for another program before the answer, as it is for the consent
    // prompt: the buttons come back while it is not in front.
    ChildProcess other(g_sample, L"");
    HWND otherWindow = other.WaitForWindow(L"KolvaraSample");
    ASSERT_NE(otherWindow, nullptr);
    ::SetForegroundWindow(otherWindow);
    ASSERT_TRUE(WaitUntil([&] { return ::GetForegroundWindow() == otherWindow; }));
    PressButton(refusal, IDOK);
    EXPECT_TRUE(WaitUntil([&] { return !::IsWindow(refusal) && ShowsIdle(form); })) << "the window did not come back";
    other.Kill();
    ::SetForegroundWindow(form);
    EXPECT_EQ(NameOf(form, Focused(form, "BCButton1")), "BCButton1") << "the keyboard is not back on the button";
    // A message of its own would already be up once the window has handled this.
    EXPECT_TRUE(WaitUntilAnswering(form));
    EXPECT_EQ(FindDialogHolding(L"derechos de administrador", 0), nullptr) << "a second message";
    EXPECT_EQ(installer_->WaitForExit(0), STILL_ACTIVE);
    EXPECT_FALSE(Exists("C:\\Zentrovia"));

    ASSERT_TRUE(CheckRadioButton(FindControl(form, "RadioButton_actual")));
    Click(FindControl(form, "BCButton1"));
    EXPECT_EQ(installer_->WaitForExit(), 0u);
    EXPECT_TRUE(ProgramFilesWritten());
    EXPECT_EQ(RunValue(HKEY_CURRENT_USER), L"\"C:\\Zentrovia\\Kolvara\\kolvara.exe\"");
    EXPECT_EQ(RunValue(HKEY_LOCAL_MACHINE), L"(no value)");
}

INSTANTIATE_TEST_SUITE_P(
    Window, AllUsersRefused,
    ::testing::Values(RefusalCase{"TheCopyIsNotElevated", ChildProcess::Rights::Limited, false},
                      RefusalCase{"TheCopyCannotStart", ChildProcess::Rights::AsCaller, true}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kolvara::testing

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (argc < 6) {
        std::fprintf(stderr, "usage: window_tests <KolvaraSetup.exe> <banner.png> <artifact folder> <browser log> "
                             "<stand-in program>\n");
        return 2;
    }
    using namespace kolvara::testing;
    g_installer = WindowsPath(argv[1]);
    g_bannerFile = std::string("Z:") + argv[2];
    for (char& c : g_bannerFile)
        if (c == '/') c = '\\';
    g_artifacts = WindowsPath(argv[3]);
    ::CreateDirectoryW(g_artifacts.c_str(), nullptr);
    g_pagesLog = WindowsPath(argv[4]);
    g_sample = WindowsPath(argv[5]);
    kolvara::ComApartment com(::CoInitialize(nullptr));  // for the accessibility clients
    return RUN_ALL_TESTS();
}
