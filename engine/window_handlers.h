#pragma once
// What the main window's buttons do.

#include "install_environment.h"

namespace kolvara {

enum class AfterClick { Continue, EndProcess };

// "Instalar" and "Instalación nueva": for all users the work goes to an elevated copy
// and this process must end at once with exit code 0; for the current user the fresh
// install runs here. Errors pass to the caller.
AfterClick InstallButtonClick(InstallEnvironment& env);

// "Actualizar": the update runs here whatever scope is selected.
void UpdateButtonClick(InstallEnvironment& env);

}  // namespace kolvara
