#pragma once
// A drawn control: a window of its own that takes the mouse and the keyboard by its
// description's rules (the hand over a link, hover, pressed, Space held, Enter) and
// shows the scene its form paints under it. It keeps its state, a button's faces and
// its focus face; what a click does, what a screen reader is told and how the scene
// looks are the form's.

#include <windows.h>

#include <array>
#include <type_traits>
#include <utility>

#include "accessibility.h"
#include "action_button.h"
#include "drawn_state.h"
#include "form_description.h"
#include "key_rules.h"
#include "keyboard_home.h"
#include "system/win_handles.h"

namespace kolvara::ui {

// A call of something its caller keeps alive for the call's length (a lambda, say):
// what a handler or a painter is handed, without the copies and the type-erasing
// machinery of std::function.
template <typename Signature>
class CallRef;
template <typename Result, typename... Args>
class CallRef<Result(Args...)> {
public:
    template <typename Callable>
    requires(!std::is_same_v<std::remove_cvref_t<Callable>, CallRef>)
        CallRef(Callable&& callable)  // NOLINT: stands in for the callable, as std::function does
        : object_(const_cast<void*>(static_cast<const void*>(&callable))),
          call_([](void* object, Args... args) -> Result {
              return (*static_cast<std::remove_reference_t<Callable>*>(object))(std::forward<Args>(args)...);
          }) {}
    Result operator()(Args... args) const { return call_(object_, std::forward<Args>(args)...); }

private:
    void* object_;
    Result (*call_)(void*, Args...);
};

class DrawnControl {
public:
    static constexpr wchar_t kClass[] = L"TKolvaraDrawnControl";
    // Posted to press it: an access key, or an accessibility client's default action.
    static constexpr UINT kPressMessage = WM_APP + 1;

    // What the control asks of the form it stands on.
    class Form {
    public:
        // The scene of the control's page where the control lies, into dc from the
        // control's top-left corner; size is the control's.
        virtual void PaintUnder(const DrawnControl& control, HDC dc, SIZE size) = 0;
        virtual void Clicked(const DrawnControl& control) = 0;
        virtual AccessibleFacts FactsOf(const DrawnControl& control) const = 0;
        // Every handler runs through here: no error unwinds through the system's frames.
        virtual void Guard(CallRef<void()> handler) = 0;

    protected:
        ~Form() = default;
    };

    DrawnControl(Form& form, const ControlDescription& description) : form_(form), description_(description) {}
    DrawnControl(const DrawnControl&) = delete;
    DrawnControl& operator=(const DrawnControl&) = delete;

    // The class's procedure; the window is created with the control as its parameter.
    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    HWND window() const { return window_; }
    const ControlDescription& description() const { return description_; }

    // The buttons went grey: nothing is held or hovered any more.
    void Reset() { state_.Reset(); }
    // A button's face for its look now (grey where it is disabled), made by render the
    // first time that look shows.
    using FaceRenderer = CallRef<void(HDC canvas, ButtonState look, bool enabled)>;
    void PaintFace(HDC dc, SIZE size, FaceRenderer render) const;
    void ForgetFaces() {  // rendered in old colours, or without the access keys' marks
        for (UniqueBitmap& face : faces_) face.reset();
    }
    // Its focus face over what is painted, where it has the keyboard: a button's own
    // frame, a link's dotted one.
    void PaintFocus(HDC dc, SIZE size, const Palette& palette) const;

private:
    LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);
    bool Clickable() const { return description_.action != ControlAction::None; }
    bool IsButton() const { return description_.kind == ControlKind::ActionButton; }
    DrawnTarget Target() const;  // what the keyboard's rules ask of it
    // Paints the control anew where the effect asks for it; whether it was a click.
    bool Repaint(DrawnState::Effect effect);
    bool PointerInside(LPARAM lParam) const;
    SIZE Size() const;

    Form& form_;
    const ControlDescription& description_;
    HWND window_ = nullptr;
    DrawnState state_;
    // A face for each look, rendered once: normal, hovered, clicked, disabled.
    mutable std::array<UniqueBitmap, 4> faces_;
};

}  // namespace kolvara::ui
