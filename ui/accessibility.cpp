/*
 * Builds the object handed to an accessibility client that asks about a control's client area. A
 * request goes through AnswerAccessibilityRequest, which loads the library functions, has the
 * system create its standard object for the window, wraps that object together with the control's
 * facts, and turns the wrapper into the message result. A role of 0 in the facts makes the wrapper
 * mostly pass calls on to the standard object; another role makes it answer name, value, role,
 * state and action from the facts. The standard object must exist before the wrapper does, because
 * the methods use it without a check.
 */
#include "accessibility.h"

#include <oleacc.h>

#include <atomic>
#include <utility>

#include "system/system_library.h"
#include "system/win_handles.h"

namespace kolvara::ui {

using namespace system;
namespace {

// oleacc is not a library Windows guarantees to find first, and it is needed only
// when a client asks: loaded from the system folder then.
struct AccessibilityLibrary {
    // decltype only takes the function's type and never refers to the function itself, so these
    // members add no import of either library to the program.
    decltype(&::CreateStdAccessibleObject) createStandard =
        SystemFunction<decltype(&::CreateStdAccessibleObject)>(L"oleacc.dll", "CreateStdAccessibleObject");
    decltype(&::LresultFromObject) resultFromObject =
        SystemFunction<decltype(&::LresultFromObject)>(L"oleacc.dll", "LresultFromObject");
    decltype(&::AccessibleObjectFromWindow) fromWindow =
        SystemFunction<decltype(&::AccessibleObjectFromWindow)>(L"oleacc.dll", "AccessibleObjectFromWindow");
    decltype(&::SysAllocString) allocString =
        SystemFunction<decltype(&::SysAllocString)>(L"oleaut32.dll", "SysAllocString");

    // fromWindow is left out on purpose: only a control with child windows needs it, and
    // get_accChild checks for it there. Without the other three no object can be answered at all.
    bool complete() const { return createStandard && resultFromObject && allocString; }
};

const AccessibilityLibrary& Library() {
    // Filled on the first call and kept for the life of the process, so a function that was not
    // found then is not looked for again.
    static const AccessibilityLibrary library;
    return library;
}

bool IsSelf(const VARIANT& child) { return child.vt == VT_I4 && child.lVal == CHILDID_SELF; }

// Hands the caller a new string that the caller must free. The allocator is called without a
// check, which holds because a control object is made only after complete() has passed.
HRESULT ReturnText(const std::wstring& text, BSTR* out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    // No text is a success without a value: the caller gets S_FALSE and a null string, not an
    // empty one.
    if (text.empty()) return S_FALSE;
    *out = Library().allocString(text.c_str());
    return *out ? S_OK : E_OUTOFMEMORY;
}

// The control's client object. Everything the system knows of the window is asked of
// the system's own object; a client may keep this one after the window is gone, so it
// holds copies, never the control.
class AccessibleControl final : public IAccessible, public IOleWindow {
public:
    AccessibleControl(HWND window, ComPtr<IAccessible> standard, AccessibleFacts facts, UINT pressMessage)
        : window_(window), standard_(std::move(standard)), facts_(std::move(facts)), pressMessage_(pressMessage) {}
    AccessibleControl(const AccessibleControl&) = delete;
    AccessibleControl& operator=(const AccessibleControl&) = delete;

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        // The class inherits IUnknown twice, once through each interface. IUnknown is always
        // answered through the IAccessible side, since COM clients compare that pointer to tell
        // whether two interfaces belong to one object.
        if (iid == IID_IUnknown || iid == IID_IDispatch || iid == __uuidof(IAccessible)) {
            *out = static_cast<IAccessible*>(this);
        } else if (iid == IID_IOleWindow) {
            *out = static_cast<IOleWindow*>(this);
        } else {
            *out = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() override {
        // The count is kept in a local because the object, and references_ with it, may be gone by
        // the time the value is returned.
        ULONG left = --references_;
        if (left == 0) delete this;
        return left;
    }

    // IDispatch: clients call the methods themselves.
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
        if (!count) return E_POINTER;
        *count = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
        return E_NOTIMPL;
    }

    // IAccessible: what the control stands for.
    HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR* name) override {
        // A name in the facts wins even for a standard control. With an empty name the system's
        // own is used, and only then can a child other than the object itself be asked for.
        if (Standard() && facts_.name.empty()) return standard_->get_accName(child, name);
        return IsSelf(child) ? ReturnText(facts_.name, name) : E_INVALIDARG;
    }
    HRESULT STDMETHODCALLTYPE get_accValue(VARIANT child, BSTR* value) override {
        if (Standard()) return standard_->get_accValue(child, value);
        return IsSelf(child) ? ReturnText(facts_.value, value) : E_INVALIDARG;
    }
    HRESULT STDMETHODCALLTYPE get_accRole(VARIANT child, VARIANT* role) override {
        if (Standard()) return standard_->get_accRole(child, role);
        if (!role) return E_POINTER;
        if (!IsSelf(child)) return E_INVALIDARG;
        role->vt = VT_I4;
        role->lVal = facts_.role;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_accState(VARIANT child, VARIANT* state) override {
        if (Standard()) {
            HRESULT result = standard_->get_accState(child, state);
            // Only the object's own state is adjusted; states of its parts pass through unchanged.
            // Removal comes last and wins over addition: a state of 5 with 2 added and 1 removed
            // gives (5 | 2) & ~1 = 6.
            if (SUCCEEDED(result) && state && state->vt == VT_I4 && IsSelf(child))
                state->lVal = (state->lVal | facts_.addedState) & ~facts_.removedState;
            return result;
        }
        if (!state) return E_POINTER;
        if (!IsSelf(child)) return E_INVALIDARG;
        HRESULT result = standard_->get_accState(child, state);
        // If the system gives no usable number, the state is built up from 0, and the call still
        // succeeds further down as long as the window exists.
        if (FAILED(result) || state->vt != VT_I4) {
            state->vt = VT_I4;
            state->lVal = 0;
        }
        // With the window gone there is nothing left to ask about visibility or focus, so the
        // system's own result code goes back, with whatever state is set by now.
        if (!::IsWindow(window_)) return result;
        // Not on screen (its page hidden, or itself): neither seen nor usable.
        if (!::IsWindowVisible(window_))
            state->lVal = (state->lVal | STATE_SYSTEM_INVISIBLE | STATE_SYSTEM_UNAVAILABLE) &
                          ~(STATE_SYSTEM_FOCUSABLE | STATE_SYSTEM_FOCUSED);
        else if (!facts_.defaultAction.empty() && ::IsWindowEnabled(window_))
            state->lVal |= STATE_SYSTEM_FOCUSABLE;
        else if (!facts_.defaultAction.empty())
            state->lVal = (state->lVal | STATE_SYSTEM_UNAVAILABLE) & ~(STATE_SYSTEM_FOCUSABLE | STATE_SYSTEM_FOCUSED);
        // GetFocus knows only the calling thread's focus, so the bit is added only when the call
        // runs on the control's thread. Coming after the branches above, it can set again what
        // they cleared.
        if (::GetFocus() == window_) state->lVal |= STATE_SYSTEM_FOCUSED;
        if (facts_.role == ROLE_SYSTEM_LINK) state->lVal |= STATE_SYSTEM_LINKED;
        // Last, so that a removed bit stays off whatever the steps above have set.
        state->lVal &= ~facts_.removedState;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT child, BSTR* action) override {
        if (Standard()) return standard_->get_accDefaultAction(child, action);
        return IsSelf(child) ? ReturnText(facts_.defaultAction, action) : E_INVALIDARG;
    }
    HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT child) override {
        if (Standard()) return standard_->accDoDefaultAction(child);
        if (!IsSelf(child)) return E_INVALIDARG;
        // A control without an action has nothing to press, which is told apart from a press that
        // could not be delivered.
        if (facts_.defaultAction.empty()) return DISP_E_MEMBERNOTFOUND;
        // Posted: the click runs from the control's own queue, not inside the client's call.
        if (!Usable(window_)) return E_FAIL;
        // S_OK means that the message was queued, not that the press has been handled.
        return ::PostMessageW(window_, pressMessage_, 0, 0) ? S_OK : E_FAIL;
    }
    HRESULT STDMETHODCALLTYPE put_accName(VARIANT, BSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_accValue(VARIANT, BSTR) override { return E_NOTIMPL; }

    // IAccessible: what the system knows of the window.
    HRESULT STDMETHODCALLTYPE get_accParent(IDispatch** parent) override { return standard_->get_accParent(parent); }
    HRESULT STDMETHODCALLTYPE get_accChildCount(LONG* count) override {
        // Listed child windows take precedence over both the standard object and the drawn case,
        // here and in get_accChild, so that the count and the children agree.
        if (!facts_.children.empty()) {
            if (!count) return E_POINTER;
            *count = static_cast<LONG>(facts_.children.size());
            return S_OK;
        }
        if (Standard()) return standard_->get_accChildCount(count);
        if (!count) return E_POINTER;
        *count = 0;  // a drawn control has no parts of its own
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_accChild(VARIANT which, IDispatch** child) override {
        if (!facts_.children.empty()) {
            if (!child) return E_POINTER;
            *child = nullptr;
            // Child numbers start at 1: with three children 1 to 3 are valid, and 3 reads index 2.
            // The object itself, 0, is refused.
            if (which.vt != VT_I4 || which.lVal < 1 || which.lVal > static_cast<LONG>(facts_.children.size()))
                return E_INVALIDARG;
            const AccessibilityLibrary& library = Library();
            return library.fromWindow ? library.fromWindow(facts_.children[which.lVal - 1], OBJID_CLIENT, IID_IDispatch,
                                                           reinterpret_cast<void**>(child))
                                      : E_FAIL;
        }
        if (Standard()) return standard_->get_accChild(which, child);
        if (child) *child = nullptr;
        return E_INVALIDARG;
    }
    HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT child, BSTR* text) override {
        if (!facts_.description.empty() && IsSelf(child)) return ReturnText(facts_.description, text);
        return standard_->get_accDescription(child, text);
    }
    HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT child, BSTR* text) override {
        return standard_->get_accHelp(child, text);
    }
    HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR* file, VARIANT child, LONG* topic) override {
        return standard_->get_accHelpTopic(file, child, topic);
    }
    HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT child, BSTR* text) override {
        if (IsSelf(child) && !facts_.keyboardShortcut.empty()) return ReturnText(facts_.keyboardShortcut, text);
        return standard_->get_accKeyboardShortcut(child, text);
    }
    HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT* focus) override { return standard_->get_accFocus(focus); }
    HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT* selection) override {
        return standard_->get_accSelection(selection);
    }
    HRESULT STDMETHODCALLTYPE accSelect(LONG flags, VARIANT child) override {
        return standard_->accSelect(flags, child);
    }
    HRESULT STDMETHODCALLTYPE accLocation(LONG* left, LONG* top, LONG* width, LONG* height, VARIANT child) override {
        return standard_->accLocation(left, top, width, height, child);
    }
    HRESULT STDMETHODCALLTYPE accNavigate(LONG direction, VARIANT start, VARIANT* end) override {
        return standard_->accNavigate(direction, start, end);
    }
    HRESULT STDMETHODCALLTYPE accHitTest(LONG x, LONG y, VARIANT* child) override {
        return standard_->accHitTest(x, y, child);
    }

    // IOleWindow: how clients find the window of an object.
    HRESULT STDMETHODCALLTYPE GetWindow(HWND* window) override {
        if (!window) return E_POINTER;
        *window = window_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }

private:
    // Private, so that the object can end only through Release.
    ~AccessibleControl() = default;
    // Role 0 marks a control that the system already describes; the facts then only amend its
    // answers.
    bool Standard() const { return facts_.role == 0; }

    // Starts at 1, the creator's own reference, which AnswerAccessibilityRequest gives up once the
    // result is made.
    std::atomic<ULONG> references_{1};
    // Not owned, and possibly already destroyed when a client calls.
    HWND window_;
    ComPtr<IAccessible> standard_;
    AccessibleFacts facts_;
    UINT pressMessage_;
};

}  // namespace

// Returns 0 whenever there is no object to give. A new wrapper is made for each request that gets
// that far, so it carries the facts as they were at that moment.
LRESULT AnswerAccessibilityRequest(HWND control, WPARAM wParam, LPARAM lParam, const AccessibleFacts& facts,
                                   UINT pressMessage) {
    // The object id is a 32-bit number, and OBJID_CLIENT is -4. The cast drops the upper half of a
    // 64-bit lParam, so 0xFFFFFFFC matches whether or not its sign was extended.
    if (static_cast<LONG>(lParam) != OBJID_CLIENT) return 0;
    const AccessibilityLibrary& library = Library();
    if (!library.complete()) return 0;
    ComPtr<IAccessible> standard;
    if (FAILED(library.createStandard(control, OBJID_CLIENT, __uuidof(IAccessible), standard.put())) || !standard)
        return 0;
    auto* object = new AccessibleControl(control, std::move(standard), facts, pressMessage);
    // The cast picks one of the two IUnknown bases; without it the conversion would be ambiguous.
    LRESULT result = library.resultFromObject(__uuidof(IAccessible), wParam, static_cast<IAccessible*>(object));
    object->Release();  // the result holds its own reference
    // A negative result is an error code and must not reach the client as an object, so it becomes
    // 0. The Release above has then already freed the wrapper, unless something else holds it.
    return result > 0 ? result : 0;
}

}  // namespace kolvara::ui
