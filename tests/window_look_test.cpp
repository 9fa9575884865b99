// The window's looks: where its controls lie, how it is drawn in every state, high
// contrast, the fonts on every version and a larger text size.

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
        // The banner is placed at (-43, -32), 581 x 264: its window is the part the page shows.
        {"Image1", "Page1", {0, 0, 510, 232}},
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
        // A link's window takes 2 px beside its text and 1 above and below, where its focus
        // rectangle goes: its text stays at (56, 31) and (56, 14).
        {"Label7", "Page1", {54, 30, 0, 0}},
        {"ProgressBar1", "Page1", {187, 208, 323, 224}},
        {"Label8", "Page1", {54, 13, 0, 0}},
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

// How far a pixel centre lies from the line of a rounded rectangle, in pixels.
double DistanceToRoundedLine(double x, double y, RECT r, double radius) {
    double halfW = (r.right - r.left) / 2.0, halfH = (r.bottom - r.top) / 2.0;
    double qx = std::abs(x - (r.left + halfW)) - (halfW - radius),
           qy = std::abs(y - (r.top + halfH)) - (halfH - radius);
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
    CloseAndExpectZero(form);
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
            CloseAndExpectZero(form);
        }
        for (auto [name, rect] :
             {std::pair{"Label6", label}, {"RadioButton_all", all}, {"RadioButton_actual", actual}}) {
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
    CloseAndExpectZero(form);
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
        for (const char* name :
             installed ? std::vector<const char*>{"BCButton2", "BCButton3"} : std::vector<const char*>{"BCButton1"}) {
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
        CloseAndExpectZero(form);
        ResetMachine();
    }
}

TEST_F(Window, AWaitingUpdateShowsGreyButtonsTheRunningBarAndWorkingLinks) {
    // Another installation holds the lock, so the update waits for its turn.
    std::optional<LockHolder> other(std::in_place, std::string(InstallLayout::InstallLockName));
    HWND form = Open(true);  // the tools folder is missing: the update then stops there
    ASSERT_NE(form, nullptr);
    Shot before = Capture(form);
    ExpectBands(before, InForm(form, FindControl(form, "BCButton2")), ButtonState::Normal, "BCButton2");
    ExpectBands(before, InForm(form, FindControl(form, "BCButton3")), ButtonState::Normal, "BCButton3");

    Click(FindControl(form, "BCButton2"));
    ASSERT_TRUE(WaitUntil([&] { return ShowsBusy(form); })) << "the update did not start";
    Shot after = Capture(form);
    after.Save(L"window-waiting");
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

    // Its turn comes and the update stops at the tool's program file: one prompt, so
    // the grey button's click started nothing.
    other.reset();
    HWND prompt = installer_->WaitForWindow(L"#32770");
    ASSERT_NE(prompt, nullptr) << "no error prompt";
    EXPECT_EQ(PromptText(prompt),
              ErrorPrompt(
                  L"Unable to create file \"C:\\Zentrovia\\Kolvara\\Tools\\hushbox.exe\": Path not found (error 3)."));
    PressButton(prompt, IDOK);
    EXPECT_TRUE(WaitUntilBack(prompt, form));
    EXPECT_EQ(installer_->WaitForWindow(L"#32770", 0), nullptr) << "a second update started";
    CloseAndExpectZero(form);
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
    const COLORREF black = RGB(0, 0, 0), white = RGB(255, 255, 255), yellow = RGB(255, 255, 0), green = RGB(0, 255, 0),
                   cyan = RGB(0, 255, 255);
    SystemColors scheme{{COLOR_WINDOW, black},  {COLOR_WINDOWTEXT, white}, {COLOR_HOTLIGHT, yellow},
                        {COLOR_BTNFACE, black}, {COLOR_BTNTEXT, white},    {COLOR_GRAYTEXT, green},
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
            EXPECT_TRUE(
                Near(shot.At((button.left + button.right) / 2, button.top + 1), white, 0, "the button's border"));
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
        SystemColors colors{{COLOR_WINDOW, scheme.window},
                            {COLOR_WINDOWTEXT, scheme.text},
                            {COLOR_HOTLIGHT, scheme.hotLight},
                            {COLOR_BTNFACE, scheme.window},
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

}  // namespace
}  // namespace kolvara::testing
