#pragma once
// One control of the form's description and the window that stands for it, as the
// form's parts (its layout, its scene, its accessibility facts) share it. Private to ui/.

#include <windows.h>

#include <memory>
#include <span>
#include <string>

#include "drawn_control.h"
#include "form_description.h"
#include "pictures.h"

namespace kolvara::ui {

class MainWindow;

// A drawn control has a window too, so that it takes clicks and can be found by name,
// but it paints nothing of its own: its page's scene is painted under it, in creation
// order.
struct FormControl {
    const ControlDescription* description = nullptr;
    MainWindow* owner = nullptr;
    FormControl* parent = nullptr;  // nullptr: the window itself
    HWND window = nullptr;
    RECT rect{};  // in the parent's client coordinates
    std::wstring text;
    std::wstring keyedText;               // the text with "&" before its access key; empty: it has none
    std::unique_ptr<DrawnControl> drawn;  // a drawn control's own part; none for the system's controls
    Picture picture;
    HFONT font = nullptr;                 // a label's or radio button's own, where the system's font did not fit
    WNDPROC standardProcedure = nullptr;  // a radio button's, which answers all but accessibility clients
    int inkRight = 0;                     // a link's: where its last letter's ink ends, which the underline does too

    ControlKind kind() const { return description->kind; }
};

// The form's controls, one a description, made in its order.
using FormControls = std::span<const std::unique_ptr<FormControl>>;

inline FormControl* Find(FormControls controls, ControlName name) {
    return name.index < controls.size() ? controls[name.index].get() : nullptr;
}

}  // namespace kolvara::ui
