#include "main_window.h"

#include <oleacc.h>

#include "accessibility.h"
#include "action_button.h"
#include "system/text.h"
#include "window_parts.h"

// What the form shows: each page's scene of drawn controls, painted under whichever of
// them asks, and what each control tells accessibility clients.

namespace kolvara::ui {

using namespace system;
using namespace window_parts;

void MainWindow::PaintUnder(const DrawnControl& drawn, HDC dc, SIZE size) {
    const ControlState* control = StateOf(drawn);
    if (!control || !control->parent) return;
    // Where the window lies, which may be only the part of the control's place that its
    // parent shows (the banner's).
    RECT placed{};
    ::GetWindowRect(control->window, &placed);
    ::MapWindowPoints(nullptr, control->parent->window, reinterpret_cast<POINT*>(&placed), 2);
    PaintScene(*control->parent, dc, {placed.left, placed.top}, size);
}

AccessibleFacts MainWindow::FactsOf(const DrawnControl& drawn) const {
    const ControlState* control = StateOf(drawn);
    return control ? AccessibleFactsOf(*control) : AccessibleFacts{0, L"", L"", L""};
}

void MainWindow::PaintScene(const ControlState& page, HDC dc, POINT origin, SIZE size) {
    RECT all{0, 0, size.cx, size.cy};
    ::FillRect(dc, &all, PageBrush());
    // Only the controls that meet the area painted, which is the painting control's own.
    RECT area{origin.x, origin.y, origin.x + size.cx, origin.y + size.cy};
    for (const auto& control : controls_) {
        if (control->parent != &page || !IsDrawn(control->kind())) continue;
        // A link's focus rectangle lies in the room around its text.
        SIZE room = control->kind() == ControlKind::LinkLabel ? kLinkFocusRoom : SIZE{0, 0};
        RECT reach = control->rect, overlap;
        ::InflateRect(&reach, room.cx, room.cy);
        if (!::IntersectRect(&overlap, &reach, &area)) continue;
        if (!(::GetWindowLongPtrW(control->window, GWL_STYLE) & WS_VISIBLE)) continue;
        int saved = ::SaveDC(dc);
        ::SetViewportOrgEx(dc, control->rect.left - origin.x, control->rect.top - origin.y, nullptr);
        ::IntersectClipRect(dc, -room.cx, -room.cy, control->rect.right - control->rect.left + room.cx,
                            control->rect.bottom - control->rect.top + room.cy);
        PaintControl(*control, dc);
        ::RestoreDC(dc, saved);
    }
}

void MainWindow::PaintControl(const ControlState& control, HDC dc) {
    RECT box{0, 0, control.rect.right - control.rect.left, control.rect.bottom - control.rect.top};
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
            int saved = ::SaveDC(dc);
            // The underline ends where the last letter's ink does, not with its advance.
            if (link && control.inkRight > 0) ::IntersectClipRect(dc, 0, 0, control.inkRight, box.bottom);
            ::DrawTextW(dc, control.text.c_str(), -1, &box, DT_LEFT | DT_TOP | DT_SINGLELINE | DT_NOPREFIX);
            ::RestoreDC(dc, saved);
            break;
        }
        case ControlKind::ActionButton: {
            control.drawn->PaintFace(dc, {box.right, box.bottom}, [&](HDC canvas, ButtonState look, bool enabled) {
                int height = control.description->textHeights[static_cast<size_t>(look)];
                bool keyed = cues_.accessKeys() && !control.keyedText.empty();
                PaintActionButton(canvas, {box.right, box.bottom}, look, enabled,
                                  keyed ? control.keyedText : control.text, CaptionFont(height), palette_, keyed);
            });
            break;
        }
        default:
            break;
    }
    // Where the window shows where the keyboard is: a link's around its text, with room.
    if (!cues_.focus()) return;
    if (control.kind() == ControlKind::LinkLabel) {
        ::OffsetViewportOrgEx(dc, -kLinkFocusRoom.cx, -kLinkFocusRoom.cy, nullptr);
        control.drawn->PaintFocus(dc, {box.right + 2 * kLinkFocusRoom.cx, box.bottom + 2 * kLinkFocusRoom.cy},
                                  palette_);
        return;
    }
    control.drawn->PaintFocus(dc, {box.right, box.bottom}, palette_);
}

AccessibleFacts MainWindow::AccessibleFactsOf(const ControlState& control) const {
    AccessibleFacts standard{0, L"", L"", L"", L""};  // the system's, but for what is set here
    switch (control.kind()) {
        case ControlKind::PageContainer:
        case ControlKind::Page:
            // A container never takes the keyboard; Page1 lists its controls as they are read.
            standard.removedState = STATE_SYSTEM_FOCUSABLE;
            if (control.description->name == "Page1")
                for (ControlName name : kPage1ReadingOrder)
                    if (HWND child = Control(name)) standard.children.push_back(child);
            return standard;
        case ControlKind::ProgressBar:
            // It holds the keyboard only while a procedure runs.
            if (state_.busy && procedureRunning_)
                standard.addedState = STATE_SYSTEM_BUSY;
            else
                standard.removedState = STATE_SYSTEM_FOCUSABLE;
            return standard;
        case ControlKind::RadioButton:
            // The name without the access key's mark, the key as its shortcut, and the
            // question it answers.
            standard.name = control.text;
            standard.keyboardShortcut = KeyboardShortcut(*control.description);
            if (ControlState* question = Find("Label6")) standard.description = question->text;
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

HBRUSH MainWindow::PageBrush() const {
    return palette_.system ? ::GetSysColorBrush(COLOR_WINDOW) : static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH));
}

HFONT MainWindow::CaptionFont(int height) {
    for (auto& [size, font] : captionFonts_)
        if (size == height) return static_cast<HFONT>(font.get());
    captionFonts_.emplace_back(height, MakeFont(baseFont_, FW_BOLD, height, false, CLEARTYPE_QUALITY));
    return static_cast<HFONT>(captionFonts_.back().second.get());
}

}  // namespace kolvara::ui
