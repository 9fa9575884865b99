#pragma once
// Image names and payload names are compared with only the ASCII letters a to z
// folded to upper case; every other byte, letters above 127 included, stays as it is.

#include <cstddef>
#include <string_view>

namespace kolvara {

inline char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

inline bool EqualsFoldingAscii(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
    return true;
}

}  // namespace kolvara
