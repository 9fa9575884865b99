#pragma once
// The installer's two prompts: a message with OK, and the error prompt with OK and
// Abort. Both carry the installer's title and follow one owner rule.

#include <windows.h>

#include <string_view>

#include "engine/install_environment.h"

namespace kolvara::ui {

constexpr wchar_t kInstallerTitle[] = L"Instalador Kolvara";

// The controls of the error prompt where no task dialog can be had.
constexpr int kErrorPromptIconId = 1001;
constexpr int kErrorPromptTextId = 1002;

// A prompt belongs to the main window while it is shown, and to no window otherwise
// (an unattended run, start-up): a hidden owner would keep it out of sight.
HWND PromptOwner(HWND mainWindow);

// The text (UTF-8) with one OK button; returns when it is closed.
void ShowMessage(HWND owner, std::string_view text);

// The error prompt with exactly the buttons OK and Abort: a task dialog where there is
// one, a dialog of the installer's own otherwise (Windows XP, or any failure).
PromptChoice ShowErrorPrompt(HWND owner, std::string_view text);

}  // namespace kolvara::ui
