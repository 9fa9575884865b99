#pragma once

#include "install_environment.h"

namespace kolvara {

// The fresh install for the scope selected on the window. Errors pass to the caller.
void InstallProduct(InstallEnvironment& env);

// Deletes the product folder with everything below it when it exists, then waits.
void RemoveInstallFolder(InstallEnvironment& env);

// Clears the per-user traces of an earlier install, then waits, in every case.
void RemoveUserSettings(InstallEnvironment& env);

// Replaces the program files of an existing installation in place.
void UpdateProduct(InstallEnvironment& env);

}  // namespace kolvara
