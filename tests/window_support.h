#pragma once
// What the window's tests share: the installer and its files, pictures of the screen,
// the machine's state, the window fixture, and reading the window as the keyboard and
// accessibility clients see it.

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

using namespace kolvara::system;
using namespace kolvara::ui;

inline std::wstring g_installer;
inline std::string g_bannerFile;  // the committed banner picture, from the Linux side
inline std::wstring g_artifacts;  // where screenshots are kept
inline std::wstring g_pagesLog;
inline std::wstring g_sample;  // a stand-in program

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
inline Shot CaptureNow(HWND form) {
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

inline BOOL CALLBACK StillToPaint(HWND window, LPARAM found) {
    if (::GetUpdateRect(window, nullptr, FALSE)) *reinterpret_cast<bool*>(found) = true;
    return TRUE;
}

inline bool SamePixels(const Shot& a, const Shot& b) {
    return a.width == b.width && a.height == b.height && a.pixels == b.pixels;
}

// The same once the window has painted everything: no part of it is left to paint, and
// what the display shows has stopped changing (a running progress bar never stops: then
// after a second).
inline Shot Capture(HWND form) {
    WaitUntilAnswering(form);  // what it was sent before (a focus change, say) is handled
    // Without a window manager nothing repaints what a closed dialog uncovered.
    ::RedrawWindow(form, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    WaitUntil(
        [&] {
            bool found = ::GetUpdateRect(form, nullptr, FALSE);
            ::EnumChildWindows(form, StillToPaint, reinterpret_cast<LPARAM>(&found));
            return !found;
        },
        3000);
    Shot shot = CaptureNow(form);
    WaitUntil(
        [&] {
            ::Sleep(40);
            Shot again = CaptureNow(form);
            bool still = SamePixels(shot, again);
            shot = std::move(again);
            return still;
        },
        1000);
    return shot;
}

inline bool SameArea(const Shot& a, const Shot& b, RECT area) {
    for (int y = area.top; y < area.bottom; ++y)
        for (int x = area.left; x < area.right; ++x)
            if (a.At(x, y) != b.At(x, y)) return false;
    return true;
}

inline std::string Hex(COLORREF c) {
    char text[8];
    std::snprintf(text, sizeof(text), "#%02X%02X%02X", GetRValue(c), GetGValue(c), GetBValue(c));
    return text;
}

inline ::testing::AssertionResult Near(COLORREF found, COLORREF expected, int tolerance, const char* where) {
    int dr = std::abs(GetRValue(found) - GetRValue(expected));
    int dg = std::abs(GetGValue(found) - GetGValue(expected));
    int db = std::abs(GetBValue(found) - GetBValue(expected));
    if (dr <= tolerance && dg <= tolerance && db <= tolerance) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << where << ": found " << Hex(found) << ", expected " << Hex(expected)
                                         << " (tolerance " << tolerance << ")";
}

inline COLORREF Lerp(COLORREF from, COLORREF to, double t) {
    auto mix = [t](int a, int b) { return static_cast<int>(std::lround(a + (b - a) * t)); };
    return RGB(mix(GetRValue(from), GetRValue(to)), mix(GetGValue(from), GetGValue(to)),
               mix(GetBValue(from), GetBValue(to)));
}

// Where a control lies in the window's client area.
inline RECT InForm(HWND form, HWND control) {
    RECT rect;
    ::GetWindowRect(control, &rect);
    ::MapWindowPoints(nullptr, form, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

// The bands of a button as its looks table gives them, probed inside the border and
// the light line and away from the caption: near the top and bottom edges in the
// middle, and at the rounded ends around the boundary between the bands.
inline ::testing::AssertionResult HasBands(const Shot& shot, RECT button, ButtonState state, const char* name) {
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

inline void ExpectBands(const Shot& shot, RECT button, ButtonState state, const char* name) {
    EXPECT_TRUE(HasBands(shot, button, state, name));
}

// The window once the button shows that look: the pointer reaches a window as input,
// after everything posted or sent to it, so nothing but the look tells that it has.
// At most a few seconds; the caller then checks the look.
inline Shot CaptureShowing(HWND form, RECT button, ButtonState state) {
    Shot shot;
    WaitUntil([&] { return static_cast<bool>(HasBands(shot = Capture(form), button, state, "")); }, 3000);
    return shot;
}

inline void ExpectBandsSoon(HWND form, RECT button, ButtonState state, const char* name) {
    ExpectBands(CaptureShowing(form, button, state), button, state, name);
}

// ---- Machine state -----------------------------------------------------------------

inline void ResetMachine() {
    ResetInstallation();
    ::DeleteFileW(g_pagesLog.c_str());
}

inline bool ProgramFilesWritten() {
    for (const PayloadEntry& row : InstallLayout::Payloads)
        if (!Exists(std::string(row.targetFile))) return false;
    return true;
}

inline std::string PagesOpened(DWORD waitMs) {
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

    // The close box, and the process that ends by itself with 0, as when a person
    // closes the window.
    void CloseAndExpectZero(HWND form) {
        ::PostMessageW(form, WM_CLOSE, 0, 0);
        EXPECT_EQ(installer_->WaitForExit(), 0u);
    }

    std::unique_ptr<ChildProcess> installer_;
};

// Another program brought to the front, as a person switches to it; ended with its owner.
class ProgramInFront {
public:
    ProgramInFront() : program_(g_sample, L"") {
        HWND window = program_.WaitForWindow(L"KolvaraSample");
        if (window) ::SetForegroundWindow(window);
        in_front_ = window && WaitUntil([&] { return ::GetForegroundWindow() == window; });
    }
    // Whether it came to the front.
    explicit operator bool() const { return in_front_; }

private:
    ChildProcess program_;
    bool in_front_ = false;
};

// ---- Keyboard -----------------------------------------------------------------------

inline HWND Focused(HWND form, const char* name) {
    HWND control = FindControl(form, name);
    return WaitForFocus(form, control) ? control : KeyboardFocus(form);
}

// The description's name of a window of the form, for readable failures.
inline std::string NameOf(HWND form, HWND window) {
    for (const ControlDescription& control : kForm1Controls)
        if (std::string name(control.name); FindControl(form, name.c_str()) == window) return name;
    return window ? "another window" : "no window";
}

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

inline bool ShowsBusy(HWND form) {
    HWND bar = FindControl(form, "ProgressBar1");
    return ::IsWindowVisible(form) && ::IsWindowVisible(bar) && (::GetWindowLongW(bar, GWL_STYLE) & PBS_MARQUEE) &&
           !::IsWindowEnabled(FindControl(form, "BCButton1")) && !::IsWindowEnabled(FindControl(form, "BCButton2")) &&
           !::IsWindowEnabled(FindControl(form, "BCButton3"));
}

inline bool ShowsIdle(HWND form) {
    return ::IsWindowVisible(form) && !::IsWindowVisible(FindControl(form, "ProgressBar1")) &&
           ::IsWindowEnabled(FindControl(form, "BCButton1")) && ::IsWindowEnabled(FindControl(form, "BCButton2")) &&
           ::IsWindowEnabled(FindControl(form, "BCButton3"));
}

// ---- Accessibility ---------------------------------------------------------------------

struct Accessible {
    LONG role = 0, state = 0;
    std::wstring name, value;
};

// The child id that names an accessible object itself.
inline VARIANT Self() {
    VARIANT self{};
    self.vt = VT_I4;
    self.lVal = CHILDID_SELF;
    return self;
}

inline Accessible ReadAccessible(HWND control, ComPtr<IAccessible>* keep = nullptr) {
    ComPtr<IAccessible> object;
    Accessible read;
    if (FAILED(::AccessibleObjectFromWindow(control, OBJID_CLIENT, IID_IAccessible, object.put())) || !object)
        return read;
    VARIANT self = Self();
    VARIANT v{};
    if (SUCCEEDED(object->get_accRole(self, &v)) && v.vt == VT_I4) read.role = v.lVal;
    v = VARIANT{};
    if (SUCCEEDED(object->get_accState(self, &v)) && v.vt == VT_I4) read.state = v.lVal;
    for (auto [text, get] :
         {std::pair{&read.name, &IAccessible::get_accName}, {&read.value, &IAccessible::get_accValue}}) {
        BSTR b = nullptr;
        if ((object.get()->*get)(self, &b) == S_OK && b) *text = b;
        ::SysFreeString(b);
    }
    if (keep) *keep = std::move(object);
    return read;
}

}  // namespace kolvara::testing
