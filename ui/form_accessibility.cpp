#include "form_accessibility.h"

#include <oleacc.h>

#include "system/text.h"
#include "control_text.h"
#include "window_binding.h"

namespace kolvara::ui {

AccessibleFacts AccessibleFactsOf(const FormControl& control, FormControls controls, bool barRunning) {
    AccessibleFacts standard{0, L"", L"", L"", L""};  // the system's, but for what is set here
    switch (control.kind()) {
        case ControlKind::PageContainer:
        case ControlKind::Page:
            // A container never takes the keyboard; Page1 lists its controls as they are read.
            standard.removedState = STATE_SYSTEM_FOCUSABLE;
            if (&control == Find(controls, form1::kStartPage))
                for (ControlName name : kStartPageReadingOrder)
                    if (const FormControl* child = Find(controls, name)) standard.children.push_back(child->window);
            return standard;
        case ControlKind::ProgressBar:
            // It holds the keyboard only while a procedure runs.
            if (barRunning)
                standard.addedState = STATE_SYSTEM_BUSY;
            else
                standard.removedState = STATE_SYSTEM_FOCUSABLE;
            return standard;
        case ControlKind::RadioButton:
            // The name without the access key's mark, the key as its shortcut, and the
            // question it answers.
            standard.name = control.text;
            standard.keyboardShortcut = KeyboardShortcut(*control.description);
            if (const FormControl* question = Find(controls, form1::kScopeQuestion))
                standard.description = question->text;
            return standard;
        default:
            break;
    }
    if (control.kind() == ControlKind::ActionButton)
        return {
            ROLE_SYSTEM_PUSHBUTTON, control.text, L"", L"Presionar", L"", 0, KeyboardShortcut(*control.description)};
    if (control.description->action == ControlAction::None) {
        // What a picture shows, or a label's text.
        // Neither ever takes the keyboard.
        AccessibleFacts facts{ROLE_SYSTEM_STATICTEXT, control.text, L"", L""};
        if (control.kind() == ControlKind::Picture)
            facts = {ROLE_SYSTEM_GRAPHIC, Utf8ToWide(control.description->accessibleName), L"", L""};
        facts.removedState = STATE_SYSTEM_FOCUSABLE;
        return facts;
    }
    std::wstring address = Utf8ToWide(PageAddress(control.description->action));
    // A link that shows a picture is named by where it goes, as the labels show it.
    std::wstring name =
        control.kind() == ControlKind::Picture ? Utf8ToWide(control.description->accessibleName) : control.text;
    return {ROLE_SYSTEM_LINK, name, address, L"Abrir"};
}

}  // namespace kolvara::ui
