#include "form_scene.h"

#include "system/text.h"
#include "control_text.h"
#include "window_binding.h"

namespace kolvara::ui {

void FormScene::PaintUnder(FormControls controls, const FormControl& painting, HDC dc, SIZE size, const Cues& cues) {
    const FormControl* page = painting.parent;
    if (!page) return;
    // Where the window lies, which may be only the part of the control's place that its
    // parent shows (the banner's).
    RECT placed{};
    ::GetWindowRect(painting.window, &placed);
    ::MapWindowPoints(nullptr, page->window, reinterpret_cast<POINT*>(&placed), 2);
    POINT origin{placed.left, placed.top};
    RECT all{0, 0, size.cx, size.cy};
    ::FillRect(dc, &all, PageBrush());
    // Only the controls that meet the area painted, which is the painting control's own.
    RECT area{origin.x, origin.y, origin.x + size.cx, origin.y + size.cy};
    for (const auto& control : controls) {
        if (control->parent != page || !IsDrawn(control->kind())) continue;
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
        PaintControl(controls, *control, dc, cues);
        ::RestoreDC(dc, saved);
    }
}

void FormScene::PaintControl(FormControls controls, const FormControl& control, HDC dc, const Cues& cues) {
    RECT box{0, 0, control.rect.right - control.rect.left, control.rect.bottom - control.rect.top};
    ::SetBkMode(dc, TRANSPARENT);
    switch (control.kind()) {
        case ControlKind::Picture: {
            // At natural size from the top-left corner, cut to the control. In the user's
            // colours no text stands on the brand picture: where a text of the same page
            // lies over it, the picture is left out and the page's colour shows.
            int saved = ::SaveDC(dc);
            if (palette_.system && control.description->action == ControlAction::None)
                for (const auto& text : controls) {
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
                bool keyed = cues.accessKeys() && !control.keyedText.empty();
                PaintActionButton(canvas, {box.right, box.bottom}, look, enabled,
                                  keyed ? control.keyedText : control.text, CaptionFont(height), palette_, keyed);
            });
            break;
        }
        default:
            break;
    }
    // Where the window shows where the keyboard is: a link's around its text, with room.
    if (!cues.focus()) return;
    if (control.kind() == ControlKind::LinkLabel) {
        ::OffsetViewportOrgEx(dc, -kLinkFocusRoom.cx, -kLinkFocusRoom.cy, nullptr);
        control.drawn->PaintFocus(dc, {box.right + 2 * kLinkFocusRoom.cx, box.bottom + 2 * kLinkFocusRoom.cy},
                                  palette_);
        return;
    }
    control.drawn->PaintFocus(dc, {box.right, box.bottom}, palette_);
}

HBRUSH FormScene::PageBrush() const {
    return palette_.system ? ::GetSysColorBrush(COLOR_WINDOW) : static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH));
}

HFONT FormScene::CaptionFont(int height) {
    for (auto& [size, font] : captionFonts_)
        if (size == height) return static_cast<HFONT>(font.get());
    captionFonts_.emplace_back(height, MakeFont(baseFont_, FW_BOLD, height, false, CLEARTYPE_QUALITY));
    return static_cast<HFONT>(captionFonts_.back().second.get());
}

HFONT FormScene::ColumnFont(LONG height) {
    // The sign of the system's height says whether it counts the cell or the character.
    LONG signedHeight = baseFont_.lfHeight < 0 ? -height : height;
    for (auto& [size, font] : columnFonts_)
        if (size == signedHeight) return font.get();
    LOGFONTW wanted = baseFont_;
    wanted.lfHeight = signedHeight;
    wanted.lfWidth = 0;
    columnFonts_.emplace_back(signedHeight, UniqueFont(::CreateFontIndirectW(&wanted)));
    return columnFonts_.back().second.get();
}

}  // namespace kolvara::ui
