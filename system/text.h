#pragma once
// The installer's texts are 8-bit: ASCII in the layout, the ANSI code page where the
// system hands one back, UTF-8 in the window description. Conversions happen here.

#include <windows.h>

#include <string>
#include <string_view>

namespace kolvara {

std::wstring AnsiToWide(std::string_view text);
std::wstring Utf8ToWide(std::string_view text);
std::string WideToUtf8(std::wstring_view text);
std::string WideToAnsi(std::wstring_view text);

// The system's message for an error code in the user's default language, at most 255
// characters, without its trailing line break; empty when the system has none. UTF-8.
std::string SystemErrorText(DWORD code);

}  // namespace kolvara
