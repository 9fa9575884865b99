/*
 * Works out a button's face pixel by pixel in memory, lets GDI draw the caption over it, and
 * copies the finished bitmap to the caller's dc. One palette serves both painters: its system flag
 * replaces the gradient bands and the light line with a flat face. Each pixel is blended from the
 * inside out, face, light line, border, then page, with shares that come from distances to rounded
 * rectangles. The focus line is painted separately on top, so a face that is kept need not be made
 * again when the focus moves.
 */
#include "action_button.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "pictures.h"

namespace kolvara::ui {
namespace {

// Channels run from 0 to 255 but stay fractional, so that several blends in a row are rounded just
// once, when the pixel is stored.
struct Rgb {
    double r, g, b;
};

Rgb FromColor(COLORREF c) { return {double(GetRValue(c)), double(GetGValue(c)), double(GetBValue(c))}; }
// A share of 1 gives over and 0 gives under: 255 over 55 at 0.25 gives 55 + 200 * 0.25 = 105. The
// share is not clamped here.
Rgb Mix(Rgb over, Rgb under, double share) {
    return {under.r + (over.r - under.r) * share, under.g + (over.g - under.g) * share,
            under.b + (over.b - under.b) * share};
}

// How much of the pixel centred at (x, y) lies inside a rectangle inset from the face
// by inset pixels on every side, with rounded corners: a signed distance, smoothed
// over one pixel, so that the curves need no other anti-aliasing.
double Coverage(double x, double y, SIZE size, double inset, double radius) {
    double halfW = size.cx / 2.0 - inset, halfH = size.cy / 2.0 - inset;
    // The radius may not exceed half of either side, or the straight part between the corners
    // would get a negative length.
    radius = std::min({radius, halfW, halfH});
    // qx and qy are measured from the corner's centre. For 100 by 60 with radius 23, the pixel at
    // (0.5, 0.5) has both at 22.5, a distance of 31.8 - 23 = 8.8, and so no coverage; (0.5, 30.5)
    // has a distance of -0.5 and full coverage.
    double qx = std::abs(x - size.cx / 2.0) - (halfW - radius);
    double qy = std::abs(y - size.cy / 2.0) - (halfH - radius);
    double outside = std::hypot(std::max(qx, 0.0), std::max(qy, 0.0));
    double distance = outside + std::min(std::max(qx, qy), 0.0) - radius;
    // A pixel whose centre lies right on the edge counts half.
    return std::clamp(0.5 - distance, 0.0, 1.0);
}

// Each band runs from its start colour in its first row to its end colour in its last. With a
// height of 60 and 55 per cent, rows 0 to 32 are the upper band and rows 33 to 59 the lower.
Rgb BandColor(const ButtonLook& look, int row, int height) {
    int boundary = height * look.gradient1EndPercent / 100;
    bool upper = row < boundary;
    int top = upper ? 0 : boundary;
    int rows = upper ? boundary : height - boundary;
    // A band of one row takes its start colour; this also avoids a division by zero.
    double t = rows > 1 ? double(row - top) / (rows - 1) : 0.0;
    return upper ? Mix(FromColor(look.upperEnd), FromColor(look.upperStart), t)
                 : Mix(FromColor(look.lowerEnd), FromColor(look.lowerStart), t);
}

}  // namespace

Palette MakePalette(bool highContrast) {
    // buttonFace and grayText stay 0, as PaintActionButton reads them only when system is set.
    if (!highContrast)
        return {false, RGB(0xFF, 0xFF, 0xFF),          RGB(0, 0, 0), RGB(0, 0, 0xFF), 0, RGB(0, 0, 0),
                0,     ::GetSysColor(COLOR_WINDOWTEXT)};
    // A snapshot in the order of Palette's fields: when the user changes colours, a new palette
    // has to be made.
    return {true,
            ::GetSysColor(COLOR_WINDOW),
            ::GetSysColor(COLOR_WINDOWTEXT),
            ::GetSysColor(COLOR_HOTLIGHT),
            ::GetSysColor(COLOR_BTNFACE),
            ::GetSysColor(COLOR_BTNTEXT),
            ::GetSysColor(COLOR_GRAYTEXT),
            ::GetSysColor(COLOR_HIGHLIGHT)};
}

bool SystemHighContrast() {
    HIGHCONTRASTW contrast{sizeof(contrast)};
    // A failed query counts as high contrast off.
    return ::SystemParametersInfoW(SPI_GETHIGHCONTRAST, sizeof(contrast), &contrast, 0) &&
           (contrast.dwFlags & HCF_HIGHCONTRASTON);
}

void PaintActionButton(HDC dc, SIZE size, ButtonState state, bool enabled, std::wstring_view caption, HFONT captionFont,
                       const Palette& palette, bool keyed) {
    if (size.cx <= 0 || size.cy <= 0) return;
    // The state is the index, so the order of ButtonState must match that of kButtonLooks.
    const ButtonLook& look = kButtonLooks[static_cast<size_t>(state)];
    const Rgb white = FromColor(palette.page);
    // With high contrast a plain face in the user's colours, its border in the text's.
    const Rgb border = FromColor(palette.system ? palette.buttonText : ::GetSysColor(COLOR_MENUHILIGHT));
    const Rgb light = FromColor(look.light);
    const double lightShare = look.lightOpacity / 255.0;
    const double radius = kButtonCornerRadius, width = kButtonBorderWidth;

    void* bits = nullptr;
    UniqueBitmap bitmap = CreateTopDownBitmap(dc, size.cx, size.cy, &bits);
    if (!bits) return;
    auto* pixels = static_cast<std::uint32_t*>(bits);

    for (int y = 0; y < size.cy; ++y) {
        Rgb face = palette.system ? FromColor(palette.buttonFace) : BandColor(look, y, size.cy);
        for (int x = 0; x < size.cx; ++x) {
            double px = x + 0.5, py = y + 0.5;
            double outer = Coverage(px, py, size, 0, radius);
            // The radius shrinks with the inset, 23 to 20 to 19, which keeps the three curves
            // concentric and the border equally wide around the corners.
            double insideBorder = Coverage(px, py, size, width, radius - width);
            double insideLight = Coverage(px, py, size, width + 1, radius - width - 1);
            // The difference of the two coverages is a ring one pixel wide, just inside the
            // border.
            Rgb c = palette.system ? face : Mix(light, face, (insideBorder - insideLight) * lightShare);
            // This also colours everything beyond the face, so the blend with the page must come
            // after it.
            c = Mix(border, c, 1.0 - insideBorder);
            c = Mix(c, white, outer);  // the page's white outside the face
            // RGB puts its first argument in the low byte, where a bitmap's pixel holds blue;
            // hence the swapped order.
            pixels[y * size.cx + x] = RGB(std::lround(c.b), std::lround(c.g), std::lround(c.r));
        }
    }

    UniqueMemoryDc memory(::CreateCompatibleDC(dc));
    SelectedObject selectedBitmap(memory.get(), bitmap.get());
    {
        // GDI may batch the text, so it is flushed at the end of this block, before the pixels are
        // read directly below.
        SelectedObject selectedFont(memory.get(), captionFont);
        ::SetBkMode(memory.get(), TRANSPARENT);
        ::SetTextColor(memory.get(), palette.system && !enabled ? palette.grayText : palette.buttonText);
        RECT box{0, 0, size.cx, size.cy};
        ::DrawTextW(memory.get(), caption.data(), static_cast<int>(caption.size()), &box,
                    DT_CENTER | DT_VCENTER | DT_SINGLELINE | (keyed ? 0 : DT_NOPREFIX));
        ::GdiFlush();
    }
    // Done after the caption is drawn, so that its text turns grey too. High contrast has already
    // used the user's grey text colour instead.
    if (!enabled && !palette.system) {
        for (int i = 0; i < size.cx * size.cy; ++i) {
            std::uint32_t p = pixels[i];
            // The macros read a swapped pixel, so GetBValue gives red here. Red 204, green 229 and
            // blue 252 become 224 in all three channels.
            auto grey = static_cast<std::uint32_t>(
                std::lround(0.299 * GetBValue(p) + 0.587 * GetGValue(p) + 0.114 * GetRValue(p)));
            pixels[i] = grey | (grey << 8) | (grey << 16);
        }
    }
    ::BitBlt(dc, 0, 0, size.cx, size.cy, memory.get(), 0, 0, SRCCOPY);
}

void PaintActionButtonFocus(HDC dc, SIZE size, const Palette& palette) {
    LOGBRUSH ink{BS_SOLID, palette.focus, 0};
    // Every other pixel, as the system's own focus rectangle.
    UniquePen pen(::ExtCreatePen(PS_COSMETIC | PS_ALTERNATE, 1, &ink, 0, nullptr));
    if (!pen) return;
    SelectedObject selectedPen(dc, pen.get());
    // Without the empty brush, RoundRect would fill the face and hide the caption.
    SelectedObject selectedBrush(dc, ::GetStockObject(NULL_BRUSH));
    // With an inset of 5 the radius is 23 - 5 = 18, so the diameter is 36 and the line runs
    // parallel to the face's edge.
    const int inset = kButtonFocusInset, diameter = 2 * (kButtonCornerRadius - inset);
    ::RoundRect(dc, inset, inset, size.cx - inset, size.cy - inset, diameter, diameter);
}

}  // namespace kolvara::ui
