#pragma once
// The drawn gradient button of the action buttons: its looks, and its painter.

#include <windows.h>

#include <array>
#include <string_view>

#include "drawn_state.h"

namespace kolvara::ui {

// The colours the window paints with: its own, or with high contrast on the user's.
struct Palette {
    bool system = false;  // high contrast: every colour below is the system's
    COLORREF page, text, link, buttonFace, buttonText, grayText, focus;
};

// High contrast asks for the system's colours; otherwise the window's own, with only
// the buttons' border in the system's menu-highlight colour.
Palette MakePalette(bool highContrast);

// Whether the user has turned high contrast on (which Wine never reports).
bool SystemHighContrast();

struct ButtonLook {
    int gradient1EndPercent;  // where the upper band ends, in per cent of the height
    COLORREF upperStart, upperEnd;
    COLORREF lowerStart, lowerEnd;
    COLORREF light;  // the line just inside the border
    BYTE lightOpacity;
};

// StateNormal, StateHover, StateClicked.
inline constexpr std::array<ButtonLook, 3> kButtonLooks{{
    {50, RGB(0xFF, 0xFF, 0xFF), RGB(0xF3, 0xF3, 0xF3), RGB(0xEC, 0xEC, 0xEC), RGB(0xD2, 0xE6, 0xEF),
     RGB(0xFF, 0xFF, 0xFF), 200},
    {50, RGB(0xCC, 0xE5, 0xFC), RGB(0xA1, 0xD1, 0xF9), RGB(0x8F, 0xCA, 0xFB), RGB(0xCF, 0xF5, 0xFD),
     RGB(0xFF, 0xFF, 0xFF), 200},
    {55, RGB(0x90, 0xC3, 0xF1), RGB(0x71, 0xB4, 0xEF), RGB(0x61, 0xAD, 0xF0), RGB(0x93, 0xCE, 0xF1),
     RGB(0x80, 0x80, 0x80), 100},
}};

inline constexpr int kButtonCornerRadius = 23;
inline constexpr int kButtonBorderWidth = 3;
inline constexpr int kButtonFocusInset = kButtonBorderWidth + 2;  // just past the light line, clear of the caption

// Paints the whole button into dc at (0, 0): the rounded face with its bands, border
// and light line, the caption, and the page's white in the corners. A disabled button
// is painted in grey scale.
// With keyed, the caption's "&" marks the letter to underline (the access key).
void PaintActionButton(HDC dc, SIZE size, ButtonState state, bool enabled, std::wstring_view caption, HFONT captionFont,
                       const Palette& palette, bool keyed = false);

// The keyboard focus on a button at (0, 0): a dotted line that follows the rounded
// face just inside its border, where the caption never reaches.
void PaintActionButtonFocus(HDC dc, SIZE size, const Palette& palette);

}  // namespace kolvara::ui
