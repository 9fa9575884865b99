#pragma once
// The window's PNG pictures, decoded once with GDI+ into premultiplied 32-bit bitmaps
// that GDI can blend without GDI+ at paint time.

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "system/win_handles.h"

namespace kolvara::ui {

// A 32-bit bitmap of width x height with its top row first, and where its pixels lie;
// empty (and bits nullptr) when it cannot be had.
UniqueBitmap CreateTopDownBitmap(HDC dc, int width, int height, void** bits);

struct DecodedImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;  // premultiplied BGRA, top row first
};

// Empty when GDI+ is missing or the bytes are no picture it knows.
DecodedImage DecodePng(std::span<const std::byte> png);

class Picture {
public:
    Picture() = default;
    explicit Picture(const DecodedImage& image);
    static Picture FromResource(const wchar_t* name);

    // At natural size with its top-left corner at (x, y), blended over what is there.
    void Draw(HDC dc, int x, int y) const;

private:
    int width_ = 0;
    int height_ = 0;
    UniqueBitmap bitmap_;
};

}  // namespace kolvara::ui
