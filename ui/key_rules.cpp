#include "key_rules.h"

namespace kolvara::ui {

bool DrawnControlWantsEnter(Key key, bool down, DrawnTarget target) {
    return target.clickable && down && key == Key::Enter;
}
KeyRoute RouteKey(KeyMessage message) {
    if (message.kind == KeyMessage::NotAKey || !message.forTheWindow) return {};
    if (!message.shown) return {true};
    KeyRoute route;
    // Asked for at every key: a window that shows them already ignores it.
    route.showFocus = message.kind == KeyMessage::KeyDown || message.kind == KeyMessage::SystemKeyDown;
    route.showAccessKeys = message.kind == KeyMessage::SystemKeyDown;
    route.accessKey = message.kind == KeyMessage::SystemCharacter;
    return route;
}

Cues::Change Cues::Show(bool focus, bool accessKeys) {
    Change change{focus && !focus_, accessKeys && !accessKeys_};
    focus_ = focus_ || focus;
    accessKeys_ = accessKeys_ || accessKeys;
    return change;
}

AccessKeyPress PressOfAccessKey(AccessKeyTarget target) {
    if (!target.found) return AccessKeyPress::NotTheWindows;
    if (!target.usable) return AccessKeyPress::Nothing;
    return target.choice ? AccessKeyPress::CheckChoice : AccessKeyPress::PressButton;
}

bool EnterPressesNothing(int command, int notification) { return command == kEnterCommand && notification == 0; }

DrawnKey KeyOnDrawnControl(Key key, bool down, bool repeat, DrawnTarget target) {
    // Only a Space that went down on the button presses it as it comes up: the state says.
    if (!down) return key == Key::Space ? DrawnKey::SpaceUp : DrawnKey::PassOn;
    if (!target.clickable || repeat || !target.usable) return DrawnKey::PassOn;
    if (key == Key::Enter) return DrawnKey::Click;
    if (key == Key::Space && target.button) return DrawnKey::SpaceDown;
    return DrawnKey::PassOn;
}

}  // namespace kolvara::ui
