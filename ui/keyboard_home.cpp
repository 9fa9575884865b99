/*
 * Remembers in home_ where the keyboard belongs while it rests on the bar or the checked choice.
 * ButtonsDisabled and WindowLeft record it, and ButtonsEnabled and WindowReturns lead back once it
 * is usable.
 */
#include "keyboard_home.h"

namespace kolvara::ui {

bool KeyboardHome::TakesTheKeyboard(Control control) const {
    return control && controls_.Usable(control) && (control != controls_.Bar() || controls_.ProcedureRuns());
}

KeyboardHome::Move KeyboardHome::ButtonsDisabled(Control focus, bool inWindow, bool onAButton) {
    if (inWindow) home_ = focus;
    if (!onAButton) return {};
    parked_ = true;
    return {Move::Nowhere};
}

KeyboardHome::Move KeyboardHome::BarShown(bool inWindow) {
    // parked_ tells focus that ButtonsDisabled took off a button from focus in another window,
    // which stays there; one showing of the bar uses it up.
    bool fromNowhere = !inWindow && parked_;
    parked_ = false;
    if (!inWindow && !fromNowhere) return {};
    return {Move::To, controls_.Bar(), fromNowhere};
}

KeyboardHome::Move KeyboardHome::BarHidden(Control focus) const {
    if (focus != controls_.Bar()) return {};
    return {Move::To, controls_.Scope()};
}

KeyboardHome::Move KeyboardHome::ButtonsEnabled(Control focus) const {
    if (!TakesTheKeyboard(home_) || (focus != controls_.Scope() && focus != controls_.Bar())) return {};
    return {Move::To, home_};
}

void KeyboardHome::WindowLeft(Control focus, bool inWindow) {
    bool standIn = focus == controls_.Scope() || focus == controls_.Bar();
    // With a greyed button as home_ and focus on the bar, waiting is true and home_ stays; once
    // that button is usable, focus on the scope replaces it.
    bool waiting = home_ && !TakesTheKeyboard(home_);
    if (focus && inWindow && !(standIn && waiting)) home_ = focus;
}

KeyboardHome::Control KeyboardHome::WindowReturns() const {
    if (TakesTheKeyboard(home_)) return home_;
    if (TakesTheKeyboard(controls_.Bar())) return controls_.Bar();
    return controls_.Scope();
}

KeyboardHome::Control KeyboardHome::Activated(bool active, bool minimized, Control focus, bool inWindow) {
    if (!active) {
        WindowLeft(focus, inWindow);
        return nullptr;
    }
    return minimized ? nullptr : WindowReturns();
}

}  // namespace kolvara::ui
