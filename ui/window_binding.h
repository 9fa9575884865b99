#pragma once
// What ties the form's objects to their windows: the class of its pages, the object a
// window was made for, and the page a control's click opens. Private to ui/.

#include <windows.h>

#include <string_view>

#include "form_description.h"

namespace kolvara::ui {

inline constexpr wchar_t kPageClass[] = L"TKolvaraPage";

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

}  // namespace kolvara::ui
