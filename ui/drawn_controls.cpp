#include "main_window.h"

#include <windowsx.h>

#include <oleacc.h>

#include "accessibility.h"
#include "action_button.h"
#include "application.h"
#include "system/text.h"
#include "window_parts.h"

// The drawn controls: a window each, which takes the mouse by the description's rules
// and paints the page's scene under it, in creation order.

namespace kolvara {

using namespace window_parts;

void MainWindow::PaintScene(const ControlState& page, HDC dc, POINT origin, SIZE size) {
    RECT all{0, 0, size.cx, size.cy};
    ::FillRect(dc, &all, PageBrush());
    // Only the controls that meet the area painted, which is the painting control's own.
    RECT area{origin.x, origin.y, origin.x + size.cx, origin.y + size.cy};
    for (const auto& control : controls_) {
        if (control->parent != &page || !IsDrawn(control->kind())) continue;
        RECT overlap;
        if (!::IntersectRect(&overlap, &control->rect, &area)) continue;
        if (!(::GetWindowLongPtrW(control->window, GWL_STYLE) & WS_VISIBLE)) continue;
        int saved = ::SaveDC(dc);
        ::SetViewportOrgEx(dc, control->rect.left - origin.x, control->rect.top - origin.y, nullptr);
        ::IntersectClipRect(dc, 0, 0, control->rect.right - control->rect.left,
                            control->rect.bottom - control->rect.top);
        PaintControl(*control, dc);
        ::RestoreDC(dc, saved);
    }
}

void MainWindow::PaintControl(const ControlState& control, HDC dc) {
    RECT box{0, 0, control.rect.right - control.rect.left, control.rect.bottom - control.rect.top};
    bool enabled = ::IsWindowEnabled(control.window);
    ::SetBkMode(dc, TRANSPARENT);
    switch (control.kind()) {
        case ControlKind::Picture: {
            // At natural size from the top-left corner, cut to the control. In the user's
            // colours no text stands on the brand picture: where a text of the same page
            // lies over it, the picture is left out and the page's colour shows.
            int saved = ::SaveDC(dc);
            if (palette_.system && control.description->action == ControlAction::None)
                for (const auto& text : controls_) {
                    if (text->parent != control.parent || !IsText(text->kind()) || text.get() == &control) continue;
                    RECT hole = text->rect;
                    ::InflateRect(&hole, kTextMargin, kTextMargin);
                    ::OffsetRect(&hole, -control.rect.left, -control.rect.top);
                    ::ExcludeClipRect(dc, hole.left, hole.top, hole.right, hole.bottom);
                }
            control.picture.Draw(dc, 0, 0);
            ::RestoreDC(dc, saved);
            break;
        }
        case ControlKind::Label:
        case ControlKind::LinkLabel: {
            bool link = control.kind() == ControlKind::LinkLabel;
            SelectedObject font(dc, link ? linkFont_.get() : control.font ? control.font : font_.get());
            ::SetTextColor(dc, link ? palette_.link : palette_.text);
            ::DrawTextW(dc, control.text.c_str(), -1, &box, DT_LEFT | DT_TOP | DT_SINGLELINE | DT_NOPREFIX);
            break;
        }
        case ControlKind::ActionButton: {
            ButtonState state = control.drawn.Look(enabled);
            SIZE size{box.right, box.bottom};
            UniqueBitmap& face = control.drawn.Face(enabled);
            if (!face) {
                face.reset(::CreateCompatibleBitmap(dc, size.cx, size.cy));
                UniqueMemoryDc canvas(::CreateCompatibleDC(dc));
                SelectedObject selected(canvas.get(), face.get());
                int height = control.description->textHeights[static_cast<size_t>(state)];
                bool keyed = accessKeyCues_ && !control.keyedText.empty();
                PaintActionButton(canvas.get(), size, state, enabled, keyed ? control.keyedText : control.text,
                                  CaptionFont(height), palette_, keyed);
            }
            UniqueMemoryDc source(::CreateCompatibleDC(dc));
            SelectedObject selected(source.get(), face.get());
            ::BitBlt(dc, 0, 0, size.cx, size.cy, source.get(), 0, 0, SRCCOPY);
            break;
        }
        default:
            break;
    }
    if (HasFocusCue(control)) {
        if (control.kind() == ControlKind::ActionButton) {
            PaintActionButtonFocus(dc, {box.right, box.bottom}, palette_);
        } else {
            ::SetTextColor(dc, palette_.text);
            ::SetBkColor(dc, palette_.page);
            ::DrawFocusRect(dc, &box);
        }
    }
}

bool MainWindow::HasFocusCue(const ControlState& control) const { return focusCues_ && control.window == ::GetFocus(); }

AccessibleFacts MainWindow::AccessibleFactsOf(const ControlState& control) const {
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

HFONT MainWindow::CaptionFont(int height) {
    for (auto& [size, font] : captionFonts_)
        if (size == height) return static_cast<HFONT>(font.get());
    captionFonts_.emplace_back(height, MakeFont(baseFont_, FW_BOLD, height, false, CLEARTYPE_QUALITY));
    return static_cast<HFONT>(captionFonts_.back().second.get());
}

namespace {

// Paints the control anew where its state asks for it; whether it was clicked.
bool Repaint(HWND control, DrawnState::Effect effect) {
    if (effect.repaint) ::InvalidateRect(control, nullptr, FALSE);
    return effect.click;
}

// Whether the pointer of a mouse message lies on a control that takes up rect.
bool PointerInside(const RECT& rect, LPARAM lParam) {
    POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    RECT inside{0, 0, rect.right - rect.left, rect.bottom - rect.top};
    return ::PtInRect(&inside, at);
}

}  // namespace

LRESULT CALLBACK MainWindow::DrawnProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    ControlState* control = FromWindow<ControlState>(window, message, lParam);
    if (!control) return ::DefWindowProcW(window, message, wParam, lParam);
    control->window = window;  // already during creation, before CreateWindowEx returns
    LRESULT result = 0;
    control->owner->app_.Guard([&] { result = control->owner->HandleDrawn(*control, message, wParam, lParam); });
    return result;
}

LRESULT MainWindow::HandleDrawn(ControlState& control, UINT message, WPARAM wParam, LPARAM lParam) {
    bool clickable = control.description->action != ControlAction::None;
    // A disabled control ignores the mouse, and so does one that is not on screen (its
    // page hidden), also clicks that were posted to it.
    if (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST && !Usable(control.window)) return 0;
    switch (message) {
        case WM_NCHITTEST:
            // Plain labels and the banner let the mouse through to what lies beneath.
            return clickable ? HTCLIENT : HTTRANSPARENT;
        case WM_SETCURSOR:
            if (clickable && control.kind() != ControlKind::ActionButton) {
                ::SetCursor(::LoadCursorW(nullptr, IDC_HAND));
                return TRUE;
            }
            break;
        case WM_ERASEBKGND:
            return 1;
        case WM_PAINT: {
            // Owned, so that an error while painting (the handler guard carries on) leaks nothing.
            PaintDc dc(control.window);
            SIZE size{control.rect.right - control.rect.left, control.rect.bottom - control.rect.top};
            UniqueMemoryDc memory(::CreateCompatibleDC(dc.get()));
            UniqueBitmap bitmap(::CreateCompatibleBitmap(dc.get(), size.cx, size.cy));
            SelectedObject selected(memory.get(), bitmap.get());
            if (control.parent) PaintScene(*control.parent, memory.get(), {control.rect.left, control.rect.top}, size);
            ::BitBlt(dc.get(), 0, 0, size.cx, size.cy, memory.get(), 0, 0, SRCCOPY);
            return 0;
        }
        case WM_MOUSEMOVE: {
            // Captured while held down, so this comes from outside too.
            bool entered = false;
            Repaint(control.window, control.drawn.PointerMoved(PointerInside(control.rect, lParam), entered));
            if (entered) {
                TRACKMOUSEEVENT track{sizeof(track), TME_LEAVE, control.window, 0};
                ::TrackMouseEvent(&track);
            }
            return 0;
        }
        case WM_MOUSELEAVE:
            Repaint(control.window, control.drawn.PointerLeft());
            return 0;
        case WM_LBUTTONDOWN:
            ::SetFocus(control.window);  // as a button or a link takes it when clicked
            ::SetCapture(control.window);
            Repaint(control.window, control.drawn.ButtonDown());
            return 0;
        case WM_LBUTTONUP: {
            if (!control.drawn.pressed()) return 0;
            DrawnState::Effect released = control.drawn.ButtonUp(PointerInside(control.rect, lParam));
            ::ReleaseCapture();
            if (Repaint(control.window, released)) Click(control);
            return 0;
        }
        case WM_GETDLGCODE: {
            // Enter is the control's own, not the dialog's default button's.
            const MSG* key = reinterpret_cast<const MSG*>(lParam);
            LRESULT code = control.kind() == ControlKind::ActionButton ? DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON : 0;
            if (clickable && key && key->message == WM_KEYDOWN && key->wParam == VK_RETURN) code |= DLGC_WANTMESSAGE;
            return code;
        }
        case WM_KEYDOWN: {
            bool repeat = lParam & (1 << 30);
            if (!clickable || repeat || !Usable(control.window)) break;
            if (wParam == VK_RETURN) {
                Click(control);
                return 0;
            }
            if (wParam == VK_SPACE && control.kind() == ControlKind::ActionButton) {
                // Down on Space, pressed on its release, as every Windows button.
                Repaint(control.window, control.drawn.SpaceDown());
                return 0;
            }
            break;
        }
        case WM_KEYUP:
            if (wParam == VK_SPACE && Repaint(control.window, control.drawn.SpaceUp())) {
                Click(control);
                return 0;
            }
            break;
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
            Repaint(control.window, control.drawn.FocusChanged());
            return 0;
        case kPressMessage:
            if (clickable && Usable(control.window)) Click(control);
            return 0;
        case WM_GETOBJECT:
            if (LRESULT answer = AnswerAccessibilityRequest(control.window, wParam, lParam, AccessibleFactsOf(control),
                                                            kPressMessage))
                return answer;
            break;
        default:
            break;
    }
    return ::DefWindowProcW(control.window, message, wParam, lParam);
}

}  // namespace kolvara
