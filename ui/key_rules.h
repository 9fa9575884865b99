#pragma once
// The keyboard's rules, none of them knowing a window (so that a test drives them by
// tables): what the message loop does with a key, what an access key and Enter and Space
// do to a control, and when the focus cues show. The keyboard filter (keyboard_filter.h)
// and the drawn control carry the answers out; where the keyboard rests is the keyboard
// home's (keyboard_home.h).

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
bool DrawnControlWantsEnter(Key key, bool down, DrawnTarget target);

}  // namespace kolvara::ui
