#pragma once
// Where the window's keyboard belongs and may rest now: the one memory the form asks at
// every turn (a procedure starts and ends, the bar comes and goes, the window is left
// and comes back, a prompt closes). It knows no window, so that a test drives it by
// tables; the form carries its moves out.

namespace kolvara::ui {

class KeyboardHome {
public:
    using Control = const void*;  // one of the form's controls; nullptr: none

    // What the form's controls are now.
    class Controls {
    public:
        virtual ~Controls() = default;
        virtual bool Usable(Control control) const = 0;  // shown and enabled
        virtual Control Scope() const = 0;               // the choice that is checked
        virtual Control Bar() const = 0;
        virtual bool ProcedureRuns() const = 0;
    };

    // Where the keyboard goes: nowhere else, to a control, or off every control.
    struct Move {
        enum Kind { Stay, To, Nowhere } kind = Stay;
        Control to = nullptr;
        // The focus comes from nowhere, which Wine does not tell accessibility clients.
        bool fromNowhere = false;
        friend bool operator==(const Move&, const Move&) = default;
    };

    explicit KeyboardHome(const Controls& controls) : controls_(controls) {}

    // Whether the keyboard may rest on the control now: shown, enabled, and the bar only
    // while a procedure runs.
    bool TakesTheKeyboard(Control control) const;

    // The window is shown for the first time.
    Control Shown() const { return controls_.Scope(); }
    // The buttons go grey as a procedure starts, the keyboard on focus (inWindow: one of
    // the window's controls): that is where it comes back to. Off a grey button it rests
    // nowhere until the bar shows, so that no screen reader hears a choice nobody is on.
    Move ButtonsDisabled(Control focus, bool inWindow, bool onAButton);
    // The busy bar shows: the keyboard rests on it, also from nowhere.
    Move BarShown(bool inWindow);
    // The bar goes: from it to the scope.
    Move BarHidden(Control focus) const;
    // The buttons come back: back where the keyboard was, straight from the bar or the
    // scope, unless the user has moved on meanwhile.
    Move ButtonsEnabled(Control focus) const;
    // The window is left (another program, a prompt) with the keyboard on focus. Resting
    // in a stand-in place (the bar, the scope) while its own control is grey, it keeps
    // that control.
    void WindowLeft(Control focus, bool inWindow);
    // The window comes back: to where the keyboard was, or where that control cannot
    // take it, to the bar while a procedure runs and the scope otherwise.
    Control WindowReturns() const;
    // The window is activated (active) or left, as a dialog is: the control the focus
    // goes to, or none. Restored from the taskbar, the system sets it itself.
    Control Activated(bool active, bool minimized, Control focus, bool inWindow);

private:
    const Controls& controls_;
    Control home_ = nullptr;
    bool parked_ = false;
};

}  // namespace kolvara::ui
