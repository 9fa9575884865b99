#pragma once
// What the window's two halves share: a control's state, and the little helpers of its
// procedures. Private to ui/.

#include <windows.h>

#include <array>
#include <string>
#include <string_view>

#include "drawn_control.h"
#include "form_description.h"
#include "main_window.h"
#include "pictures.h"
#include "system/win_handles.h"

namespace kolvara {

// One control of the description and the window that stands for it. Drawn controls
// have a window too, so that they take clicks and can be found by name, but it paints
// nothing of its own: its page draws the whole scene under it, in creation order.
struct MainWindow::ControlState {
    const ControlDescription* description = nullptr;
    MainWindow* owner = nullptr;
    ControlState* parent = nullptr;  // nullptr: the window itself
    HWND window = nullptr;
    RECT rect{};  // in the parent's client coordinates
    std::wstring text;
    std::wstring keyedText;  // the text with "&" before its access key; empty: it has none
    DrawnState drawn;        // a drawn control's own state and faces
    Picture picture;
    HFONT font = nullptr;                 // a label's or radio button's own, where the system's font did not fit
    WNDPROC standardProcedure = nullptr;  // a radio button's, which answers all but accessibility clients

    ControlKind kind() const { return description->kind; }
};

namespace window_parts {

inline constexpr wchar_t kPageClass[] = L"TKolvaraPage";
inline constexpr wchar_t kDrawnClass[] = L"TKolvaraDrawnControl";
// Below this many pixels a text is no longer read; the column's texts shrink no further.
inline constexpr LONG kSmallestText = 6;
inline constexpr int kLinkTextHeight = 13;
// Around a text on the brand picture, in the user's colours: page colour, no picture.
inline constexpr int kTextMargin = 4;

inline bool IsText(ControlKind kind) { return kind == ControlKind::Label || kind == ControlKind::LinkLabel; }
// Posted to a drawn control to press it, by an accessibility client's default action.
inline constexpr UINT kPressMessage = WM_APP + 1;

// What a screen reader says of a control's access key.
inline std::wstring KeyboardShortcut(const ControlDescription& control) {
    return control.accessKey ? L"Alt+" + std::wstring(1, static_cast<wchar_t>(control.accessKey)) : std::wstring();
}

// The text with "&" before the first letter that is the access key, in either case.
inline std::wstring KeyedText(const std::wstring& text, char key) {
    if (!key) return {};
    for (size_t i = 0; i < text.size(); ++i) {
        wchar_t letter = text[i] >= L'a' && text[i] <= L'z' ? text[i] - (L'a' - L'A') : text[i];
        if (letter == static_cast<wchar_t>(key)) return text.substr(0, i) + L"&" + text.substr(i);
    }
    return {};
}

// The object a window was created for, kept in its user data from WM_NCCREATE on.
template <typename T>
T* FromWindow(HWND window, UINT message, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* created = reinterpret_cast<CREATESTRUCTW*>(lParam);
        ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(created->lpCreateParams));
    }
    return reinterpret_cast<T*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
}

// The web page a control opens, or nothing.
std::string_view PageAddress(ControlAction action);

// ClearType for the action buttons' captions only; every other text follows the
// system's font smoothing, as every other program's does.
inline UniqueFont MakeFont(const LOGFONTW& base, LONG weight, LONG height, bool underline,
                           BYTE quality = DEFAULT_QUALITY) {
    LOGFONTW font = base;
    font.lfWeight = weight;
    if (height) font.lfHeight = -height;
    font.lfUnderline = underline;
    font.lfQuality = quality;
    return UniqueFont(::CreateFontIndirectW(&font));
}

}  // namespace window_parts
}  // namespace kolvara
