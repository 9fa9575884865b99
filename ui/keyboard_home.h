#pragma once
// The window's keyboard, all its rules in one place, none of them knowing a window (so
// that a test drives them by tables): what the message loop does with a key, what an
// access key and Enter and Space do to a control, when the focus cues show, and where
// the keyboard belongs and may rest now, the one memory the form asks at every turn (a
// procedure starts and ends, the bar comes and goes, the window is left and comes back,
// a prompt closes). The form and the drawn control carry the answers out.

namespace kolvara::ui {

// A message as the loop hands it on, before the dialog manager's navigation sees it.
struct KeyMessage {
    enum Kind { NotAKey, KeyDown, SystemKeyDown, SystemCharacter, OtherKey } kind = NotAKey;
    bool forTheWindow = false;  // to the window or one of its controls
    bool shown = true;          // the window it is for is on screen
};

struct KeyRoute {
    bool drop = false;  // nobody's: handed to nobody
    // The cues to turn on: focus cues are hidden until the keyboard is used, and the
    // access keys' marks until Alt is, as in every dialog.
    bool showFocus = false;
    bool showAccessKeys = false;
    bool accessKey = false;  // asked of the window's access keys before anyone else
    friend bool operator==(const KeyRoute&, const KeyRoute&) = default;
};

// A key for a control nobody sees (only a posted one can reach it) is nobody's: its
// character would send Wine's dialog-key walk round the hidden containers for ever.
KeyRoute RouteKey(KeyMessage message);

// The cues the window shows, from the first key or Alt on.
class Cues {
public:
    struct Change {
        bool focus = false;       // the focus shows from now on
        bool accessKeys = false;  // the access keys are underlined from now on
        friend bool operator==(const Change&, const Change&) = default;
    };
    // As the window is shown: always on where Windows shows them always.
    void Start(bool alwaysOn) { focus_ = accessKeys_ = alwaysOn; }
    // The loop asked for them: what turns on now (what shows already does not again).
    Change Show(bool focus, bool accessKeys);
    bool focus() const { return focus_; }
    bool accessKeys() const { return accessKeys_; }

private:
    bool focus_ = false;
    bool accessKeys_ = false;
};

// The letter an access key is kept as: upper case.
wchar_t AccessKeyLetter(wchar_t key);

// What Alt and a letter does to the control whose key it is.
enum class AccessKeyPress {
    NotTheWindows,  // no control has it: the key goes on
    Nothing,        // grey or hidden: nothing, and not handed on (the dialog manager's own
                    // walk for it would go round the hidden button page)
    CheckChoice,    // a choice takes the keyboard and is checked
    // A button is pressed where the keyboard is, as the dialog manager presses a push
    // button: moved there first, it would be read out as the press greys it
    // ("unavailable"), not as pressed.
    PressButton,
};
struct AccessKeyTarget {
    bool found = false;   // a control of the window has the key
    bool usable = false;  // shown and enabled
    bool choice = false;  // a choice of the scope; otherwise a drawn button or link
};
AccessKeyPress PressOfAccessKey(AccessKeyTarget target);

// The dialog manager's command for Enter where no control wants it (on a choice): IDOK,
// clicked. The window has no default button, so nothing is pressed that nobody can see
// as one (on the update page it would ignore the choice).
inline constexpr int kEnterCommand = 1;
bool EnterPressesNothing(int command, int notification);

// A key on a drawn control: Enter clicks a clickable one; Space goes down on a button
// and presses it as it comes up, as on every Windows button. A repeated key, a grey or
// hidden control, or one that does nothing on a click leaves the key to the system.
enum class DrawnKey { PassOn, Click, SpaceDown, SpaceUp };
enum class Key { Enter, Space, Other };
struct DrawnTarget {
    bool clickable = false;
    bool usable = false;
    bool button = false;
};
DrawnKey KeyOnDrawnControl(Key key, bool down, bool repeat, DrawnTarget target);
// Enter is a clickable drawn control's own, not the dialog's default button's.
inline bool DrawnControlWantsEnter(Key key, bool down, DrawnTarget target) {
    return target.clickable && down && key == Key::Enter;
}

// The rules above, inline: each has one caller, and costs no function of its own there.
inline KeyRoute RouteKey(KeyMessage message) {
    if (message.kind == KeyMessage::NotAKey || !message.forTheWindow) return {};
    if (!message.shown) return {true};
    KeyRoute route;
    // Asked for at every key: a window that shows them already ignores it.
    route.showFocus = message.kind == KeyMessage::KeyDown || message.kind == KeyMessage::SystemKeyDown;
    route.showAccessKeys = message.kind == KeyMessage::SystemKeyDown;
    route.accessKey = message.kind == KeyMessage::SystemCharacter;
    return route;
}

inline Cues::Change Cues::Show(bool focus, bool accessKeys) {
    Change change{focus && !focus_, accessKeys && !accessKeys_};
    focus_ = focus_ || focus;
    accessKeys_ = accessKeys_ || accessKeys;
    return change;
}

inline wchar_t AccessKeyLetter(wchar_t key) { return key >= L'a' && key <= L'z' ? key - (L'a' - L'A') : key; }

inline AccessKeyPress PressOfAccessKey(AccessKeyTarget target) {
    if (!target.found) return AccessKeyPress::NotTheWindows;
    if (!target.usable) return AccessKeyPress::Nothing;
    return target.choice ? AccessKeyPress::CheckChoice : AccessKeyPress::PressButton;
}

inline bool EnterPressesNothing(int command, int notification) { return command == kEnterCommand && notification == 0; }

inline DrawnKey KeyOnDrawnControl(Key key, bool down, bool repeat, DrawnTarget target) {
    // Only a Space that went down on the button presses it as it comes up: the state says.
    if (!down) return key == Key::Space ? DrawnKey::SpaceUp : DrawnKey::PassOn;
    if (!target.clickable || repeat || !target.usable) return DrawnKey::PassOn;
    if (key == Key::Enter) return DrawnKey::Click;
    if (key == Key::Space && target.button) return DrawnKey::SpaceDown;
    return DrawnKey::PassOn;
}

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
    // while a procedure runs (after a failure it still shows, but nothing works).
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
