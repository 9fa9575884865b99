/*
 * UniqueResource holds one value and asks its traits which value means empty and which call closes
 * it; ComPtr and ThreadInitialization do the same for references and thread set-up. Ownership
 * passes by moving, which leaves the source empty, so that each resource is closed once. The DC
 * classes can be neither copied nor moved: they live and end with their scope. Locals end in
 * reverse order, so declare a SelectedObject after both its DC and the object it selects.
 */
#pragma once
// One small move-only owner for each kind of resource the installer takes, so that
// every path, also one an error passes through, releases what it took.

#include <windows.h>

#include <utility>

namespace kolvara {

template <typename Traits>
class UniqueResource {
public:
    using Type = typename Traits::Type;

    UniqueResource() = default;
    // Takes ownership. Explicit, so that a raw handle does not become an owned one unnoticed.
    explicit UniqueResource(Type value) : value_(value) {}
    UniqueResource(UniqueResource&& other) noexcept : value_(other.release()) {}
    UniqueResource& operator=(UniqueResource&& other) noexcept {
        // release() empties the source before reset() closes what was held here, so two owners
        // never hold the same value.
        if (this != &other) reset(other.release());
        return *this;
    }
    UniqueResource(const UniqueResource&) = delete;
    UniqueResource& operator=(const UniqueResource&) = delete;
    ~UniqueResource() { reset(); }

    // Lends the value: the owner still closes it, so the caller must not.
    Type get() const { return value_; }
    // For an out-parameter: OpenProcessToken(..., token.put()).
    Type* put() {
        // The called function overwrites the slot without closing what is in it. The old resource
        // is gone even when that call then fails.
        reset();
        return &value_;
    }
    explicit operator bool() const { return value_ != Traits::Empty(); }
    // From here on the caller has to close the value.
    Type release() { return std::exchange(value_, Traits::Empty()); }
    void reset(Type value = Traits::Empty()) {
        // The new value is stored before the old one is closed, so value_ does not name a closed
        // resource. Pass a value other than the one held, since the held one is closed.
        Type old = std::exchange(value_, value);
        if (old != Traits::Empty()) Traits::Close(old);
    }

private:
    Type value_ = Traits::Empty();
};

struct HandleTraits {  // NULL is empty: OpenProcess, OpenProcessToken
    using Type = HANDLE;
    static Type Empty() { return nullptr; }
    static void Close(Type h) { ::CloseHandle(h); }
};
// Separate from HandleTraits because the failure value differs: a failed CreateFile kept in a
// UniqueHandle would test as true and be closed.
struct FileHandleTraits {  // INVALID_HANDLE_VALUE is empty: CreateFile, CreateToolhelp32Snapshot
    using Type = HANDLE;
    static Type Empty() { return INVALID_HANDLE_VALUE; }
    static void Close(Type h) { ::CloseHandle(h); }
};
// Search handles need FindClose; CloseHandle is not for them.
struct FindHandleTraits {
    using Type = HANDLE;
    static Type Empty() { return INVALID_HANDLE_VALUE; }
    static void Close(Type h) { ::FindClose(h); }
};
struct KeyTraits {
    using Type = HKEY;
    static Type Empty() { return nullptr; }
    static void Close(Type h) { ::RegCloseKey(h); }
};
// DeleteObject fails for a font, bitmap or pen still selected into a DC, so a SelectedObject must
// have put the old one back first.
template <typename Object>  // HFONT, HBITMAP, HPEN: CreateFontIndirect, CreateDIBSection, ExtCreatePen
struct GdiObjectTraits {
    using Type = Object;
    static Type Empty() { return nullptr; }
    static void Close(Type h) { ::DeleteObject(h); }
};
// For DCs the program created. One from GetDC is given back with ReleaseDC instead, as WindowDc
// does.
struct MemoryDcTraits {  // CreateCompatibleDC
    using Type = HDC;
    static Type Empty() { return nullptr; }
    static void Close(Type h) { ::DeleteDC(h); }
};
// When a call takes the memory over, as a successful SetClipboardData does, use release(), or it
// would be freed twice.
struct GlobalTraits {  // GlobalAlloc
    using Type = HGLOBAL;
    static Type Empty() { return nullptr; }
    static void Close(Type h) { ::GlobalFree(h); }
};
template <typename Block>  // CommandLineToArgvW, FormatMessage's buffer
struct LocalTraits {
    using Type = Block;
    static Type Empty() { return nullptr; }
    static void Close(Type h) { ::LocalFree(h); }
};

struct HeldMutexTraits {  // a mutex this thread owns: let go, then closed
    using Type = HANDLE;
    static Type Empty() { return nullptr; }
    // ReleaseMutex works only on the thread that owns the mutex, so the owner must be destroyed
    // there. Closing the handle alone would leave the mutex owned until the thread ends, and the
    // next waiter would see it as abandoned.
    static void Close(Type h) {
        ::ReleaseMutex(h);
        ::CloseHandle(h);
    }
};

using UniqueHandle = UniqueResource<HandleTraits>;
using UniqueHeldMutex = UniqueResource<HeldMutexTraits>;
using UniqueFile = UniqueResource<FileHandleTraits>;
using UniqueFind = UniqueResource<FindHandleTraits>;
using UniqueKey = UniqueResource<KeyTraits>;
using UniqueFont = UniqueResource<GdiObjectTraits<HFONT>>;
using UniqueBitmap = UniqueResource<GdiObjectTraits<HBITMAP>>;
using UniquePen = UniqueResource<GdiObjectTraits<HPEN>>;
using UniqueMemoryDc = UniqueResource<MemoryDcTraits>;
using UniqueGlobal = UniqueResource<GlobalTraits>;
template <typename Block>
using UniqueLocal = UniqueResource<LocalTraits<Block>>;

// BeginPaint ... EndPaint.
class PaintDc {
public:
    explicit PaintDc(HWND window) : window_(window), dc_(::BeginPaint(window, &paint_)) {}
    ~PaintDc() { ::EndPaint(window_, &paint_); }
    PaintDc(const PaintDc&) = delete;
    PaintDc& operator=(const PaintDc&) = delete;
    HDC get() const { return dc_; }

private:
    HWND window_;
    // Must stay declared before dc_: members are initialized in this order, and a later zeroing
    // would wipe what BeginPaint wrote, which EndPaint needs.
    PAINTSTRUCT paint_{};
    HDC dc_;
};

// GetDC ... ReleaseDC.
class WindowDc {
public:
    // A null window means the whole screen, here and in ReleaseDC.
    explicit WindowDc(HWND window) : window_(window), dc_(::GetDC(window)) {}
    ~WindowDc() {
        if (dc_) ::ReleaseDC(window_, dc_);
    }
    WindowDc(const WindowDc&) = delete;
    WindowDc& operator=(const WindowDc&) = delete;
    HDC get() const { return dc_; }
    explicit operator bool() const { return dc_ != nullptr; }

private:
    HWND window_;
    HDC dc_;
};

// Selects an object into a DC and puts the old one back.
class SelectedObject {
public:
    SelectedObject(HDC dc, HGDIOBJ object) : dc_(dc), old_(::SelectObject(dc, object)) {}
    ~SelectedObject() {
        // Null or HGDI_ERROR means the selection failed, so there is nothing to put back.
        if (old_ && old_ != HGDI_ERROR) ::SelectObject(dc_, old_);
    }
    SelectedObject(const SelectedObject&) = delete;
    SelectedObject& operator=(const SelectedObject&) = delete;

private:
    HDC dc_;
    HGDIOBJ old_;
};

// A COM interface pointer that releases its reference.
template <typename T>
class ComPtr {
public:
    ComPtr() = default;
    ComPtr(ComPtr&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
    ComPtr& operator=(ComPtr&& other) noexcept {
        if (this != &other) {
            reset();
            p_ = std::exchange(other.p_, nullptr);
        }
        return *this;
    }
    ComPtr(const ComPtr&) = delete;
    ComPtr& operator=(const ComPtr&) = delete;
    ~ComPtr() { reset(); }

    // Lends the pointer without adding a reference.
    T* get() const { return p_; }
    T* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }
    // For the out-parameter of CoCreateInstance and QueryInterface.
    void** put() {
        reset();
        // The cast hides the type, so the interface asked for must be T's own.
        return reinterpret_cast<void**>(&p_);
    }
    void reset() {
        // The pointer is cleared before Release runs, so code that Release calls back into finds
        // this owner already empty.
        if (p_) std::exchange(p_, nullptr)->Release();
    }

private:
    T* p_ = nullptr;
};

// Undoes a successful initialization of the thread (CoInitialize, OleInitialize) on
// the same thread.
template <typename Traits>
class ThreadInitialization {
public:
    ThreadInitialization() = default;
    // S_FALSE, for a thread already initialized, counts as success and needs its own undo. A
    // failure such as RPC_E_CHANGED_MODE must not be undone.
    explicit ThreadInitialization(HRESULT result) : initialized_(SUCCEEDED(result)) {}
    ThreadInitialization(ThreadInitialization&& other) noexcept
        : initialized_(std::exchange(other.initialized_, false)) {}
    ThreadInitialization& operator=(ThreadInitialization&& other) noexcept {
        if (this != &other) {
            End();
            initialized_ = std::exchange(other.initialized_, false);
        }
        return *this;
    }
    ThreadInitialization(const ThreadInitialization&) = delete;
    ThreadInitialization& operator=(const ThreadInitialization&) = delete;
    ~ThreadInitialization() { End(); }

private:
    void End() {
        // Clearing the flag as it is read keeps the undo from running twice.
        if (std::exchange(initialized_, false)) Traits::Undo();
    }
    bool initialized_ = false;
};

struct ComTraits {
    // Interface pointers must be released before this runs, so declare the ComApartment ahead of
    // the ComPtrs that depend on it.
    static void Undo() { ::CoUninitialize(); }
};
struct OleTraits {
    static void Undo() { ::OleUninitialize(); }
};
using ComApartment = ThreadInitialization<ComTraits>;
using OleSession = ThreadInitialization<OleTraits>;

}  // namespace kolvara
