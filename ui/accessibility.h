#pragma once
// What the drawn controls tell accessibility clients (screen readers, and the UI
// Automation proxies that read Active Accessibility). A drawn control is a plain window
// to the system, which would report it as a "client" with no name; each one answers
// for itself instead.

#include <windows.h>

#include <string>
#include <vector>

namespace kolvara::ui {

// A control that can be used now, by a click, a key or an accessibility client: it is
// there, shown (its pages too) and enabled.
inline bool Usable(HWND control) {
    return control && ::IsWindow(control) && ::IsWindowVisible(control) && ::IsWindowEnabled(control);
}

struct AccessibleFacts {
    // ROLE_SYSTEM_PUSHBUTTON, ROLE_SYSTEM_LINK, ROLE_SYSTEM_GRAPHIC, ...; 0: a standard
    // control, whose role, name, value, state and action are the system's own.
    LONG role;
    std::wstring name;                   // what a screen reader says
    std::wstring value;                  // a link's address; empty for none
    std::wstring defaultAction;          // empty: nothing to do, as for a picture or a label
    std::wstring description;            // what is read with the name (a choice's question); empty: the system's
    LONG addedState = 0;                 // states beside the system's own (STATE_SYSTEM_BUSY for the running bar)
    std::wstring keyboardShortcut = {};  // "Alt+I"; empty: the system's
    LONG removedState = 0;               // states of the system's that are not true (a focus it never takes)
    // A container's children in the order they are read, each its client object;
    // empty: the system's (the order the windows lie in, which Tab follows).
    std::vector<HWND> children = {};
};

// The answer to WM_GETOBJECT for a drawn control. The system's own object for the
// window supplies its place, state, focus and parent; facts supplies the rest. The
// default action posts pressMessage to the control, which then does what a click does.
// 0 (the system answers as for any window) when the request is not for the control's
// client object or the accessibility library cannot be had.
LRESULT AnswerAccessibilityRequest(HWND control, WPARAM wParam, LPARAM lParam, const AccessibleFacts& facts,
                                   UINT pressMessage);

}  // namespace kolvara::ui
