#pragma once
// The errors that end a procedure. The message is built where the failure happens,
// in the system's own words, and reaches the user unchanged in the error prompt.

#include <stdexcept>
#include <string>

namespace kolvara {

class InstallError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A payload missing from the installer.
class ResourceNotFoundError : public InstallError {
public:
    using InstallError::InstallError;
};

// A target file that cannot be created.
class FileCreateError : public InstallError {
public:
    using InstallError::InstallError;
};

// A write that stopped short.
class StreamWriteError : public InstallError {
public:
    using InstallError::InstallError;
};

// The shell-link object that cannot be had.
class ShellLinkError : public InstallError {
public:
    using InstallError::InstallError;
};

// The autostart value that cannot be written.
class RegistryWriteError : public InstallError {
public:
    using InstallError::InstallError;
};

}  // namespace kolvara
