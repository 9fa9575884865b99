#include "main_window.h"

#include <commctrl.h>

#include <algorithm>
#include <cstddef>

#include "application.h"
#include "system/install_error.h"
#include "system/text.h"
#include "system/windows_version.h"
#include "control_text.h"
#include "window_binding.h"

// The form's layout: its frame, its controls made from the description in
// their order on screen and in Tab, and the texts fitted to the room they have.

namespace kolvara::ui {

using namespace system;

namespace {

void RegisterClasses(HICON icon, WNDPROC form, WNDPROC page, WNDPROC drawn, std::wstring_view formClass) {
    static bool registered = false;
    if (registered) return;
    HINSTANCE instance = ::GetModuleHandleW(nullptr);
    std::wstring formName(formClass);
    WNDCLASSEXW cls{sizeof(cls)};
    cls.hInstance = instance;
    cls.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);

    cls.lpfnWndProc = form;
    cls.hIcon = icon;
    cls.hbrBackground = static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH));
    cls.lpszClassName = formName.c_str();
    ::RegisterClassExW(&cls);

    cls.lpfnWndProc = page;
    cls.hIcon = nullptr;
    cls.lpszClassName = kPageClass;
    ::RegisterClassExW(&cls);

    cls.lpfnWndProc = drawn;
    cls.hbrBackground = nullptr;
    cls.lpszClassName = DrawnControl::kClass;
    ::RegisterClassExW(&cls);
    registered = true;
}

}  // namespace

LOGFONTW MessageFont(WindowsVersion version) {
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = NonClientMetricsSize(version);
    ::SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, metrics.cbSize, &metrics, 0);
    return metrics.lfMessageFont;
}

void MainWindow::CreateFrame() {
    app_.PrepareWindows();
    std::wstring className = Utf8ToWide(description_.className);
    RegisterClasses(app_.Icon(), FormProcedure, PageProcedure, DrawnControl::Procedure, className);

    scene_.Start(actions ? actions->HighContrast() : SystemHighContrast(), MessageFont(RunningWindowsVersion()));

    // A fixed dialog frame with the close box only.
    const DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
    const DWORD exStyle = WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT;
    RECT frame{0, 0, description_.clientWidth, description_.clientHeight};
    ::AdjustWindowRectEx(&frame, style, FALSE, exStyle);
    window_ = ::CreateWindowExW(exStyle, className.c_str(), Utf8ToWide(description_.caption).c_str(), style,
                                CW_USEDEFAULT, CW_USEDEFAULT, frame.right - frame.left, frame.bottom - frame.top,
                                nullptr, nullptr, ::GetModuleHandleW(nullptr), this);
    if (!window_) throw InstallError("Unable to create the main window: " + SystemErrorText(::GetLastError()));
}

void MainWindow::CreateControls() {
    HINSTANCE instance = ::GetModuleHandleW(nullptr);
    for (const ControlDescription& d : description_.controls) {
        auto control = std::make_unique<FormControl>();
        control->description = &d;
        control->owner = this;
        control->parent = d.parent.empty() ? nullptr : FindParent(d.parent);
        control->text = Utf8ToWide(d.text);
        control->keyedText = KeyedText(control->text, d.accessKey);
        control->rect = {d.left, d.top, d.left + d.width, d.top + d.height};
        HWND parentWindow = control->parent ? control->parent->window : window_;

        const wchar_t* cls = DrawnControl::kClass;
        DWORD style = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS;
        DWORD exStyle = 0;
        // What the window text says is what accessibility clients read: containers have
        // no name of their own, a picture or the bar is named by what it shows or does.
        std::wstring accessibleName = Utf8ToWide(d.accessibleName);
        const wchar_t* caption = control->text.c_str();
        switch (d.kind) {
            case ControlKind::PageContainer:
            case ControlKind::Page:
                cls = kPageClass;
                caption = L"";
                style |= WS_CLIPCHILDREN;
                exStyle = WS_EX_CONTROLPARENT;
                // A container shows its first page until told otherwise.
                if (d.kind == ControlKind::Page && control->parent) {
                    bool first = std::none_of(controls_.begin(), controls_.end(), [&](const auto& other) {
                        return other->parent == control->parent && other->kind() == ControlKind::Page;
                    });
                    if (!first) style &= ~WS_VISIBLE;
                }
                break;
            case ControlKind::RadioButton:
                cls = L"BUTTON";
                style |= BS_AUTORADIOBUTTON | WS_TABSTOP;
                break;
            case ControlKind::ProgressBar:
                cls = PROGRESS_CLASSW;
                caption = accessibleName.c_str();  // a progress bar shows no text
                break;
            case ControlKind::Picture:
                caption = accessibleName.c_str();
                break;
            default:
                break;
        }
        if (d.startsGroup) style |= WS_GROUP;
        // A drawn control in Tab is a stop of its own: the arrows stay in the radio group.
        if (IsDrawn(d.kind) && d.tabOrder > 0) style |= WS_TABSTOP | WS_GROUP;
        void* created = control.get();  // what the window's procedure finds it by
        if (cls == DrawnControl::kClass) {
            DrawnControl::Form& form = *this;
            control->drawn = std::make_unique<DrawnControl>(form, d);
            created = control->drawn.get();
        }
        int id = ControlId(controls_.size());
        control->window =
            ::CreateWindowExW(exStyle, cls, caption, style, d.left, d.top, d.width, d.height, parentWindow,
                              reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, created);
        if (cls != DrawnControl::kClass && cls != kPageClass)
            ::SetWindowLongPtrW(control->window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(control.get()));
        if (d.kind == ControlKind::RadioButton || d.kind == ControlKind::ProgressBar)
            control->standardProcedure = reinterpret_cast<WNDPROC>(::SetWindowLongPtrW(
                control->window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(StandardControlProcedure)));
        ::SendMessageW(control->window, WM_SETFONT, reinterpret_cast<WPARAM>(scene_.TextFont()), FALSE);
        controls_.push_back(std::move(control));
        if (d.width == 0 && d.height == 0) FitToText(*controls_.back());
        if (d.kind == ControlKind::LinkLabel) {
            controls_.back()->inkRight = InkRight(*controls_.back());
            // The window takes the room around the text for the focus rectangle; the text
            // stays where the description puts it.
            RECT reach = controls_.back()->rect;
            ::InflateRect(&reach, kLinkFocusRoom.cx, kLinkFocusRoom.cy);
            ::SetWindowPos(controls_.back()->window, nullptr, reach.left, reach.top, reach.right - reach.left,
                           reach.bottom - reach.top, SWP_NOZORDER | SWP_NOACTIVATE);
        }
    }

    // A control placed partly outside its parent (the banner, whose picture starts left of
    // and above the page) has its window cut to what the parent shows: its box, which
    // accessibility clients read, stays inside the window. The scene still paints it from
    // its place.
    for (auto& control : controls_) {
        if (!control->parent || !IsDrawn(control->kind())) continue;
        RECT shown{}, parent{};
        ::GetClientRect(control->parent->window, &parent);
        if (!::IntersectRect(&shown, &control->rect, &parent) || ::EqualRect(&shown, &control->rect)) continue;
        ::SetWindowPos(control->window, nullptr, shown.left, shown.top, shown.right - shown.left,
                       shown.bottom - shown.top, SWP_NOZORDER | SWP_NOACTIVATE);
    }

    // Later drawn controls lie on top of earlier ones, and the controls in Tab above all
    // others, in their tab order: the dialog manager tabs from the topmost down.
    for (auto& control : controls_)
        if (IsDrawn(control->kind()) && control->description->tabOrder == 0)
            ::SetWindowPos(control->window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    std::vector<FormControl*> inTab;
    for (auto& control : controls_)
        if (control->description->tabOrder > 0) inTab.push_back(control.get());
    std::sort(inTab.begin(), inTab.end(), [](const FormControl* a, const FormControl* b) {
        return a->description->tabOrder > b->description->tabOrder;
    });
    for (FormControl* control : inTab)
        ::SetWindowPos(control->window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    // The scope's question before its choices, where a screen reader reads first. It
    // takes no focus, so Tab and the arrows are as they were.
    if (FormControl* question = Find(form1::kScopeQuestion))
        ::SetWindowPos(question->window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);

    ShowState();
    FitScopeColumn();
}

SIZE MainWindow::TextExtent(const FormControl& control, HFONT font) const {
    SIZE extent{};
    {
        WindowDc dc(control.window);
        SelectedObject selected(dc.get(), font);
        ::GetTextExtentPoint32W(dc.get(), control.text.c_str(), static_cast<int>(control.text.size()), &extent);
    }
    if (control.kind() == ControlKind::RadioButton) {
        extent.cx += ::GetSystemMetrics(SM_CXMENUCHECK) + 6;  // the box and its gap
        extent.cy = std::max<LONG>(extent.cy, ::GetSystemMetrics(SM_CYMENUCHECK)) + 2;
    }
    return extent;
}

// The text drawn once, without its underline, on white: the right edge of its ink.
int MainWindow::InkRight(const FormControl& control) const {
    SIZE extent = TextExtent(control, scene_.LinkFont());
    const LOGFONTW& base = scene_.MessageFont();
    UniqueFont plain = MakeFont(base, base.lfWeight, kLinkTextHeight, false);
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), extent.cx, -extent.cy, 1, 32, BI_RGB};
    void* bits = nullptr;
    UniqueMemoryDc memory(::CreateCompatibleDC(nullptr));
    UniqueBitmap bitmap(::CreateDIBSection(memory.get(), &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    if (!memory || !bitmap || !bits || extent.cx <= 0) return extent.cx;
    SelectedObject selectedBitmap(memory.get(), bitmap.get());
    SelectedObject selectedFont(memory.get(), plain.get());
    RECT box{0, 0, extent.cx, extent.cy};
    ::FillRect(memory.get(), &box, static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH)));
    ::SetTextColor(memory.get(), RGB(0, 0, 0));
    ::SetBkMode(memory.get(), TRANSPARENT);
    ::DrawTextW(memory.get(), control.text.c_str(), -1, &box, DT_LEFT | DT_TOP | DT_SINGLELINE | DT_NOPREFIX);
    ::GdiFlush();
    const auto* pixels = static_cast<const std::uint32_t*>(bits);
    for (int x = extent.cx - 1; x >= 0; --x)
        for (int y = 0; y < extent.cy; ++y)
            if ((pixels[y * extent.cx + x] & 0xFFFFFF) != 0xFFFFFF) return x + 1;
    return extent.cx;
}

void MainWindow::FitToText(FormControl& control) {
    HFONT font = control.font                               ? control.font
                 : control.kind() == ControlKind::LinkLabel ? scene_.LinkFont()
                                                            : scene_.TextFont();
    SIZE extent = TextExtent(control, font);
    control.rect.right = control.rect.left + extent.cx;
    control.rect.bottom = control.rect.top + extent.cy;
    ::SetWindowPos(control.window, nullptr, 0, 0, extent.cx, extent.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// The scope's question and its choices, in their column left of the button page, one
// row each. A larger system font (a larger text size, or XP-style DPI scaling) that
// would not fit there gives way, for all three alike, to the largest size of the same
// face that does: they never reach under the button page nor over a button.
void MainWindow::FitScopeColumn() {
    FormControl* column[] = {Find(form1::kScopeQuestion), Find(form1::kAllUsersChoice),
                             Find(form1::kCurrentUserChoice)};
    if (std::find(std::begin(column), std::end(column), nullptr) != std::end(column)) return;
    const auto& all = description_.controls;
    const LONG right = all[form1::kButtonPages.index].left;
    const LONG row = all[form1::kCurrentUserChoice.index].top - all[form1::kAllUsersChoice.index].top;
    auto fits = [&](HFONT font) {
        return std::all_of(std::begin(column), std::end(column), [&](const FormControl* control) {
            SIZE extent = TextExtent(*control, font);
            return control->rect.left + extent.cx <= right && extent.cy <= row;
        });
    };
    HFONT font = scene_.TextFont();
    for (LONG height = std::abs(scene_.MessageFont().lfHeight); !fits(font) && height > kSmallestText;)
        font = scene_.ColumnFont(--height);
    for (FormControl* control : column) {
        control->font = font == scene_.TextFont() ? nullptr : font;
        if (control->kind() == ControlKind::RadioButton)
            ::SendMessageW(control->window, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        FitToText(*control);
    }
}

FormControl* MainWindow::FindParent(std::string_view name) const {
    for (const auto& control : controls_)
        if (control->description->name == name) return control.get();
    return nullptr;
}

}  // namespace kolvara::ui
