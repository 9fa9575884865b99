/*
 * Shows the installer's modal prompts and reports which button ended the error prompt.
 * ShowErrorPrompt tries the system task dialog first and turns to FallbackPrompt when the function
 * is not found or the call fails. The fallback builds a dialog template in memory with placeholder
 * sizes, then measures the text and places everything while the dialog starts up. On both routes
 * IDABORT alone means Abort; any other result counts as Ok.
 */
#include "prompts.h"

#include <commctrl.h>

#include <algorithm>
#include <string>
#include <vector>

#include "system/system_library.h"
#include "system/text.h"
#include "system/win_handles.h"
#include "system/windows_version.h"

namespace kolvara::ui {

using namespace system;
namespace {

using TaskDialogIndirectFunction = HRESULT(WINAPI*)(const TASKDIALOGCONFIG*, int*, int*, BOOL*);

// Only common controls 6 has task dialogs, from Vista on; it is looked up so that the
// installer still starts where an older version is all there is.
TaskDialogIndirectFunction TaskDialogFunction() {
    if (IsWindowsXpOrOlder(RunningWindowsVersion())) return nullptr;
    return SideBySideFunction<TaskDialogIndirectFunction>(L"comctl32.dll", "TaskDialogIndirect");
}

// The prompt where no task dialog can be had (Windows XP, or any failure to reach
// one): a dialog of our own, built in memory, with exactly the buttons OK and Abort.
class FallbackPrompt {
public:
    // The call returns only once the dialog has ended, so the template and the text, passed as a
    // bare pointer, outlive their use.
    static PromptChoice Show(HWND owner, const std::wstring& text) {
        std::vector<WORD> dialog = Template();
        INT_PTR pressed =
            ::DialogBoxIndirectParamW(::GetModuleHandleW(nullptr), reinterpret_cast<const DLGTEMPLATE*>(dialog.data()),
                                      owner, Procedure, reinterpret_cast<LPARAM>(text.c_str()));
        return pressed == IDABORT ? PromptChoice::Abort : PromptChoice::Ok;
    }

private:
    // In pixels, not dialog units: Layout uses them directly with MoveWindow.
    static constexpr int kMargin = 12, kIcon = 32, kButtonWidth = 88, kButtonHeight = 26, kTextWidth = 420;

    static void Append(std::vector<WORD>& out, std::wstring_view text) {
        out.insert(out.end(), text.begin(), text.end());
        out.push_back(0);
    }
    static void Item(std::vector<WORD>& out, DWORD style, int id, WORD windowClass, std::wstring_view text) {
        // The vector counts WORDs, so an odd size is off a DWORD boundary. The header with its
        // title and font takes 44 WORDs and the icon item 13, so the text item, due at 57, is
        // padded to 58.
        if (out.size() % 2) out.push_back(0);  // each item on a DWORD boundary
        // Position and size are placeholders that Layout replaces.
        DLGITEMTEMPLATE item{WS_CHILD | WS_VISIBLE | style, 0, 0, 0, 10, 10, static_cast<WORD>(id)};
        const WORD* words = reinterpret_cast<const WORD*>(&item);
        out.insert(out.end(), words, words + sizeof(item) / sizeof(WORD));
        out.push_back(0xFFFF);  // a predefined class by its ordinal
        out.push_back(windowClass);
        Append(out, text);
        out.push_back(0);  // no creation data
    }
    static std::vector<WORD> Template() {
        std::vector<WORD> out;
        // No close box and no Cancel: OK and Abort are the only ways out, as in the task dialog.
        DLGTEMPLATE dialog{DS_MODALFRAME | DS_SETFONT | DS_CENTER | WS_POPUP | WS_CAPTION, 0, 4, 0, 0, 200, 60};
        const WORD* words = reinterpret_cast<const WORD*>(&dialog);
        out.insert(out.end(), words, words + sizeof(dialog) / sizeof(WORD));
        // The order of these fields is fixed by the template format; the point size and typeface
        // after the title are there because of DS_SETFONT.
        out.push_back(0);  // no menu
        out.push_back(0);  // the dialog class
        Append(out, kInstallerTitle);
        out.push_back(8);
        Append(out, L"MS Shell Dlg");
        // The header's item count of 4 must match these calls. 0x0082 is the static class and
        // 0x0080 the button class.
        Item(out, SS_ICON, kErrorPromptIconId, 0x0082, L"");
        // SS_NOPREFIX shows "&" as it is; Layout measures with DT_NOPREFIX to match.
        Item(out, SS_NOPREFIX, kErrorPromptTextId, 0x0082, L"");
        Item(out, BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP, IDOK, 0x0080, L"OK");
        Item(out, BS_PUSHBUTTON | WS_TABSTOP, IDABORT, 0x0080, L"Abort");
        return out;
    }
    // Laid out in pixels once the font is known: the text decides the size.
    static void Layout(HWND dialog, const wchar_t* text) {
        HWND label = ::GetDlgItem(dialog, kErrorPromptTextId);
        ::SetWindowTextW(label, text);
        ::SendDlgItemMessageW(dialog, kErrorPromptIconId, STM_SETICON,
                              reinterpret_cast<WPARAM>(::LoadIconW(nullptr, IDI_ERROR)), 0);
        // The right edge is the wrapping limit. DT_CALCRECT narrows it for short text, widens it
        // for a word that cannot break, and sets the height. Without a DC the full width and the
        // icon's height are used.
        RECT measured{0, 0, kTextWidth, 0};
        if (WindowDc dc(label); dc) {
            // A fresh DC does not carry the dialog's font; measuring without it would give the
            // wrong size.
            SelectedObject font(dc.get(), reinterpret_cast<HGDIOBJ>(::SendMessageW(dialog, WM_GETFONT, 0, 0)));
            ::DrawTextW(dc.get(), text, -1, &measured, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX | DT_EXPANDTABS);
        }
        int textLeft = kMargin * 2 + kIcon, textHeight = std::max<int>(measured.bottom, kIcon);
        // Room for icon and text, but never less than the two buttons need. Text of 100 x 16 gives
        // textLeft 56 and a row 32 high; 168 is less than 212, so the client is 212 wide, with OK
        // at 12 and Abort at 112, both at 56 from the top.
        int clientWidth = std::max<int>(textLeft + measured.right + kMargin, 2 * kButtonWidth + 3 * kMargin);
        int buttonsTop = kMargin * 2 + textHeight;
        ::MoveWindow(::GetDlgItem(dialog, kErrorPromptIconId), kMargin, kMargin, kIcon, kIcon, FALSE);
        ::MoveWindow(label, textLeft, kMargin, measured.right, textHeight, FALSE);
        ::MoveWindow(::GetDlgItem(dialog, IDOK), clientWidth - 2 * (kButtonWidth + kMargin), buttonsTop, kButtonWidth,
                     kButtonHeight, FALSE);
        ::MoveWindow(::GetDlgItem(dialog, IDABORT), clientWidth - kButtonWidth - kMargin, buttonsTop, kButtonWidth,
                     kButtonHeight, FALSE);
        // The sizes so far are of the client area; the window's actual styles add the caption and
        // borders.
        RECT frame{0, 0, clientWidth, buttonsTop + kButtonHeight + kMargin};
        ::AdjustWindowRectEx(&frame, static_cast<DWORD>(::GetWindowLongW(dialog, GWL_STYLE)), FALSE,
                             static_cast<DWORD>(::GetWindowLongW(dialog, GWL_EXSTYLE)));
        // Centred again in the work area, since the template was centred at its placeholder size.
        RECT work{};
        ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
        int width = frame.right - frame.left, height = frame.bottom - frame.top;
        ::SetWindowPos(dialog, nullptr, work.left + (work.right - work.left - width) / 2,
                       work.top + (work.bottom - work.top - height) / 2, width, height, SWP_NOZORDER);
    }
    static INT_PTR CALLBACK Procedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
        switch (message) {
            case WM_INITDIALOG:
                // WM_INITDIALOG comes before the dialog is shown, so the placeholder layout is not
                // seen. lParam is the text pointer given by Show.
                Layout(dialog, reinterpret_cast<const wchar_t*>(lParam));
                ::MessageBeep(MB_ICONHAND);
                return TRUE;
            case WM_COMMAND:
                // The button's id becomes the return value of DialogBoxIndirectParamW, which Show
                // reads.
                if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDABORT) ::EndDialog(dialog, LOWORD(wParam));
                return TRUE;  // Escape (IDCANCEL) is neither choice
        }
        return FALSE;
    }
};

}  // namespace

HWND PromptOwner(HWND mainWindow) { return mainWindow && ::IsWindowVisible(mainWindow) ? mainWindow : nullptr; }

// The converted text is a temporary that lives until MessageBoxW returns.
void ShowMessage(HWND owner, std::string_view text) {
    ::MessageBoxW(owner, Utf8ToWide(text).c_str(), kInstallerTitle, MB_OK | MB_ICONWARNING);
}

PromptChoice ShowErrorPrompt(HWND owner, std::string_view text) {
    // Kept in a variable because the task dialog's configuration holds only a pointer to it, and
    // the fallback may need it afterwards.
    std::wstring content = Utf8ToWide(text);
    if (TaskDialogIndirectFunction taskDialog = TaskDialogFunction()) {
        const TASKDIALOG_BUTTON buttons[] = {{IDOK, L"OK"}, {IDABORT, L"Abort"}};
        // Zeroed flags and common buttons leave just the two custom ones, with no cancelling by
        // Escape or a close box. cButtons must match the array.
        TASKDIALOGCONFIG config{};
        config.cbSize = sizeof(config);
        config.hwndParent = owner;
        config.pszWindowTitle = kInstallerTitle;
        config.pszMainIcon = TD_ERROR_ICON;
        config.pszContent = content.c_str();
        config.cButtons = 2;
        config.pButtons = buttons;
        config.nDefaultButton = IDOK;
        int pressed = IDOK;
        if (SUCCEEDED(taskDialog(&config, &pressed, nullptr, nullptr)))
            return pressed == IDABORT ? PromptChoice::Abort : PromptChoice::Ok;
    }
    return FallbackPrompt::Show(owner, content);
}

}  // namespace kolvara::ui
