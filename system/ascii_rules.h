#pragma once
// The ASCII rules of the installer's names: image, payload and leftover names and access
// keys are compared with only the letters a to z folded to upper case (every other
// character, letters above 127 included, stays as it is), and the numbers it writes into
// names are hexadecimal digits of ASCII.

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

template <typename Char>
constexpr bool StartsFoldingAscii(std::basic_string_view<Char> text, std::basic_string_view<Char> start) {
    return text.size() >= start.size() && EqualsFoldingAscii(text.substr(0, start.size()), start);
}

template <typename Char>
constexpr bool IsAsciiHexDigit(Char c) {
    Char upper = AsciiUpper(c);
    return (c >= Char('0') && c <= Char('9')) || (upper >= Char('A') && upper <= Char('F'));
}

}  // namespace kolvara
