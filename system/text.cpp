#include "text.h"

#include <string>

namespace kolvara {
namespace {

std::wstring ToWide(UINT codePage, std::string_view text) {
    // The API reports a length of zero as an error, so empty text must return here.
    if (text.empty()) return {};
    // With an explicit length no terminator is counted: the two UTF-8 bytes of "é" give a size of
    // 1.
    int size = ::MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(size), L'\0');
    ::MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
    return wide;
}

std::string FromWide(UINT codePage, std::wstring_view text) {
    if (text.empty()) return {};
    int size =
        ::WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<size_t>(size), '\0');
    ::WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), narrow.data(), size, nullptr,
                          nullptr);
    return narrow;
}

}  // namespace

std::wstring Utf8ToWide(std::string_view text) { return ToWide(CP_UTF8, text); }
std::string WideToUtf8(std::wstring_view text) { return FromWide(CP_UTF8, text); }

std::string SystemErrorText(DWORD code) {
    wchar_t buffer[256] = {};
    DWORD length = ::FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
                                    MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), buffer, 255, nullptr);
    std::wstring_view text(buffer, length);
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' '))
        text.remove_suffix(1);
    if (!text.empty() && text.back() == L'.') text.remove_suffix(1);
    // The words come in the system's language; the number is the same on every machine.
    std::string number;
    if (code > 0xFFFF) {
        number = "0x";
        for (int shift = 28; shift >= 0; shift -= 4) number += "0123456789ABCDEF"[(code >> shift) & 0xF];
    } else {
        number = std::to_string(code);
    }
    std::string sentence = WideToUtf8(text);
    return (sentence.empty() ? "Error " + number : sentence + " (error " + number + ")") + ".";
}

}  // namespace kolvara
