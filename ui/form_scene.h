#pragma once
// What the form looks like: its palette, its fonts, and the scene of each page, which
// the page's drawn controls show wherever they lie. Private to ui/.

#include <windows.h>

#include <utility>
#include <vector>

#include "action_button.h"
#include "form_control.h"
#include "key_rules.h"
#include "keyboard_home.h"
#include "system/win_handles.h"
#include "control_text.h"
#include "window_binding.h"

namespace kolvara::ui {

class FormScene {
public:
    // As the frame is made: the colours (the system's with high contrast) and the
    // system's message font, which every text of the form is made from.
    void Start(bool highContrast, const LOGFONTW& messageFont) {
        palette_ = MakePalette(highContrast);
        baseFont_ = messageFont;
        font_ = MakeFont(baseFont_, baseFont_.lfWeight, 0, false);
        linkFont_ = MakeFont(baseFont_, baseFont_.lfWeight, kLinkTextHeight, true);
    }
    void SetHighContrast(bool highContrast) { palette_ = MakePalette(highContrast); }

    const Palette& palette() const { return palette_; }
    HBRUSH PageBrush() const;
    const LOGFONTW& MessageFont() const { return baseFont_; }
    HFONT TextFont() const { return font_.get(); }
    HFONT LinkFont() const { return linkFont_.get(); }
    // The message font's face at that height, made once: for the scope's column where
    // the system's is too large.
    HFONT ColumnFont(LONG height);

    // The scene of the control's page where the control lies, into dc from the control's
    // top-left corner; size is the control's. cues: whether the focus and the access keys show.
    void PaintUnder(FormControls controls, const FormControl& control, HDC dc, SIZE size, const Cues& cues);

private:
    void PaintScene(FormControls controls, const FormControl& page, HDC dc, POINT origin, SIZE size, const Cues& cues);
    void PaintControl(FormControls controls, const FormControl& control, HDC dc, const Cues& cues);
    HFONT CaptionFont(int height);

    Palette palette_ = MakePalette(false);
    UniqueFont font_, linkFont_;
    LOGFONTW baseFont_{};
    std::vector<std::pair<int, UniqueFont>> captionFonts_;  // by character height
    std::vector<std::pair<LONG, UniqueFont>> columnFonts_;  // by the height as the system's font counts it
};

}  // namespace kolvara::ui
