/*
 * Turns PNG bytes into bitmaps that GDI can blend. FromResource passes a resource's bytes to
 * DecodePng, which copies the pixels out of GDI+ into a plain vector; the Picture constructor
 * copies that vector into a DIB section, and Draw blends the section onto a device context. GDI+
 * runs only within one DecodePng call. A failed step leaves an empty image or a null bitmap, for
 * which Draw does nothing, so failure shows as a picture not drawn.
 */
#include "pictures.h"

#include <objbase.h>
#include <gdiplus.h>

#include <cstring>

#include "system/resources.h"
#include "system/system_library.h"

namespace kolvara::ui {

using namespace system;
namespace {

// GDI+'s flat interface as its header declares it, each entry looked up by name: GDI+
// is loaded side by side, never from beside the installer, and not linked.
namespace gp = Gdiplus;
namespace flat = Gdiplus::DllExports;
using Startup = decltype(&gp::GdiplusStartup);
using Shutdown = decltype(&gp::GdiplusShutdown);
using CreateFromStream = decltype(&flat::GdipCreateBitmapFromStream);
using GetWidth = decltype(&flat::GdipGetImageWidth);
using GetHeight = decltype(&flat::GdipGetImageHeight);
using LockBits = decltype(&flat::GdipBitmapLockBits);
using UnlockBits = decltype(&flat::GdipBitmapUnlockBits);
using DisposeImage = decltype(&flat::GdipDisposeImage);

// GdiplusStartup ... GdiplusShutdown.
class GdiplusSession {
public:
    GdiplusSession(Startup startup, Shutdown shutdown) : shutdown_(shutdown) {
        gp::GdiplusStartupInput input;
        // The token is valid only after a successful start, so the destructor shuts down only
        // then.
        started_ = startup(&token_, &input, nullptr) == gp::Ok;
    }
    ~GdiplusSession() {
        if (started_) shutdown_(token_);
    }
    GdiplusSession(const GdiplusSession&) = delete;
    GdiplusSession& operator=(const GdiplusSession&) = delete;
    explicit operator bool() const { return started_; }

private:
    Shutdown shutdown_;
    ULONG_PTR token_ = 0;
    bool started_ = false;
};

// A GDI+ image; declared after the session, so that it goes while the session runs.
class GdiplusImage {
public:
    explicit GdiplusImage(DisposeImage dispose) : dispose_(dispose) {}
    ~GdiplusImage() {
        if (image_) dispose_(image_);
    }
    GdiplusImage(const GdiplusImage&) = delete;
    GdiplusImage& operator=(const GdiplusImage&) = delete;
    gp::GpBitmap* get() const { return image_; }
    // For a GDI+ call to fill. Use it once per object: a second image written here would replace
    // the first without disposing of it.
    gp::GpBitmap** put() { return &image_; }

private:
    DisposeImage dispose_;
    gp::GpBitmap* image_ = nullptr;
};

}  // namespace

UniqueBitmap CreateTopDownBitmap(HDC dc, int width, int height, void** bits) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    // A negative height puts the top row first in memory, the order DecodedImage uses, so the
    // constructor below can copy all rows at once.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    *bits = nullptr;
    return UniqueBitmap(::CreateDIBSection(dc, &info, DIB_RGB_COLORS, bits, nullptr, 0));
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
    auto width = SideBySideFunction<GetWidth>(L"gdiplus.dll", "GdipGetImageWidth");
    auto height = SideBySideFunction<GetHeight>(L"gdiplus.dll", "GdipGetImageHeight");
    auto lock = SideBySideFunction<LockBits>(L"gdiplus.dll", "GdipBitmapLockBits");
    auto unlock = SideBySideFunction<UnlockBits>(L"gdiplus.dll", "GdipBitmapUnlockBits");
    auto dispose = SideBySideFunction<DisposeImage>(L"gdiplus.dll", "GdipDisposeImage");
    if (!startup || !shutdown || !create || !width || !height || !lock || !unlock || !dispose) return image;

    // Locals go in reverse order: the image, then the stream it may still read from, and the
    // session last.
    GdiplusSession session(startup, shutdown);
    if (!session) return image;
    // The memory must be movable for CreateStreamOnHGlobal. With no bytes the handle has nothing
    // to lock, so empty input ends at the check below.
    UniqueGlobal copy(::GlobalAlloc(GMEM_MOVEABLE, png.size()));
    void* locked = copy ? ::GlobalLock(copy.get()) : nullptr;
    if (!locked) return image;
    std::memcpy(locked, png.data(), png.size());
    ::GlobalUnlock(copy.get());
    ComPtr<IStream> stream;
    // TRUE hands the memory to the stream, but only on success; until then copy still owns it and
    // frees it on return.
    if (FAILED(::CreateStreamOnHGlobal(copy.get(), TRUE, reinterpret_cast<IStream**>(stream.put())))) return image;
    copy.release();  // the stream frees it with its last reference
    GdiplusImage bitmap(dispose);
    if (create(stream.get(), bitmap.put()) != gp::Ok) return image;
    UINT w = 0, h = 0;
    width(bitmap.get(), &w);
    height(bitmap.get(), &h);
    gp::GpRect all(0, 0, static_cast<INT>(w), static_cast<INT>(h));
    gp::BitmapData data{};
    // Asks GDI+ to convert whatever the PNG holds to premultiplied 32-bit pixels, the form
    // GdiAlphaBlend needs.
    if (lock(bitmap.get(), &all, gp::ImageLockModeRead, PixelFormat32bppPARGB, &data) != gp::Ok) return image;
    image.width = static_cast<int>(w);
    image.height = static_cast<int>(h);
    image.pixels.resize(static_cast<size_t>(w) * h);
    // Copied row by row because Stride is in bytes, may exceed w * 4 and may be negative; the
    // signed cast keeps its sign. With w 10 and Stride 48, row 2 is read at byte 96 and written at
    // pixel 20.
    for (UINT row = 0; row < h; ++row)
        std::memcpy(image.pixels.data() + static_cast<size_t>(row) * w,
                    static_cast<const std::byte*>(data.Scan0) + static_cast<ptrdiff_t>(row) * data.Stride, w * 4);
    unlock(bitmap.get(), &data);
    return image;
}

Picture::Picture(const DecodedImage& image) : width_(image.width), height_(image.height) {
    if (image.pixels.empty()) return;
    void* bits = nullptr;
    bitmap_ = CreateTopDownBitmap(nullptr, width_, height_, &bits);
    // 32-bit rows have no padding, so the vector and the section have the same layout and size.
    // bits stays null when the section could not be made.
    if (bits) std::memcpy(bits, image.pixels.data(), image.pixels.size() * 4);
}

Picture Picture::FromResource(const wchar_t* name) {
    std::span<const std::byte> png = ResourceBytes(MAKEINTRESOURCEW(10), name);  // RT_RCDATA
    if (png.empty()) return {};
    return Picture(DecodePng(png));
}

void Picture::Draw(HDC dc, int x, int y) const {
    if (!bitmap_) return;
    UniqueMemoryDc source(::CreateCompatibleDC(dc));
    // Declared after the memory DC, so it is destroyed before the DC it refers to.
    SelectedObject selected(source.get(), bitmap_.get());
    // The constant alpha of 255 leaves the pixel's own alpha in charge. Colours are already
    // multiplied by it: a red of 40 at alpha 51 over a red of 100 gives 40 + 100 * 204 / 255 =
    // 120.
    BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    ::GdiAlphaBlend(dc, x, y, width_, height_, source.get(), 0, 0, width_, height_, blend);
}

}  // namespace kolvara::ui
