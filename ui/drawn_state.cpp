/*
 * Turns mouse, Space and focus events into three flags, from which Look picks the button's
 * appearance; the returned Effect tells the caller what to do next.
 */
#include "drawn_state.h"

namespace kolvara::ui {

DrawnState::Effect DrawnState::PointerMoved(bool over, bool& entered) {
    entered = false;
    if (pressed_) {
        if (over == hover_) return {};
        hover_ = over;
        return {true};
    }
    // Unpressed, over is not consulted: a move counts as inside, and entered is true only for the
    // first.
    if (hover_) return {};
    hover_ = entered = true;
    return {true};
}

DrawnState::Effect DrawnState::PointerLeft() {
    hover_ = false;
    return {true};
}

DrawnState::Effect DrawnState::ButtonDown() {
    pressed_ = hover_ = true;
    return {true};
}

DrawnState::Effect DrawnState::ButtonUp(bool over) {
    if (!pressed_) return {};
    pressed_ = false;
    return {true, over};
}

DrawnState::Effect DrawnState::SpaceDown() {
    keyHeld_ = true;
    return {true};
}

DrawnState::Effect DrawnState::SpaceUp() {
    // FocusChanged may have cleared the hold, and then this release is no click.
    if (!keyHeld_) return {};
    keyHeld_ = false;
    return {true, true};
}

DrawnState::Effect DrawnState::FocusChanged() {
    keyHeld_ = false;
    return {true};
}

ButtonState DrawnState::Look(bool enabled) const {
    if (!enabled) return ButtonState::Normal;
    // Space shows Clicked wherever the pointer is; the mouse needs hover_ too.
    if (keyHeld_ || (pressed_ && hover_)) return ButtonState::Clicked;
    if (pressed_) return ButtonState::Normal;
    return hover_ ? ButtonState::Hover : ButtonState::Normal;
}

}  // namespace kolvara::ui
