#pragma once
// The errors that end a procedure: the kinds the system routines raise, and the base
// of every other. The message is built where the failure happens, in the system's own
// words, and reaches the user unchanged in the error prompt.

#include <exception>
#include <string>
#include <utility>

namespace kolvara {

// Holds its text itself: the standard error classes would bring the runtime's second
// string implementation into the installer.
class InstallError : public std::exception {
public:
    explicit InstallError(std::string message) : message_(std::move(message)) {}
    const char* what() const noexcept override { return message_.c_str(); }

private:
    std::string message_;
};

// The shell-link object that cannot be had.
class ShellLinkError : public InstallError {
public:
    using InstallError::InstallError;
};

// A registry value that cannot be written.
class RegistryWriteError : public InstallError {
public:
    using InstallError::InstallError;
};

}  // namespace kolvara
