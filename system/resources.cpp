/*
 * Chains the find, load and lock calls so that one failure skips the rest and yields an empty
 * span.
 */
#include "resources.h"

namespace kolvara::system {

std::span<const std::byte> ResourceBytes(const wchar_t* type, const wchar_t* name) {
    HRSRC found = ::FindResourceW(nullptr, name, type);
    HGLOBAL loaded = found ? ::LoadResource(nullptr, found) : nullptr;
    const void* data = loaded ? ::LockResource(loaded) : nullptr;
    if (!data) return {};
    // SizeofResource takes the handle from the find, not the loaded one.
    return {static_cast<const std::byte*>(data), ::SizeofResource(nullptr, found)};
}

}  // namespace kolvara::system
