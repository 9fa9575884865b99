#pragma once

#include <exception>

#include "install_environment.h"

namespace kolvara {

// Who the run is, which decides the names of the lock it takes and who starts page and
// product.
enum class InstallRun {
    // This process takes the installer lock and the change lock before it stops anything
    // and lets them go only once the page and the product have been started, so that the
    // next run's stop phase always finds that product.
    OnItsOwn,
    // A copy for all users that our own first process started: that process holds the
    // installer lock for it from before the copy until it has itself opened the page and
    // started the product, with the user's own rights, once the copy has ended. The copy
    // changes the machine under the change lock alone.
    ForTheFirstProcess,
};

// The lock one run holds from its first procedure to its last: one turn, however many
// switches it has. Destroyed, it lets the change lock go, then the installer lock.
struct RunLocks {
    InstallRun run = InstallRun::OnItsOwn;
    LockToken installer;
    LockToken changes;

    // Before the run's own prompts and messages, which wait for a person: other
    // installers need not wait for them. (What the copy for all users shows, its consent
    // prompt and its own error prompt, is waited for under the lock: InstallLayout.)
    void LetGo() {
        changes.reset();
        installer.reset();
    }
};

// A procedure that could not take the machine's installer lock in time: nothing was
// stopped or written.
class InstallLockUnavailable : public std::exception {};

// What may be another installer kept the lock: worth trying again later.
class AnotherInstallationRunning : public InstallLockUnavailable {
public:
    const char* what() const noexcept override { return InstallLayout::AnotherInstallationRunning.data(); }
};

// The lock's name is taken by something that is no installer's lock.
class InstallLockHeldByAnotherProgram : public InstallLockUnavailable {
public:
    const char* what() const noexcept override { return InstallLayout::InstallLockHeldByAnotherProgram.data(); }
};

// The window's user closed it while its click waited for the lock: nothing was changed,
// and nothing is left to say.
class ClosedWhileWaiting : public InstallLockUnavailable {
public:
    const char* what() const noexcept override { return InstallLayout::ClosedWhileWaiting.data(); }
};

// The names of the lock the run still lacks for changing the machine, taken in the one
// place every run takes them: before it stops any program. Throws the errors above when
// they stay held past the bound, and then holds none it did not hold before.
void TakeInstallLock(const InstallEnvironment& env, RunLocks& locks);

// Whether the maker's page is opened and the product started at the end: only for a
// person, who can see the window station, and never as the system account, which is
// nobody's and would run both with its rights until the next restart.
bool StartsPageAndProduct(bool somebodyCanSee, bool runsAsLocalSystem);

// What is said when no elevated copy installed for all users: the installer's own words
// (refused: the window's, or standard error's), and the system's after lineBreak when
// there are any.
std::string ElevationRefusal(std::string_view whyNot, std::string_view lineBreak = "\r\n",
                             std::string_view refused = InstallLayout::ElevationRefused);

// The fresh install for the scope selected on the window, as one change: the new
// program files go in as an update puts them, and only then does the rest of the old
// tree go, so that a failure before leaves the product that was there. Errors pass to
// the caller.
void InstallProduct(const InstallEnvironment& env, RunLocks& locks);

// The last steps of every procedure before the window closes: the maker's home page,
// then the product, where StartsPageAndProduct.
void OpenPageAndProduct(const InstallEnvironment& env);

// The fresh install for all users by an elevated copy of this installer, which this
// process starts and waits for while it holds the installer lock for it (and not the
// change lock, which the copy takes); once the copy has installed, this process opens
// the page and starts the product with its own rights. How the copy ended; errors of
// the lock pass to the caller.
ElevatedCopy InstallThroughElevatedCopy(const InstallEnvironment& env, RunLocks& locks);

// Replaces the program files of an existing installation in place, under the lock.
void UpdateProduct(const InstallEnvironment& env, RunLocks& locks);

}  // namespace kolvara
