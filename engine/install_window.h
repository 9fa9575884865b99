#pragma once
// What the main window shows of a run (its waits are the waiting role's, waiting.h).

#include <cstdint>
#include <string_view>

#include "install_layout.h"

namespace kolvara {

enum class ButtonPage { Install, Update };

// Opaque to the engine: the main window's handle, handed on to the shell.
using WindowHandle = void*;

class InstallWindow {
public:
    virtual void DisableButtons() = 0;
    // Only where the window comes back as it was before the click: the copy for all
    // users did not install, or the procedure never got the installer lock.
    virtual void EnableButtons() = 0;
    virtual void SetBusy(bool on) = 0;
    virtual void CloseMainWindow() = 0;

    // Start-up's choices, and the user's scope.
    virtual InstallScope SelectedScope() = 0;
    virtual void SelectScope(InstallScope scope) = 0;
    virtual void HideProgressBar() = 0;
    virtual void SetScopeLabel(std::string_view text) = 0;
    virtual void ShowButtonPage(ButtonPage page) = 0;
    virtual WindowHandle MainWindowHandle() = 0;

protected:
    ~InstallWindow() = default;
};

}  // namespace kolvara
