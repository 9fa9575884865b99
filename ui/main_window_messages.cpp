#include "main_window.h"

#include <commctrl.h>

#include "accessibility.h"
#include "application.h"
#include "control_text.h"
#include "form_accessibility.h"
#include "window_binding.h"
#include "system/text.h"
#include "system/waiting.h"

// The message maps of the form, its pages and the system's controls on them.

namespace kolvara::ui {

using namespace system;

LRESULT CALLBACK MainWindow::FormProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    MainWindow* self = FromWindow<MainWindow>(window, message, lParam);
    if (!self) return ::DefWindowProcW(window, message, wParam, lParam);
    switch (message) {
        case WM_SYSCOLORCHANGE:
        case WM_SETTINGCHANGE:
            self->RefreshColors();
            break;
        case WM_QUERYENDSESSION:
            // Ended in the middle, a fresh install could leave no program files at all.
            return self->procedureRunning_ ? FALSE : TRUE;
        case WM_ACTIVATE: {
            // As a dialog: the keyboard comes back to where it was when the window was left
            // (another program brought forward, a prompt shown), as the keyboard home says.
            HWND focus = ::GetFocus();
            HWND to = ToWindow(self->keyboard_.Activated(LOWORD(wParam) != WA_INACTIVE, HIWORD(wParam) != 0, focus,
                                                         focus && ::IsChild(window, focus)));
            if (to) ::SetFocus(to);
            return 0;
        }
        case WM_CLOSE:
            // The close box: the window is hidden, not destroyed, and the application ends.
            self->closedByUser_ = true;
            self->app_.Guard([&] { self->Close(); });
            return 0;
        case WM_CHANGEUISTATE: {
            if (LOWORD(wParam) != UIS_CLEAR) break;
            Cues::Change change = self->cues_.Show(HIWORD(wParam) & UISF_HIDEFOCUS, HIWORD(wParam) & UISF_HIDEACCEL);
            if (change.accessKeys) self->app_.Guard([&] { self->ShowAccessKeys(); });
            if (HWND focus = ::GetFocus(); change.focus && focus && ::IsChild(window, focus))
                ::InvalidateRect(focus, nullptr, FALSE);
            break;
        }
        case kAccessKeyMessage: {
            LRESULT taken = FALSE;
            self->app_.Guard([&] { taken = self->PressAccessKey(static_cast<wchar_t>(wParam)); });
            return taken;
        }
        case WM_COMMAND:
            if (EnterPressesNothing(LOWORD(wParam), HIWORD(wParam))) return 0;
            break;
        default:
            break;
    }
    return ::DefWindowProcW(window, message, wParam, lParam);
}

// A choice of the scope and the progress bar are the system's own controls; to
// accessibility clients a choice also carries the question it answers, which they read
// with it, and the bar says that it is busy while a procedure runs. The bar, which has
// no focus face of its own, shows the keyboard on it as Windows shows it on a button.
LRESULT CALLBACK MainWindow::StandardControlProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* control = reinterpret_cast<FormControl*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!control || !control->standardProcedure) return ::DefWindowProcW(window, message, wParam, lParam);
    bool bar = control->kind() == ControlKind::ProgressBar;
    switch (message) {
        case WM_PAINT:
            if (!bar) break;
            {
                // Only where the bar painted anew: the line is drawn by inverting pixels,
                // and what was not repainted still shows it.
                UniqueResource<GdiObjectTraits<HRGN>> repainted(::CreateRectRgn(0, 0, 0, 0));
                bool some = repainted && ::GetUpdateRgn(window, repainted.get(), FALSE) > NULLREGION;
                LRESULT painted = ::CallWindowProcW(control->standardProcedure, window, message, wParam, lParam);
                if (some && ::GetFocus() == window && control->owner->cues_.focus()) {
                    RECT box;
                    ::GetClientRect(window, &box);
                    ::InflateRect(&box, -1, -1);
                    WindowDc dc(window);
                    ::SelectClipRgn(dc.get(), repainted.get());
                    ::DrawFocusRect(dc.get(), &box);
                }
                return painted;
            }
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
            if (bar) ::InvalidateRect(window, nullptr, FALSE);
            break;
        case WM_GETOBJECT: {
            LRESULT answer = 0;
            control->owner->app_.Guard([&] {
                answer = AnswerAccessibilityRequest(window, wParam, lParam, control->owner->FactsOfControl(*control),
                                                    BM_CLICK);
            });
            if (answer) return answer;
            break;
        }
        default:
            break;
    }
    return ::CallWindowProcW(control->standardProcedure, window, message, wParam, lParam);
}

LRESULT CALLBACK MainWindow::PageProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    FormControl* page = FromWindow<FormControl>(window, message, lParam);
    switch (message) {
        case WM_CTLCOLORSTATIC:
        case WM_CTLCOLORBTN:
            // Radio buttons have no colour of their own: the page's.
            if (!page) break;
            ::SetBkColor(reinterpret_cast<HDC>(wParam), page->owner->scene_.palette().page);
            if (page->owner->scene_.palette().system)
                ::SetTextColor(reinterpret_cast<HDC>(wParam), page->owner->scene_.palette().text);
            return reinterpret_cast<LRESULT>(page->owner->scene_.PageBrush());
        case WM_ERASEBKGND:
            if (!page) break;
            {
                RECT client;
                ::GetClientRect(window, &client);
                ::FillRect(reinterpret_cast<HDC>(wParam), &client, page->owner->scene_.PageBrush());
            }
            return 1;
        case WM_COMMAND:
            if (page) page->owner->OnCommand(LOWORD(wParam), HIWORD(wParam));
            return 0;
        case WM_NOTIFY:
            return 0;
        case WM_GETOBJECT: {
            if (!page) break;
            LRESULT answer = 0;
            page->owner->app_.Guard([&] {
                answer = AnswerAccessibilityRequest(window, wParam, lParam, page->owner->FactsOfControl(*page), 0);
            });
            if (answer) return answer;
            break;
        }
        default:
            break;
    }
    return ::DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace kolvara::ui
