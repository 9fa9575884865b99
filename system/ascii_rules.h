#pragma once
// Image names and payload names are compared with only the ASCII letters a to z
// folded to upper case; every other character, letters above 127 included, stays as it is.

#include <cstddef>
#include <string_view>

namespace kolvara {

template <typename Char>
constexpr Char AsciiUpper(Char c) {
    return (c >= Char('a') && c <= Char('z')) ? static_cast<Char>(c - 32) : c;
}

template <typename Char>
constexpr bool EqualsFoldingAscii(std::basic_string_view<Char> a, std::basic_string_view<Char> b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
    return true;
}

}  // namespace kolvara
