/*
 * Starts programs as child processes and works their windows from outside, through window messages
 * and simulated key presses. A ChildProcess owns the process and thread handles and finds the
 * process's windows; the free functions take such window handles to look up controls, read texts,
 * press buttons and wait. The searches pass a struct on the caller's stack through the enumeration
 * as its LPARAM, and the callback returns FALSE to stop at the first match. Clicks are posted, so
 * they return before the other process has handled them and the caller has to wait for the effect.
 */
#include "installer_driver.h"

#include <shellapi.h>

#include <stdexcept>

#include "test_files.h"
#include "system/text.h"
#include "ui/form_description.h"

namespace kolvara::testing {

using namespace kolvara::ui;

// Turns "/tmp/a.exe" into "Z:\tmp\a.exe"; a path without a leading slash comes back with its
// slashes as they are. Each byte becomes one wide character, which holds for ASCII only.
std::wstring WindowsPath(const std::string& path) {
    std::wstring wide(path.begin(), path.end());
    if (!wide.empty() && wide.front() == L'/') {
        for (wchar_t& c : wide)
            if (c == L'/') c = L'\\';
        wide = L"Z:" + wide;
    }
    return wide;
}

namespace {

// The filtered token of this elevated process, as a primary token for a new process.
HANDLE LimitedToken() {
    HANDLE own = nullptr, primary = nullptr;
    TOKEN_LINKED_TOKEN linked{};
    DWORD size = 0;
    if (::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY | TOKEN_DUPLICATE, &own) &&
        ::GetTokenInformation(own, TokenLinkedToken, &linked, sizeof(linked), &size)) {
        ::DuplicateTokenEx(linked.LinkedToken, MAXIMUM_ALLOWED, nullptr, SecurityImpersonation, TokenPrimary, &primary);
        ::CloseHandle(linked.LinkedToken);
    }
    if (own) ::CloseHandle(own);
    // If any step above failed, primary is still null. Otherwise the caller owns the token and has
    // to close it.
    if (!primary) throw std::runtime_error("no limited token");
    return primary;
}

}  // namespace

ChildProcess::ChildProcess(const std::wstring& program, const std::wstring& arguments, Rights rights,
                           HANDLE standardError) {
    // The quotes keep a program path with spaces in one piece; the arguments are appended as
    // given, so the caller quotes them. The string stays non-const because CreateProcessW may
    // write into its buffer.
    std::wstring commandLine = L"\"" + program + L"\"" + (arguments.empty() ? L"" : L" " + arguments);
    STARTUPINFOW startup{sizeof(startup)};
    // The child gets the error handle only through inheritance, so the handle itself must be
    // inheritable too.
    const BOOL inherit = standardError != nullptr;
    if (standardError) {
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdError = standardError;
    }
    BOOL started;
    if (rights == Rights::Limited) {
        HANDLE token = LimitedToken();
        started = ::CreateProcessAsUserW(token, program.c_str(), commandLine.data(), nullptr, nullptr, inherit, 0,
                                         nullptr, nullptr, &startup, &info_);
        ::CloseHandle(token);
    } else {
        started = ::CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, inherit, 0, nullptr, nullptr,
                                   &startup, &info_);
    }
    // The destructor doesn't run after this throw, and a failed start leaves no process handles to
    // close.
    if (!started)
        throw std::runtime_error("cannot start " + WideToUtf8(program) + ": error " + std::to_string(::GetLastError()));
}

ChildProcess::~ChildProcess() {
    if (::WaitForSingleObject(info_.hProcess, 0) == WAIT_TIMEOUT) Kill();  // gone before what it held is used
    ::CloseHandle(info_.hThread);
    ::CloseHandle(info_.hProcess);
}

namespace {

struct WindowSearch {
    DWORD process;
    const wchar_t* windowClass;
    HWND found;
};

BOOL CALLBACK MatchWindow(HWND window, LPARAM context) {
    auto* search = reinterpret_cast<WindowSearch*>(context);
    DWORD owner = 0;
    ::GetWindowThreadProcessId(window, &owner);
    wchar_t cls[64] = {};
    ::GetClassNameW(window, cls, 64);
    if (owner == search->process && ::IsWindowVisible(window) && std::wstring(cls) == search->windowClass) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

struct ControlSearch {
    int id;
    HWND found;
};

// EnumChildWindows also visits the children of children, so a control inside a panel is found as
// well.
BOOL CALLBACK MatchId(HWND window, LPARAM context) {
    auto* search = reinterpret_cast<ControlSearch*>(context);
    if (::GetDlgCtrlID(window) != search->id) return TRUE;
    search->found = window;
    return FALSE;
}

BOOL CALLBACK CollectText(HWND window, LPARAM context) {
    reinterpret_cast<std::vector<std::wstring>*>(context)->push_back(WindowText(window));
    return TRUE;
}

}  // namespace

// Looks at least once, even with a timeout of 0.
HWND ChildProcess::WaitForWindow(const wchar_t* windowClass, DWORD timeoutMs) const {
    DWORD start = ::GetTickCount();
    do {
        WindowSearch search{info_.dwProcessId, windowClass, nullptr};
        ::EnumWindows(MatchWindow, reinterpret_cast<LPARAM>(&search));
        if (search.found) return search.found;
        // This wait is both the pause between two looks and the early way out: once the process
        // has ended, no window can come.
        if (::WaitForSingleObject(info_.hProcess, 50) == WAIT_OBJECT_0) return nullptr;
    } while (::GetTickCount() - start < timeoutMs);
    return nullptr;
}

void ChildProcess::WaitUntilIdle(DWORD timeoutMs) const { ::WaitForInputIdle(info_.hProcess, timeoutMs); }

bool ChildProcess::Ended() const { return ::WaitForSingleObject(info_.hProcess, 0) == WAIT_OBJECT_0; }

// TerminateProcess only starts the ending, hence the wait. The exit code 99 marks a process that
// was ended here.
void ChildProcess::Kill() const {
    ::TerminateProcess(info_.hProcess, 99);
    ::WaitForSingleObject(info_.hProcess, 30000);
}

// STILL_ACTIVE stands for a timeout, so a program that itself exits with that value (259) can't be
// told from one still running.
DWORD ChildProcess::WaitForExit(DWORD timeoutMs) const {
    if (::WaitForSingleObject(info_.hProcess, timeoutMs) != WAIT_OBJECT_0) return STILL_ACTIVE;
    DWORD code = STILL_ACTIVE;
    ::GetExitCodeProcess(info_.hProcess, &code);
    return code;
}

HWND FindControl(HWND form, const char* name) {
    ControlSearch search{ControlId(name), nullptr};
    ::EnumChildWindows(form, MatchId, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// Sends the messages itself because GetWindowText doesn't fetch the text of a control in another
// process. The calls block until the window's thread answers.
std::wstring WindowText(HWND window) {
    int length = static_cast<int>(::SendMessageW(window, WM_GETTEXTLENGTH, 0, 0));
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    ::SendMessageW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()));
    // The reported length may exceed the real one, so the text is cut at its first null character.
    text.resize(wcslen(text.c_str()));
    return text;
}

std::vector<std::wstring> ChildTexts(HWND window) {
    std::vector<std::wstring> texts;
    ::EnumChildWindows(window, CollectText, reinterpret_cast<LPARAM>(&texts));
    return texts;
}

namespace {

BOOL CALLBACK CollectButtonText(HWND window, LPARAM context) {
    wchar_t cls[16] = {};
    ::GetClassNameW(window, cls, 16);
    // Check boxes, radio buttons and group boxes have this class too, so their texts are collected
    // as well.
    if (std::wstring(cls) == L"Button")
        reinterpret_cast<std::vector<std::wstring>*>(context)->push_back(WindowText(window));
    return TRUE;
}

}  // namespace

std::vector<std::wstring> ButtonTexts(HWND dialog) {
    std::vector<std::wstring> texts;
    ::EnumChildWindows(dialog, CollectButtonText, reinterpret_cast<LPARAM>(&texts));
    return texts;
}

// Takes the message to be the longest text among the children; the first wins a tie, and without
// children the result is empty.
std::wstring PromptText(HWND prompt) {
    std::wstring longest;
    for (const std::wstring& text : ChildTexts(prompt))
        if (text.size() > longest.size()) longest = text;
    return longest;
}

std::wstring ErrorPrompt(const std::wstring& message) {
    return message + L"\r\n\r\nPress OK to ignore and risk data corruption.\r\nPress Abort to kill the program.";
}

bool ChildTextContains(HWND window, const std::wstring& part) {
    for (const std::wstring& text : ChildTexts(window))
        if (text.find(part) != std::wstring::npos) return true;
    return false;
}

namespace {

struct DialogSearch {
    const std::wstring* part;
    HWND found;
};

BOOL CALLBACK MatchDialog(HWND window, LPARAM context) {
    auto* search = reinterpret_cast<DialogSearch*>(context);
    wchar_t cls[16] = {};
    ::GetClassNameW(window, cls, 16);
    // "#32770" is the system's class for dialogs. The text comes last because reading it sends
    // messages to each child.
    if (std::wstring(cls) == L"#32770" && ::IsWindowVisible(window) && ChildTextContains(window, *search->part)) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

}  // namespace

// Searches the dialogs of all processes, so only a match or the timeout ends the wait.
HWND FindDialogHolding(const std::wstring& part, DWORD timeoutMs) {
    DWORD start = ::GetTickCount();
    do {
        DialogSearch search{&part, nullptr};
        ::EnumWindows(MatchDialog, reinterpret_cast<LPARAM>(&search));
        if (search.found) return search.found;
        ::Sleep(50);
    } while (::GetTickCount() - start < timeoutMs);
    return nullptr;
}

void PressButton(HWND dialog, int id) {
    ::PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(::GetDlgItem(dialog, id)));
}

namespace {

DWORD WINAPI RunWork(void* work) {
    (*static_cast<std::function<void()>*>(work))();
    return 0;
}

}  // namespace

BackgroundThread::BackgroundThread(std::function<void()> work) : work_(std::move(work)) {
    // The thread gets the address of work_, so this object must stay in place until the work is
    // done; the destructor waits for that without limit.
    thread_ = ::CreateThread(nullptr, 0, RunWork, &work_, 0, nullptr);
    if (!thread_) throw std::runtime_error("cannot start a thread");
}

BackgroundThread::~BackgroundThread() {
    ::WaitForSingleObject(thread_, INFINITE);
    ::CloseHandle(thread_);
}

// WM_NULL does nothing, so an answer shows only that the window's thread is handling messages.
bool WaitUntilAnswering(HWND window, DWORD timeoutMs) {
    DWORD_PTR result = 0;
    return ::SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, timeoutMs, &result) != 0;
}

// The dialog must be gone first, since its own message loop could answer for the window behind it.
// Each wait has the full timeout: 5000 can take about 10000 ms in all.
bool WaitUntilBack(HWND dialog, HWND window, DWORD timeoutMs) {
    return WaitUntil([&] { return !::IsWindow(dialog); }, timeoutMs) && WaitUntilAnswering(window, timeoutMs);
}

bool CheckRadioButton(HWND button, DWORD timeoutMs) {
    ::PostMessageW(button, BM_CLICK, 0, 0);
    return WaitUntil([&] { return ::SendMessageW(button, BM_GETCHECK, 0, 0) == BST_CHECKED; }, timeoutMs);
}

// The point (12, 12) counts from the control's client corner, so the control must be larger than
// that both ways.
void Click(HWND control) {
    ::PostMessageW(control, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(12, 12));
    ::PostMessageW(control, WM_LBUTTONUP, 0, MAKELPARAM(12, 12));
}

// SendInput types into whatever window has the keyboard, so the target's top-level window is
// brought forward first.
void PressKey(HWND window, WORD key, WORD modifier) {
    ::SetForegroundWindow(::GetAncestor(window, GA_ROOT));
    std::vector<INPUT> keys;
    auto add = [&](WORD code, bool up) {
        INPUT input{};
        input.type = INPUT_KEYBOARD;
        input.ki.wVk = code;
        input.ki.wScan = static_cast<WORD>(::MapVirtualKeyW(code, MAPVK_VK_TO_VSC));
        input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
        keys.push_back(input);
    };
    // The modifier encloses the key: Shift with Tab gives Shift down, Tab down, Tab up, Shift up.
    // Without the last event it would stay pressed for later input.
    if (modifier) add(modifier, false);
    add(key, false);
    add(key, true);
    if (modifier) add(modifier, true);
    ::SendInput(static_cast<UINT>(keys.size()), keys.data(), sizeof(INPUT));
}

// GetFocus sees only the calling thread's windows, so the other thread is asked by its id. Null
// means no focus or a failed query.
HWND KeyboardFocus(HWND window) {
    GUITHREADINFO info{sizeof(info)};
    if (!::GetGUIThreadInfo(::GetWindowThreadProcessId(window, nullptr), &info)) return nullptr;
    return info.hwndFocus;
}

bool WaitForFocus(HWND window, HWND target, DWORD timeoutMs) {
    DWORD start = ::GetTickCount();
    while (KeyboardFocus(window) != target) {
        if (::GetTickCount() - start >= timeoutMs) return false;
        ::Sleep(10);
    }
    return true;
}

void RemoveMakerFolder() { DeleteTree(L"C:\\Zentrovia"); }

// CreateDirectoryW makes one level at a time, so the parent comes first. A folder that already
// exists just makes its call fail, which is ignored.
void CreateProductFolder() {
    ::CreateDirectoryW(L"C:\\Zentrovia", nullptr);
    ::CreateDirectoryW(L"C:\\Zentrovia\\Kolvara", nullptr);
}

}  // namespace kolvara::testing
