#pragma once
// The window's part: records its effects and keeps the scope a user would choose.

#include <functional>

#include "call_log.h"
#include "engine/install_window.h"

namespace kolvara::testing {

class RecordedWindow final : public InstallWindow {
public:
    explicit RecordedWindow(CallLog& log) : log_(log) {}

    InstallScope scope = InstallScope::AllUsers;  // the window checks "all users" first

    static inline const WindowHandle kForm1 = reinterpret_cast<WindowHandle>(0x1234);

    void DisableButtons() override { log_.Record("DisableButtons"); }
    void EnableButtons() override { log_.Record("EnableButtons"); }
    void SetBusy(bool on) override { log_.Record(on ? "SetBusy(on)" : "SetBusy(off)"); }
    void CloseMainWindow() override { log_.Record("CloseMainWindow"); }
    InstallScope SelectedScope() override { return scope; }
    void SelectScope(InstallScope s) override {
        scope = s;
        log_.Record(std::string("SelectScope(") + ScopeName(s) + ")");
    }
    void HideProgressBar() override { log_.Record("HideProgressBar"); }
    void SetScopeLabel(std::string_view text) override { log_.Record("SetScopeLabel(" + std::string(text) + ")"); }
    void ShowButtonPage(ButtonPage page) override {
        log_.Record(page == ButtonPage::Install ? "ShowButtonPage(Install)" : "ShowButtonPage(Update)");
    }
    WindowHandle MainWindowHandle() override { return kForm1; }

private:
    CallLog& log_;
};

}  // namespace kolvara::testing
