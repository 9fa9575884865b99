/*
 * Sorts each message by key kind, asks RouteKey what to do, and carries the answer out on the
 * form: drop the key, turn cues on, offer an access key, or leave it to IsDialogMessageW.
 */
#include "keyboard_filter.h"

#include "key_rules.h"
#include "keyboard_home.h"

namespace kolvara::ui {

static_assert(kEnterCommand == IDOK && BN_CLICKED == 0, "the dialog manager's command for Enter");

namespace {

KeyMessage::Kind KindOf(UINT message) {
    switch (message) {
        case WM_KEYDOWN:
            return KeyMessage::KeyDown;
        case WM_SYSKEYDOWN:
            return KeyMessage::SystemKeyDown;
        case WM_SYSCHAR:
            return KeyMessage::SystemCharacter;
        default:
            return message >= WM_KEYFIRST && message <= WM_KEYLAST ? KeyMessage::OtherKey : KeyMessage::NotAKey;
    }
}

}  // namespace

bool KeyboardFilter::Takes(MSG& message) {
    if (!form_) return false;
    KeyMessage key{KindOf(message.message)};
    if (key.kind != KeyMessage::NotAKey) {
        key.forTheWindow = message.hwnd == form_ || ::IsChild(form_, message.hwnd);
        key.shown = !key.forTheWindow || ::IsWindowVisible(message.hwnd);
    }
    KeyRoute route = RouteKey(key);
    if (route.drop) return true;
    if (route.showFocus || route.showAccessKeys) {
        // These flags name what is hidden, so clearing them shows it; a WM_SYSKEYDOWN clears both,
        // a WM_KEYDOWN the focus one alone.
        WORD cues = (route.showFocus ? UISF_HIDEFOCUS : 0) | (route.showAccessKeys ? UISF_HIDEACCEL : 0);
        ::SendMessageW(form_, WM_CHANGEUISTATE, MAKEWPARAM(UIS_CLEAR, cues), 0);
    }
    // Asked before IsDialogMessageW, which looks for mnemonics itself; a zero answer lets the key
    // go on to it.
    if (route.accessKey && ::SendMessageW(form_, kAccessKeyMessage, message.wParam, 0)) return true;
    return ::IsDialogMessageW(form_, &message);
}

}  // namespace kolvara::ui
