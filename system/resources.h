#pragma once
// A resource of the installer's own executable, where the loader mapped it.

#include <windows.h>

#include <cstddef>
#include <span>

namespace kolvara::system {

// Empty when there is none of that type and name.
std::span<const std::byte> ResourceBytes(const wchar_t* type, const wchar_t* name);

}  // namespace kolvara::system
