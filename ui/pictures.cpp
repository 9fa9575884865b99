#include "pictures.h"

#include <objbase.h>

#include <cstring>

#include "system/system_library.h"

namespace kolvara {
namespace {

// The few entries of GDI+'s flat interface that decoding needs. GDI+ is loaded from
// the system folder by name, never from beside the installer.
struct GdiplusStartupInput {
    UINT32 GdiplusVersion = 1;
    void* DebugEventCallback = nullptr;
    BOOL SuppressBackgroundThread = FALSE;
    BOOL SuppressExternalCodecs = FALSE;
};
struct GpRect {
    INT X, Y, Width, Height;
};
struct GpBitmapData {
    UINT Width, Height;
    INT Stride;
    INT PixelFormat;
    void* Scan0;
    UINT_PTR Reserved;
};
constexpr INT kPixelFormat32bppPARGB = 0x000E200B;
constexpr UINT kImageLockModeRead = 1;

using Startup = INT(WINAPI*)(ULONG_PTR*, const GdiplusStartupInput*, void*);
using Shutdown = void(WINAPI*)(ULONG_PTR);
using CreateFromStream = INT(WINAPI*)(IStream*, void**);
using GetDimension = INT(WINAPI*)(void*, UINT*);
using LockBits = INT(WINAPI*)(void*, const GpRect*, UINT, INT, GpBitmapData*);
using UnlockBits = INT(WINAPI*)(void*, GpBitmapData*);
using DisposeImage = INT(WINAPI*)(void*);


}  // namespace

UniqueGdiObject CreateTopDownBitmap(HDC dc, int width, int height, void** bits) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    *bits = nullptr;
    return UniqueGdiObject(::CreateDIBSection(dc, &info, DIB_RGB_COLORS, bits, nullptr, 0));
}

DecodedImage DecodePng(std::span<const std::byte> png) {
    DecodedImage image;
    // GDI+ decodes PNG through WIC, which it loads on first use; loaded ahead here so
    // that it comes from the system folder too (Wine searches beside the program then).
    // GDI+ itself is side by side: on Windows XP it lives only there.
    SystemLibrary(L"windowscodecs.dll");
    auto startup = SideBySideFunction<Startup>(L"gdiplus.dll", "GdiplusStartup");
    auto shutdown = SideBySideFunction<Shutdown>(L"gdiplus.dll", "GdiplusShutdown");
    auto create = SideBySideFunction<CreateFromStream>(L"gdiplus.dll", "GdipCreateBitmapFromStream");
    auto width = SideBySideFunction<GetDimension>(L"gdiplus.dll", "GdipGetImageWidth");
    auto height = SideBySideFunction<GetDimension>(L"gdiplus.dll", "GdipGetImageHeight");
    auto lock = SideBySideFunction<LockBits>(L"gdiplus.dll", "GdipBitmapLockBits");
    auto unlock = SideBySideFunction<UnlockBits>(L"gdiplus.dll", "GdipBitmapUnlockBits");
    auto dispose = SideBySideFunction<DisposeImage>(L"gdiplus.dll", "GdipDisposeImage");
    if (!startup || !shutdown || !create || !width || !height || !lock || !unlock || !dispose) return image;

    ULONG_PTR token = 0;
    GdiplusStartupInput input;
    if (startup(&token, &input, nullptr) != 0) return image;
    HGLOBAL copy = ::GlobalAlloc(GMEM_MOVEABLE, png.size());
    IStream* stream = nullptr;
    if (void* locked = copy ? ::GlobalLock(copy) : nullptr) {
        std::memcpy(locked, png.data(), png.size());
        ::GlobalUnlock(copy);
        if (FAILED(::CreateStreamOnHGlobal(copy, TRUE, &stream))) stream = nullptr;
    }
    if (copy && !stream) ::GlobalFree(copy);
    void* bitmap = nullptr;
    if (stream && create(stream, &bitmap) == 0) {
        UINT w = 0, h = 0;
        width(bitmap, &w);
        height(bitmap, &h);
        GpRect all{0, 0, static_cast<INT>(w), static_cast<INT>(h)};
        GpBitmapData data{};
        if (lock(bitmap, &all, kImageLockModeRead, kPixelFormat32bppPARGB, &data) == 0) {
            image.width = static_cast<int>(w);
            image.height = static_cast<int>(h);
            image.pixels.resize(static_cast<size_t>(w) * h);
            for (UINT row = 0; row < h; ++row)
                std::memcpy(image.pixels.data() + static_cast<size_t>(row) * w,
                            static_cast<const std::byte*>(data.Scan0) + static_cast<ptrdiff_t>(row) * data.Stride,
                            w * 4);
            unlock(bitmap, &data);
        }
        dispose(bitmap);
    }
    if (stream) stream->Release();
    shutdown(token);
    return image;
}

Picture::Picture(const DecodedImage& image) : width_(image.width), height_(image.height) {
    if (image.pixels.empty()) return;
    void* bits = nullptr;
    bitmap_ = CreateTopDownBitmap(nullptr, width_, height_, &bits);
    if (bits) std::memcpy(bits, image.pixels.data(), image.pixels.size() * 4);
}

Picture Picture::FromResource(const wchar_t* name) {
    HRSRC found = ::FindResourceW(nullptr, name, MAKEINTRESOURCEW(10));  // RT_RCDATA
    HGLOBAL loaded = found ? ::LoadResource(nullptr, found) : nullptr;
    const void* data = loaded ? ::LockResource(loaded) : nullptr;
    if (!data) return {};
    return Picture(DecodePng({static_cast<const std::byte*>(data), ::SizeofResource(nullptr, found)}));
}

void Picture::Draw(HDC dc, int x, int y) const {
    if (!bitmap_) return;
    HDC source = ::CreateCompatibleDC(dc);
    HGDIOBJ old = ::SelectObject(source, bitmap_.get());
    BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    ::GdiAlphaBlend(dc, x, y, width_, height_, source, 0, 0, width_, height_, blend);
    ::SelectObject(source, old);
    ::DeleteDC(source);
}

}  // namespace kolvara
