#pragma once
// A drawn control's state as the mouse and the keyboard move it (hover, pressed, Space
// held), and the look that state gives a button. It knows no window: each event says
// whether the control must be painted anew and whether it was clicked, and the drawn
// control does the rest.

namespace kolvara::ui {

enum class ButtonState { Normal, Hover, Clicked };

class DrawnState {
public:
    struct Effect {
        bool repaint = false;
        bool click = false;
        friend bool operator==(const Effect&, const Effect&) = default;
    };

    // The pointer moved, over the control or (captured, held down) outside it. Held
    // down, the pressed look shows only while the pointer is over it, as on every
    // Windows button. entered: the pointer just came in (the caller tracks its leaving).
    Effect PointerMoved(bool over, bool& entered);
    Effect PointerLeft();
    Effect ButtonDown();
    // Released: a click where the pointer is over the control.
    Effect ButtonUp(bool over);
    // Space goes down on a button and presses it as it comes up.
    Effect SpaceDown();
    Effect SpaceUp();
    // The focus came or went: a held Space no longer counts.
    Effect FocusChanged();
    // The buttons went grey: nothing is held or hovered any more.
    void Reset() { hover_ = pressed_ = keyHeld_ = false; }

    bool pressed() const { return pressed_; }
    // A button's look: held but left shows the normal one until the pointer comes back.
    ButtonState Look(bool enabled) const;

private:
    bool hover_ = false;
    bool pressed_ = false;  // by the mouse
    bool keyHeld_ = false;  // Space is down on it
};

}  // namespace kolvara::ui
