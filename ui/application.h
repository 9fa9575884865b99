#pragma once
// What the installer needs of an application object: the message loop with its
// terminate flag, and the one place where errors from event handlers are shown.

#include <windows.h>

#include <exception>
#include <string_view>

#include "engine/install_environment.h"
#include "system/waiting.h"
#include "system/win_handles.h"

namespace kolvara::ui {

class Application {
public:
    Application() = default;
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // OLE for the thread, common controls 6 and the icon, once, before the first
    // window: an unattended run shows none and never pays for them.
    void PrepareWindows();
    HICON Icon() const { return icon_; }

    void Terminate() { terminated_ = true; }

    // Runs until asked to end, the window's keyboard first (nullptr: none); mainWindow
    // owns a handler's error prompt meanwhile.
    void Run(HWND mainWindow, system::MessageFilter* keyboard);

    // Every handler Win32 calls back into runs through here: no exception unwinds
    // through user32 frames. An error is shown; OK goes on, Abort ends the process.
    template <typename Handler>
    void Guard(Handler&& handler) noexcept {
        try {
            handler();
        } catch (const std::exception& error) {
            ShowHandlerError(error.what());
        } catch (...) {
            ShowHandlerError("Unknown error");
        }
    }

private:
    void ShowHandlerError(std::string_view message) noexcept;

    bool prepared_ = false;
    OleSession ole_;
    HICON icon_ = nullptr;
    bool terminated_ = false;
    HWND mainWindow_ = nullptr;  // the owner of a handler's error prompt while shown
};

}  // namespace kolvara::ui
