#include "application.h"

#include <commctrl.h>
#include <ole2.h>

#include "engine/startup.h"
#include "system/system_library.h"
#include "system/text.h"

namespace kolvara {
namespace {

constexpr wchar_t kPromptTitle[] = L"Instalador Kolvara";

using TaskDialogIndirectFunction = HRESULT(WINAPI*)(const TASKDIALOGCONFIG*, int*, int*, BOOL*);

// Only common controls 6 has task dialogs; it is looked up so that the installer
// still starts where an older version is all there is.
TaskDialogIndirectFunction TaskDialogFunction() {
    return SystemFunction<TaskDialogIndirectFunction>(L"comctl32.dll", "TaskDialogIndirect");
}

}  // namespace

void Application::PrepareWindows() {
    if (prepared_) return;
    prepared_ = true;
    oleResult_ = ::OleInitialize(nullptr);
    // Loaded by name, after start-up has kept the installer's own folder out of the
    // search: the manifest makes this version 6. It stays loaded for the process.
    auto init = SystemFunction<decltype(&::InitCommonControlsEx)>(L"comctl32.dll", "InitCommonControlsEx");
    INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_STANDARD_CLASSES | ICC_PROGRESS_CLASS};
    if (init) init(&controls);
    icon_ = ::LoadIconW(::GetModuleHandleW(nullptr), L"MAINICON");
}

Application::~Application() {
    if (SUCCEEDED(oleResult_)) ::OleUninitialize();
}

void Application::Run(HWND dialogWindow) {
    MSG message;
    while (!terminated_) {
        BOOL got = ::GetMessageW(&message, nullptr, 0, 0);
        if (got == 0 || got == -1) break;
        if (dialogWindow && ::IsDialogMessageW(dialogWindow, &message)) continue;
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
}

PromptChoice Application::ShowErrorPrompt(HWND owner, std::string_view text) {
    std::wstring content = Utf8ToWide(text);
    if (TaskDialogIndirectFunction taskDialog = TaskDialogFunction()) {
        const TASKDIALOG_BUTTON buttons[] = {{IDOK, L"OK"}, {IDABORT, L"Abort"}};
        TASKDIALOGCONFIG config{};
        config.cbSize = sizeof(config);
        config.hwndParent = owner;
        config.pszWindowTitle = kPromptTitle;
        config.pszMainIcon = TD_ERROR_ICON;
        config.pszContent = content.c_str();
        config.cButtons = 2;
        config.pButtons = buttons;
        config.nDefaultButton = IDOK;
        int pressed = IDOK;
        if (SUCCEEDED(taskDialog(&config, &pressed, nullptr, nullptr)))
            return pressed == IDABORT ? PromptChoice::Abort : PromptChoice::Ok;
    }
    int pressed = ::MessageBoxW(owner, content.c_str(), kPromptTitle, MB_OKCANCEL | MB_ICONERROR);
    return pressed == IDCANCEL ? PromptChoice::Abort : PromptChoice::Ok;
}

void Application::ShowHandlerError(std::string_view message) noexcept {
    try {
        if (ShowErrorPrompt(::GetActiveWindow(), ErrorPromptText(message)) == PromptChoice::Abort) ::ExitProcess(0);
    } catch (...) {
        ::ExitProcess(0);  // not even the prompt could be shown
    }
}

}  // namespace kolvara
