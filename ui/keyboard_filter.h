#pragma once
// The keyboard's rules carried out on the form's messages, for the message loop and
// every wait: the cues, the access keys, the dialog manager's navigation.

#include <windows.h>

#include "system/waiting.h"

namespace kolvara::ui {

// Sent to the form for an access key (Alt and a character, wParam): it answers nonzero
// when the key is one of its controls'.
constexpr UINT kAccessKeyMessage = WM_APP + 0x200;

class KeyboardFilter final : public system::MessageFilter {
public:
    // form: the form's window as it is at each message; none before it is made.
    explicit KeyboardFilter(const HWND& form) : form_(form) {}
    bool Takes(MSG& message) override;

private:
    const HWND& form_;
};

}  // namespace kolvara::ui
