#include "window_effects.h"

#include "system/waiting.h"

namespace kolvara {

void WindowEffects::DisableButtons() { form_.DisableButtons(); }
void WindowEffects::EnableButtons() { form_.EnableButtons(); }
void WindowEffects::SetBusy(bool on) { form_.SetBusy(on); }
void WindowEffects::CloseMainWindow() { form_.Close(); }
InstallScope WindowEffects::SelectedScope() { return form_.SelectedScope(); }
void WindowEffects::SelectScope(InstallScope scope) { form_.SelectScope(scope); }
void WindowEffects::HideProgressBar() { form_.HideProgressBar(); }
void WindowEffects::SetScopeLabel(std::string_view text) { form_.SetScopeLabel(text); }
void WindowEffects::ShowButtonPage(ButtonPage page) { form_.ShowButtonPage(page); }
WindowHandle WindowEffects::MainWindowHandle() { return form_.handle(); }

}  // namespace kolvara
