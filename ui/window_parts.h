#pragma once
// The little helpers of the window's procedures, for the form's files and the drawn
// control. Private to ui/.

#include <windows.h>

#include <string>
#include <string_view>

#include "form_description.h"
#include "system/win_handles.h"

namespace kolvara::ui {

namespace window_parts {

inline constexpr wchar_t kPageClass[] = L"TKolvaraPage";
// Below this many pixels a text is no longer read; the column's texts shrink no further.
inline constexpr LONG kSmallestText = 6;
inline constexpr int kLinkTextHeight = 13;
// Around a text on the brand picture, in the user's colours: page colour, no picture.
inline constexpr int kTextMargin = 4;
// Around a text link's text, inside its window: where its focus rectangle goes, clear of
// the first letter and of the underline.
inline constexpr SIZE kLinkFocusRoom{2, 1};

inline bool IsText(ControlKind kind) { return kind == ControlKind::Label || kind == ControlKind::LinkLabel; }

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
}  // namespace kolvara::ui
