#include "session_reporting.h"

#include "system/session.h"
#include "ui/prompts.h"

namespace kolvara {

HWND SessionReporting::Owner() const {
    return window_ ? ui::PromptOwner(static_cast<HWND>(window_->MainWindowHandle())) : nullptr;
}

bool SessionReporting::SomebodyCanSee() { return somebodyCanSee_; }
void SessionReporting::WriteStandardError(std::string_view text) { system::WriteStandardErrorLine(text); }
PromptChoice SessionReporting::ShowErrorPrompt(std::string_view text) { return ui::ShowErrorPrompt(Owner(), text); }
void SessionReporting::ShowMessage(std::string_view text) { ui::ShowMessage(Owner(), text); }

}  // namespace kolvara
