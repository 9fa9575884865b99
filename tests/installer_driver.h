#pragma once
// Drives the real installer, or any program, from another process under Wine: starts
// it, finds its windows, reads their texts and presses their buttons.

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace kolvara::testing {

// A path as a Windows program sees it: a Unix path is reached through drive Z:.
std::wstring WindowsPath(const std::string& path);

// A program this test started; ended when the owner goes, if it still runs.
class ChildProcess {
public:
    enum class Rights { AsCaller, Limited };  // Limited: the caller's linked, non-elevated token

    // standardError: an inheritable handle the program gets as its standard error.
    ChildProcess(const std::wstring& program, const std::wstring& arguments, Rights rights = Rights::AsCaller,
                 HANDLE standardError = nullptr);
    ~ChildProcess();  // ends a copy that is still running
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // The first visible top-level window of the process with that class, or nullptr.
    HWND WaitForWindow(const wchar_t* windowClass, DWORD timeoutMs = 30000) const;
    // The exit code, or STILL_ACTIVE when the process has not ended in time.
    DWORD WaitForExit(DWORD timeoutMs = 30000) const;
    // Until it waits for input (its window is up), at most timeoutMs.
    void WaitUntilIdle(DWORD timeoutMs = 10000) const;
    bool Ended() const;
    DWORD id() const { return info_.dwProcessId; }
    HANDLE handle() const { return info_.hProcess; }
    // Ends it at once, as Task Manager or a shutdown would, and waits until it is gone.
    void Kill() const;

private:
    PROCESS_INFORMATION info_{};
};

// Until condition() holds, at most timeoutMs; whether it held.
template <typename Condition>
bool WaitUntil(Condition condition, DWORD timeoutMs = 10000) {
    DWORD start = ::GetTickCount();
    while (!condition()) {
        if (::GetTickCount() - start >= timeoutMs) return false;
        ::Sleep(10);
    }
    return true;
}

// Until the thread of window has served what was sent to it before: whatever it does
// in answer to an earlier event (show a prompt, end a wait) has been done or begun.
bool WaitUntilAnswering(HWND window, DWORD timeoutMs = 10000);

// Until a dialog that was pressed is gone and the window it belonged to answers again.
bool WaitUntilBack(HWND dialog, HWND window, DWORD timeoutMs = 10000);

// Checks a radio button as a click does and waits until it is checked.
bool CheckRadioButton(HWND button, DWORD timeoutMs = 5000);

// A function run on a thread of its own, which the owner waits for as it goes. (The
// toolchain's thread model is Win32's, which has no std::thread.)
class BackgroundThread {
public:
    explicit BackgroundThread(std::function<void()> work);
    ~BackgroundThread();
    BackgroundThread(const BackgroundThread&) = delete;
    BackgroundThread& operator=(const BackgroundThread&) = delete;

private:
    std::function<void()> work_;
    HANDLE thread_;
};

// A visible dialog of any process whose texts hold part, or nullptr.
HWND FindDialogHolding(const std::wstring& part, DWORD timeoutMs);

// A control of the installer's window, by its name in the window description.
HWND FindControl(HWND form, const char* name);

std::wstring WindowText(HWND window);
// The texts of every child window, in the order the system lists them.
std::vector<std::wstring> ChildTexts(HWND window);
bool ChildTextContains(HWND window, const std::wstring& part);
// What an error prompt says: the longest of its texts.
std::wstring PromptText(HWND prompt);
// The whole text the installer's error prompt shows for an error message.
std::wstring ErrorPrompt(const std::wstring& message);
// The captions of a dialog's buttons, in the order the system lists them.
std::vector<std::wstring> ButtonTexts(HWND dialog);
// Presses a dialog's button by its id, as a click would.
void PressButton(HWND dialog, int id);
// A click as the window's drawn controls receive it.
void Click(HWND control);

// A key pressed and released on the keyboard, as a person presses it, into the
// foreground window, which window is made first; a modifier (VK_SHIFT, VK_MENU) is held
// meanwhile.
void PressKey(HWND window, WORD key, WORD modifier = 0);
// The window that has the keyboard focus in the thread of window, or nullptr.
HWND KeyboardFocus(HWND window);
// Until the keyboard focus in the thread of window is on target; false if not in time.
bool WaitForFocus(HWND window, HWND target, DWORD timeoutMs = 5000);

// The product's tree under C:\Zentrovia, for the machine a test needs.
void RemoveMakerFolder();
void CreateProductFolder();

}  // namespace kolvara::testing
