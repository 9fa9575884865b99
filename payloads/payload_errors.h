#pragma once
// The errors of writing a payload out. The message is built where the failure happens,
// in the system's own words, and reaches the user unchanged in the error prompt.

#include "system/install_error.h"

namespace kolvara {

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

}  // namespace kolvara
