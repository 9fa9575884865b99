#pragma once
// Form1: the installer's only window, built from its description. The form keeps the
// window's one state and coordinates its parts: the layout, the scene, the accessibility
// facts and the keyboard's rules.

#include <windows.h>

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/install_environment.h"
#include "accessibility.h"
#include "action_button.h"
#include "drawn_control.h"
#include "form_accessibility.h"
#include "form_control.h"
#include "form_description.h"
#include "form_scene.h"
#include "key_rules.h"
#include "keyboard_home.h"
#include "keyboard_filter.h"
#include "pictures.h"
#include "system/win_handles.h"
#include "system/windows_version.h"

namespace kolvara::ui {

// Why the end of the session waits while a procedure runs, as Windows shows it.
inline constexpr wchar_t kEndOfSessionWaits[] = L"Kolvara se est\u00E1 instalando. Espere a que termine.";

class Application;

// The size of the record of the system's metrics that version accepts: Windows XP and
// older refuse the later record, which adds the padded border's width at its end.
inline UINT NonClientMetricsSize(system::WindowsVersion version) {
    return system::IsWindowsXpOrOlder(version) ? offsetof(NONCLIENTMETRICSW, iPaddedBorderWidth)
                                               : sizeof(NONCLIENTMETRICSW);
}

// The system's message font, asked for with the record size that version accepts.
LOGFONTW MessageFont(system::WindowsVersion version);

class MainWindow : private KeyboardHome::Controls, private DrawnControl::Form {
public:
    MainWindow(Application& app, const FormDescription& description);
    ~MainWindow();
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    // No window until it is about to be shown: unattended runs never make one.
    HWND handle() const { return window_; }
    HWND Control(ControlName name) const;
    // What the message loop and every wait hand the window's messages to first.
    system::MessageFilter* Keyboard() { return &keyboardInput_; }
    // Set once the user has closed the window: a wait for the lock ends on it.
    const bool* ClosedByUser() const { return &closedByUser_; }

    // Window effects of the procedures.
    void DisableButtons();
    void EnableButtons();  // the focus goes back to where DisableButtons took it from
    void SetBusy(bool on);
    void Close();  // hides only, until the window has become the main window

    // Start-up.
    void HideProgressBar();
    void SetScopeLabel(std::string_view text);
    void ShowButtonPage(ButtonPage page);
    void ShowAsMainWindow();

    InstallScope SelectedScope() const;
    void SelectScope(InstallScope scope);

    // What the window's clicks do and how it learns about high contrast, from whoever runs
    // it (the installer over its environment, a test over a stand-in), before it is
    // shown; none: clicks do nothing and high contrast is the system's.
    class Actions {
    public:
        virtual ~Actions() = default;
        virtual void Install() {}
        virtual void Update() {}
        virtual void OpenPage(std::string_view) {}
        // Whether to paint in the system's colours.
        virtual bool HighContrast() { return SystemHighContrast(); }
    };
    Actions* actions = nullptr;

private:
    // The layout (main_window_layout.cpp).
    void CreateFrame();
    void CreateControls();
    SIZE TextExtent(const FormControl& control, HFONT font) const;
    void FitToText(FormControl& control);
    int InkRight(const FormControl& control) const;
    void FitScopeColumn();
    FormControl* FindParent(std::string_view name) const;  // as the description names it

    // The state and the messages (main_window.cpp).
    static LRESULT CALLBACK FormProcedure(HWND, UINT, WPARAM, LPARAM);
    static LRESULT CALLBACK PageProcedure(HWND, UINT, WPARAM, LPARAM);
    static LRESULT CALLBACK StandardControlProcedure(HWND, UINT, WPARAM, LPARAM);
    void ShowState();
    void OnCommand(int id, int code);
    FormControl* Find(ControlName name) const { return ui::Find(controls_, name); }
    HWND CheckedScopeButton() const;
    void RefreshColors();  // the system's colours or settings changed
    // The access keys' underlines, once Alt was pressed or where Windows always shows them.
    void ShowAccessKeys();
    // Alt and a letter, as the keyboard's rules say: true when the key is one of the
    // window's, pressed or not.
    bool PressAccessKey(wchar_t key);
    // The keyboard home's view of the controls, and its moves made on them.
    bool Usable(KeyboardHome::Control control) const override;
    KeyboardHome::Control Scope() const override;
    KeyboardHome::Control Bar() const override;
    bool ProcedureRuns() const override;
    static HWND ToWindow(KeyboardHome::Control control) { return static_cast<HWND>(const_cast<void*>(control)); }
    void MoveKeyboard(KeyboardHome::Move move);
    // What a drawn control asks of its form: the scene's, the accessibility facts' and
    // the click's.
    void PaintUnder(const DrawnControl& control, HDC dc, SIZE size) override;
    void Clicked(const DrawnControl& control) override;
    AccessibleFacts FactsOf(const DrawnControl& control) const override;
    void Guard(CallRef<void()> handler) override;
    FormControl* StateOf(const DrawnControl& control) const;  // none while its window is being made
    AccessibleFacts FactsOfControl(const FormControl& control) const {
        return AccessibleFactsOf(control, controls_, state_.busy && procedureRunning_);
    }

    // The one state of the window: the effects of start-up and the procedures write it,
    // whether or not the controls exist yet, and the controls show it. The user's choice
    // of scope is written back into it.
    struct WindowState {
        std::string scopeLabel;
        ButtonPage page = ButtonPage::Install;
        InstallScope scope = InstallScope::AllUsers;
        bool buttonsDisabled = false;
        bool busy = false;
    };

    Application& app_;
    const FormDescription& description_;
    HWND window_ = nullptr;
    WindowState state_;
    std::vector<std::unique_ptr<FormControl>> controls_;
    FormScene scene_;
    bool isMainWindow_ = false;
    KeyboardHome keyboard_{*this};
    KeyboardFilter keyboardInput_{window_};
    bool closedByUser_ = false;
    bool procedureRunning_ = false;  // a click's procedure (or its copy for all users) is at work
    Cues cues_;                      // whether the focus shows, and the access keys are underlined
};

}  // namespace kolvara::ui
