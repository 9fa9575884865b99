#pragma once

#include "install_environment.h"

namespace kolvara {

// What the fresh install does after the autostart value.
enum class InstallEnd {
    OpenPageAndProduct,
    // A copy for all users that our own first process started: that process, which has
    // the user's own rights, opens the page and starts the product once the copy has
    // ended, so that neither runs with administrator rights.
    LeaveToFirstProcess,
};

// The fresh install for the scope selected on the window. Errors pass to the caller.
void InstallProduct(InstallEnvironment& env, InstallEnd end = InstallEnd::OpenPageAndProduct);

// The last steps of every procedure before the window closes: the maker's home page,
// then the product.
void OpenPageAndProduct(InstallEnvironment& env);

// Deletes the product folder with everything below it when it exists, then waits.
void RemoveInstallFolder(InstallEnvironment& env);

// Clears the per-user traces of an earlier install, then waits, in every case.
void RemoveUserSettings(InstallEnvironment& env);

// Replaces the program files of an existing installation in place.
void UpdateProduct(InstallEnvironment& env);

}  // namespace kolvara
