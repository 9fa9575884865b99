#include "application.h"

#include <commctrl.h>
#include <ole2.h>

#include "engine/error_texts.h"
#include "prompts.h"
#include "system/system_library.h"
#include "system/waiting.h"

namespace kolvara::ui {

using namespace system;

void Application::PrepareWindows() {
    if (prepared_) return;
    // Set before the work, so a later call does not repeat a step that failed.
    prepared_ = true;
    ole_ = OleSession(::OleInitialize(nullptr));
    // The manifest makes this version 6. It stays loaded for the process.
    auto init = SideBySideFunction<decltype(&::InitCommonControlsEx)>(L"comctl32.dll", "InitCommonControlsEx");
    INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_STANDARD_CLASSES | ICC_PROGRESS_CLASS};
    if (init) init(&controls);
    icon_ = ::LoadIconW(::GetModuleHandleW(nullptr), L"MAINICON");
}

void Application::Run(HWND mainWindow, MessageFilter* keyboard) {
    mainWindow_ = mainWindow;
    MSG message;
    while (!terminated_) {
        BOOL got = ::GetMessageW(&message, nullptr, 0, 0);
        if (got == 0 || got == -1) break;
        DeliverMessage(message, keyboard);
    }
}

// Called from Guard's catch blocks, so nothing may be thrown from here.
void Application::ShowHandlerError(std::string_view message) noexcept {
    try {
        if (ShowErrorPrompt(PromptOwner(mainWindow_), ErrorPromptText(message)) == PromptChoice::Abort)
            ::ExitProcess(0);
    } catch (...) {
        ::ExitProcess(0);  // not even the prompt could be shown
    }
}

}  // namespace kolvara::ui
