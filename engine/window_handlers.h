#pragma once
// What the main window's buttons do.

#include "install_environment.h"

namespace kolvara {

// "Instalar" and "Instalación nueva". For all users the work goes to an elevated copy
// while the window waits, busy; once the copy has installed, this process opens the
// page, starts the product and closes the window. A copy that could not be started or
// did not install gives the window back as it was. For the current user the fresh
// install runs here. Errors pass to the caller.
void InstallButtonClick(const InstallEnvironment& env);

// "Actualizar": the update runs here whatever scope is selected.
void UpdateButtonClick(const InstallEnvironment& env);

}  // namespace kolvara
