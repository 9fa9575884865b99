#include "drawn_control.h"

#include <windowsx.h>

#include "key_rules.h"
#include "keyboard_home.h"
#include "system/win_handles.h"
#include "control_text.h"
#include "window_binding.h"

namespace kolvara::ui {

void DrawnControl::PaintFace(HDC dc, SIZE size, FaceRenderer render) const {
    bool enabled = ::IsWindowEnabled(window_);
    UniqueBitmap& face = faces_[enabled ? static_cast<size_t>(state_.Look(enabled)) : 3];
    if (!face) {
        face.reset(::CreateCompatibleBitmap(dc, size.cx, size.cy));
        UniqueMemoryDc canvas(::CreateCompatibleDC(dc));
        SelectedObject selected(canvas.get(), face.get());
        render(canvas.get(), state_.Look(enabled), enabled);
    }
    UniqueMemoryDc source(::CreateCompatibleDC(dc));
    SelectedObject selected(source.get(), face.get());
    ::BitBlt(dc, 0, 0, size.cx, size.cy, source.get(), 0, 0, SRCCOPY);
}

void DrawnControl::PaintFocus(HDC dc, SIZE size, const Palette& palette) const {
    if (window_ != ::GetFocus()) return;
    if (IsButton()) {
        PaintActionButtonFocus(dc, size, palette);
        return;
    }
    // DrawFocusRect inverts pixels, so a second call over the same picture would remove the frame
    // again.
    RECT box{0, 0, size.cx, size.cy};
    ::SetTextColor(dc, palette.text);
    ::SetBkColor(dc, palette.page);
    ::DrawFocusRect(dc, &box);
}

// Only marks the window for a later WM_PAINT. The click is handed back so that the caller can
// finish its own steps before it tells the form.
bool DrawnControl::Repaint(DrawnState::Effect effect) {
    if (effect.repaint) ::InvalidateRect(window_, nullptr, FALSE);
    return effect.click;
}

SIZE DrawnControl::Size() const {
    RECT client{};
    ::GetClientRect(window_, &client);
    return {client.right, client.bottom};
}

bool DrawnControl::PointerInside(LPARAM lParam) const {
    // The coordinates are signed: while the mouse is captured, a pointer left of or above the
    // control gives negative values.
    POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    SIZE size = Size();
    RECT inside{0, 0, size.cx, size.cy};
    // The right and bottom edges are outside: a width of 100 accepts x from 0 to 99.
    return ::PtInRect(&inside, at);
}

namespace {

Key KeyOf(WPARAM virtualKey) {
    return virtualKey == VK_RETURN ? Key::Enter : virtualKey == VK_SPACE ? Key::Space : Key::Other;
}

}  // namespace

DrawnTarget DrawnControl::Target() const { return {Clickable(), Usable(window_), IsButton()}; }

LRESULT CALLBACK DrawnControl::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    DrawnControl* control = FromWindow<DrawnControl>(window, message, lParam);
    if (!control) return ::DefWindowProcW(window, message, wParam, lParam);
    control->window_ = window;  // already during creation, before CreateWindowEx returns
    // Stays 0 when the handler throws and the guard swallows the error.
    LRESULT result = 0;
    control->form_.Guard([&] { result = control->Handle(message, wParam, lParam); });
    return result;
}

LRESULT DrawnControl::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
    // A disabled control ignores the mouse, and so does one that is not on screen (its
    // page hidden), also clicks that were posted to it.
    if (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST && !Usable(window_)) return 0;
    switch (message) {
        case WM_NCHITTEST:
            // Plain labels and the banner let the mouse through to what lies beneath.
            return Clickable() ? HTCLIENT : HTTRANSPARENT;
        case WM_SETCURSOR:
            if (Clickable() && !IsButton()) {
                ::SetCursor(::LoadCursorW(nullptr, IDC_HAND));
                return TRUE;
            }
            break;
        case WM_ERASEBKGND:
            return 1;
        case WM_PAINT: {
            // Owned, so that an error while painting (the handler guard carries on) leaks nothing.
            PaintDc dc(window_);
            SIZE size = Size();
            UniqueMemoryDc memory(::CreateCompatibleDC(dc.get()));
            UniqueBitmap bitmap(::CreateCompatibleBitmap(dc.get(), size.cx, size.cy));
            SelectedObject selected(memory.get(), bitmap.get());
            form_.PaintUnder(*this, memory.get(), size);
            ::BitBlt(dc.get(), 0, 0, size.cx, size.cy, memory.get(), 0, 0, SRCCOPY);
            return 0;
        }
        case WM_MOUSEMOVE: {
            // Captured while held down, so this comes from outside too.
            bool entered = false;
            Repaint(state_.PointerMoved(PointerInside(lParam), entered));
            if (entered) {
                TRACKMOUSEEVENT track{sizeof(track), TME_LEAVE, window_, 0};
                ::TrackMouseEvent(&track);
            }
            return 0;
        }
        case WM_MOUSELEAVE:
            Repaint(state_.PointerLeft());
            return 0;
        case WM_LBUTTONDOWN:
            ::SetFocus(window_);  // as a button or a link takes it when clicked
            ::SetCapture(window_);
            Repaint(state_.ButtonDown());
            return 0;
        case WM_LBUTTONUP: {
            if (!state_.pressed()) return 0;
            DrawnState::Effect released = state_.ButtonUp(PointerInside(lParam));
            ::ReleaseCapture();
            if (Repaint(released)) form_.Clicked(*this);
            return 0;
        }
        case WM_GETDLGCODE: {
            const MSG* key = reinterpret_cast<const MSG*>(lParam);
            LRESULT code = IsButton() ? DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON : 0;
            if (key && DrawnControlWantsEnter(KeyOf(key->wParam), key->message == WM_KEYDOWN, Target()))
                code |= DLGC_WANTMESSAGE;
            return code;
        }
        case WM_KEYDOWN:
        case WM_KEYUP:
            switch (KeyOnDrawnControl(KeyOf(wParam), message == WM_KEYDOWN, lParam & (1 << 30), Target())) {
                case DrawnKey::PassOn:
                    break;
                case DrawnKey::Click:
                    form_.Clicked(*this);
                    return 0;
                case DrawnKey::SpaceDown:
                    Repaint(state_.SpaceDown());
                    return 0;
                case DrawnKey::SpaceUp:
                    if (!Repaint(state_.SpaceUp())) break;
                    form_.Clicked(*this);
                    return 0;
            }
            break;
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
            Repaint(state_.FocusChanged());
            return 0;
        case kPressMessage:
            if (Clickable() && Usable(window_)) form_.Clicked(*this);
            return 0;
        case WM_GETOBJECT:
            if (LRESULT answer =
                    AnswerAccessibilityRequest(window_, wParam, lParam, form_.FactsOf(*this), kPressMessage))
                return answer;
            break;
        default:
            break;
    }
    return ::DefWindowProcW(window_, message, wParam, lParam);
}

}  // namespace kolvara::ui
