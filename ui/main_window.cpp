#include "main_window.h"

#include <commctrl.h>

#include <utility>

#include "accessibility.h"
#include "application.h"
#include "form_accessibility.h"
#include "control_text.h"
#include "window_binding.h"
#include "engine/install_layout.h"
#include "system/ascii_rules.h"
#include "system/system_library.h"
#include "system/text.h"
#include "system/waiting.h"

// The form's one state and the effects that change it, and what a click does (the
// message maps are main_window_messages.cpp, the layout main_window_layout.cpp).

namespace kolvara::ui {

using namespace system;

MainWindow::MainWindow(Application& app, const FormDescription& description) : app_(app), description_(description) {}

MainWindow::~MainWindow() {
    if (window_) ::DestroyWindow(window_);
}

// The controls show the state as it stands, also what was set before they existed.
void MainWindow::ShowState() {
    WindowState state = state_;
    if (!state.scopeLabel.empty()) SetScopeLabel(state.scopeLabel);
    ShowButtonPage(state.page);
    SelectScope(state.scope);
    SetBusy(state.busy);
    if (state.buttonsDisabled) DisableButtons();
}

// A radio button the user checked, by click or by the arrow keys.
void MainWindow::OnCommand(int id, int code) {
    if (code != BN_CLICKED) return;
    if (id == ControlId(form1::kAllUsersChoice.index)) state_.scope = InstallScope::AllUsers;
    if (id == ControlId(form1::kCurrentUserChoice.index)) state_.scope = InstallScope::CurrentUser;
}

HWND MainWindow::Control(ControlName name) const {
    FormControl* control = Find(name);
    return control ? control->window : nullptr;
}

bool MainWindow::Usable(KeyboardHome::Control control) const { return ui::Usable(ToWindow(control)); }
KeyboardHome::Control MainWindow::Scope() const { return CheckedScopeButton(); }
KeyboardHome::Control MainWindow::Bar() const { return Control(form1::kProgressBar); }
bool MainWindow::ProcedureRuns() const { return procedureRunning_; }

FormControl* MainWindow::StateOf(const DrawnControl& control) const {
    // One control a description, made in its order.
    size_t index = static_cast<size_t>(&control.description() - description_.controls.data());
    return index < controls_.size() ? controls_[index].get() : nullptr;
}
void MainWindow::Guard(CallRef<void()> handler) { app_.Guard(handler); }

void MainWindow::PaintUnder(const DrawnControl& drawn, HDC dc, SIZE size) {
    if (const FormControl* control = StateOf(drawn)) scene_.PaintUnder(controls_, *control, dc, size, cues_);
}

AccessibleFacts MainWindow::FactsOf(const DrawnControl& drawn) const {
    const FormControl* control = StateOf(drawn);
    return control ? FactsOfControl(*control) : AccessibleFacts{0, L"", L"", L""};
}

void MainWindow::MoveKeyboard(KeyboardHome::Move move) {
    if (move.kind == KeyboardHome::Move::Nowhere) ::SetFocus(nullptr);
    if (move.kind != KeyboardHome::Move::To) return;
    HWND to = ToWindow(move.to);
    HWND previous = ::SetFocus(to);
    // Focus that comes from nowhere is not told to accessibility clients by Wine, as it
    // is by Windows: told here (Windows may tell them twice, of the same control).
    if (move.fromNowhere && !previous && ::GetFocus() == to)
        ::NotifyWinEvent(EVENT_OBJECT_FOCUS, to, OBJID_CLIENT, CHILDID_SELF);
}

void MainWindow::DisableButtons() {
    state_.buttonsDisabled = true;
    HWND focus = ::GetFocus();
    bool onAButton = false;
    for (const auto& control : controls_)
        onAButton = onAButton || (control->kind() == ControlKind::ActionButton && control->window == focus);
    // A disabled button would keep the focus: it goes first.
    MoveKeyboard(keyboard_.ButtonsDisabled(focus, focus && ::IsChild(window_, focus), onAButton));
    for (const auto& control : controls_)
        if (control->kind() == ControlKind::ActionButton) {
            control->drawn->Reset();
            ::EnableWindow(control->window, FALSE);
            ::InvalidateRect(control->window, nullptr, FALSE);
            // As a standard button tells accessibility clients: now unavailable. Not for
            // the page nobody sees, whose buttons change nothing anybody could use.
            if (::IsWindowVisible(control->window))
                ::NotifyWinEvent(EVENT_OBJECT_STATECHANGE, control->window, OBJID_CLIENT, CHILDID_SELF);
        }
}

void MainWindow::EnableButtons() {
    state_.buttonsDisabled = false;
    for (const auto& control : controls_)
        if (control->kind() == ControlKind::ActionButton) {
            ::EnableWindow(control->window, TRUE);
            ::InvalidateRect(control->window, nullptr, FALSE);
            if (::IsWindowVisible(control->window))
                ::NotifyWinEvent(EVENT_OBJECT_STATECHANGE, control->window, OBJID_CLIENT, CHILDID_SELF);
        }
    // While another window is in front (the consent prompt, the copy's message), the
    // window's return brings the keyboard back instead.
    MoveKeyboard(keyboard_.ButtonsEnabled(::GetFocus()));
}

void MainWindow::SetBusy(bool on) {
    state_.busy = on;
    HWND bar = Control(form1::kProgressBar);
    if (!bar) return;
    LONG_PTR style = ::GetWindowLongPtrW(bar, GWL_STYLE);
    // The style first, then the visibility, in both directions.
    // While a procedure runs the keyboard rests on the bar, which a screen reader reads
    // as the installation's progress and busy.
    HWND focus = ::GetFocus();
    // A Tab stop while busy, so that Tab brings the keyboard back to it from a link.
    if (on) {
        ::SetWindowLongPtrW(bar, GWL_STYLE, style | PBS_MARQUEE | WS_TABSTOP);
        ::SendMessageW(bar, PBM_SETMARQUEE, TRUE, 0);
        ::ShowWindow(bar, SW_SHOW);
        MoveKeyboard(keyboard_.BarShown(focus && ::IsChild(window_, focus)));
    } else {
        ::SendMessageW(bar, PBM_SETMARQUEE, FALSE, 0);
        ::SetWindowLongPtrW(bar, GWL_STYLE, style & ~static_cast<LONG_PTR>(PBS_MARQUEE | WS_TABSTOP));
        MoveKeyboard(keyboard_.BarHidden(focus));
        ::ShowWindow(bar, SW_HIDE);
    }
    // Accessibility clients learn that the bar came or went, also where showing a window
    // tells them nothing itself (Wine); Windows may tell them twice.
    ::NotifyWinEvent(on ? EVENT_OBJECT_SHOW : EVENT_OBJECT_HIDE, bar, OBJID_WINDOW, CHILDID_SELF);
}

void MainWindow::Close() {
    if (window_) ::ShowWindow(window_, SW_HIDE);
    if (!isMainWindow_) return;  // still being created: start-up ends the application itself
    app_.Terminate();
    ::PostMessageW(window_, WM_NULL, 0, 0);  // wakes the loop if it is waiting
}

namespace {

BOOL CALLBACK TellColorsChanged(HWND child, LPARAM) {
    ::SendMessageW(child, WM_SYSCOLORCHANGE, 0, 0);  // the common controls learn it from their parent
    return TRUE;
}

}  // namespace

void MainWindow::RefreshColors() {
    scene_.SetHighContrast(actions ? actions->HighContrast() : SystemHighContrast());
    for (auto& control : controls_)
        if (control->drawn) control->drawn->ForgetFaces();  // rendered in the old colours
    if (!window_) return;
    ::EnumChildWindows(window_, TellColorsChanged, 0);
    ::RedrawWindow(window_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

void MainWindow::HideProgressBar() {
    state_.busy = false;
    if (HWND bar = Control(form1::kProgressBar)) ::ShowWindow(bar, SW_HIDE);
}

void MainWindow::SetScopeLabel(std::string_view text) {
    state_.scopeLabel = text;
    FormControl* label = Find(form1::kScopeQuestion);
    if (!label) return;
    label->text = Utf8ToWide(text);
    ::SetWindowTextW(label->window, label->text.c_str());
    FitScopeColumn();
    ::InvalidateRect(label->window, nullptr, FALSE);
}

void MainWindow::ShowButtonPage(ButtonPage page) {
    state_.page = page;
    if (controls_.empty()) return;
    bool install = page == ButtonPage::Install;
    ::ShowWindow(Control(form1::kInstallPage), install ? SW_SHOW : SW_HIDE);
    ::ShowWindow(Control(form1::kUpdatePage), install ? SW_HIDE : SW_SHOW);
}

void MainWindow::ShowAsMainWindow() {
    if (!window_) CreateFrame();
    if (controls_.empty()) CreateControls();
    isMainWindow_ = true;
    // Decoded only for a window that shows: an unattended run never loads GDI+.
    for (auto& control : controls_)
        if (control->kind() == ControlKind::Picture)
            control->picture = Picture::FromResource(Utf8ToWide(control->description->text).c_str());
    RECT frame;
    ::GetWindowRect(window_, &frame);
    int width = frame.right - frame.left, height = frame.bottom - frame.top;
    int x = (::GetSystemMetrics(SM_CXSCREEN) - width) / 2;
    int y = (::GetSystemMetrics(SM_CYSCREEN) - height) / 2;
    ::SetWindowPos(window_, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    // Focus cues: unless the system shows them always, hidden until the first key press.
    // The standard controls learn it from the system's state of the window; the drawn
    // ones from cues_, as that state is not kept everywhere (Wine keeps none).
    BOOL cuesAlwaysOn = FALSE;
    ::SystemParametersInfoW(SPI_GETKEYBOARDCUES, 0, &cuesAlwaysOn, 0);
    cues_.Start(cuesAlwaysOn);
    if (cues_.accessKeys()) ShowAccessKeys();
    if (!cuesAlwaysOn)
        ::SendMessageW(window_, WM_CHANGEUISTATE, MAKEWPARAM(UIS_INITIALIZE, UISF_HIDEFOCUS | UISF_HIDEACCEL), 0);
    ::ShowWindow(window_, SW_SHOWNORMAL);
    ::UpdateWindow(window_);
    ::SetFocus(ToWindow(keyboard_.Shown()));
}

void MainWindow::ShowAccessKeys() {
    for (const auto& control : controls_) {
        if (control->keyedText.empty()) continue;
        // A choice's text takes the mark itself (Wine's radio buttons would show it
        // always, as it keeps no cue state); a button's faces are rendered anew.
        if (control->kind() == ControlKind::RadioButton) {
            ::SetWindowTextW(control->window, control->keyedText.c_str());
            ::SendMessageW(control->window, WM_UPDATEUISTATE, MAKEWPARAM(UIS_CLEAR, UISF_HIDEACCEL), 0);
        }
        if (control->drawn) control->drawn->ForgetFaces();
        ::RedrawWindow(control->window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    }
}

bool MainWindow::PressAccessKey(wchar_t key) {
    key = AsciiUpper(key);  // the letter an access key is kept as
    const FormControl* target = nullptr;
    for (const auto& control : controls_)
        if (!target && control->description->accessKey == key) target = control.get();
    bool choice = target && target->kind() == ControlKind::RadioButton;
    switch (PressOfAccessKey({target != nullptr, target && Usable(target->window), choice})) {
        case AccessKeyPress::NotTheWindows:
            return FALSE;
        case AccessKeyPress::Nothing:
            break;
        case AccessKeyPress::CheckChoice:
            ::SetFocus(target->window);
            ::SendMessageW(target->window, BM_CLICK, 0, 0);
            break;
        case AccessKeyPress::PressButton:
            ::PostMessageW(target->window, DrawnControl::kPressMessage, 0, 0);
            break;
    }
    return TRUE;
}

HWND MainWindow::CheckedScopeButton() const {
    return SelectedScope() == InstallScope::AllUsers ? Control(form1::kAllUsersChoice)
                                                     : Control(form1::kCurrentUserChoice);
}

InstallScope MainWindow::SelectedScope() const { return state_.scope; }

void MainWindow::SelectScope(InstallScope scope) {
    state_.scope = scope;
    if (controls_.empty()) return;
    bool all = scope == InstallScope::AllUsers;
    ::SendMessageW(Control(form1::kAllUsersChoice), BM_SETCHECK, all ? BST_CHECKED : BST_UNCHECKED, 0);
    ::SendMessageW(Control(form1::kCurrentUserChoice), BM_SETCHECK, all ? BST_UNCHECKED : BST_CHECKED, 0);
}

namespace {

// While a procedure runs, the end of the session waits, and Windows (from Vista on)
// shows the user why in its list of programs that keep it from ending.
class ProcedureRunning {
public:
    ProcedureRunning(HWND window, bool& running) : window_(window), running_(running) {
        running_ = true;
        if (auto create = SystemFunction<BOOL(WINAPI*)(HWND, LPCWSTR)>(L"user32.dll", "ShutdownBlockReasonCreate"))
            create(window_, kEndOfSessionWaits);
    }
    ~ProcedureRunning() {
        running_ = false;
        if (auto destroy = SystemFunction<BOOL(WINAPI*)(HWND)>(L"user32.dll", "ShutdownBlockReasonDestroy"))
            destroy(window_);
    }
    ProcedureRunning(const ProcedureRunning&) = delete;
    ProcedureRunning& operator=(const ProcedureRunning&) = delete;

private:
    HWND window_;
    bool& running_;
};

}  // namespace

void MainWindow::Clicked(const DrawnControl& control) {
    ControlAction action = control.description().action;
    if (action == ControlAction::Install || action == ControlAction::Update) {
        ProcedureRunning running(window_, procedureRunning_);
        if (actions) action == ControlAction::Install ? actions->Install() : actions->Update();
    } else if (std::string_view address = PageAddress(action); !address.empty()) {
        if (actions) actions->OpenPage(address);
    }
}

}  // namespace kolvara::ui
