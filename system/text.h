#pragma once
// The installer's texts are UTF-8: ASCII in the layout, UTF-8 in the window description
// and wherever a name comes back from the system, which is always read in UTF-16. No
// text passes through the ANSI code page, which would turn letters it lacks into
// look-alikes. Conversions happen here.

#include <windows.h>

#include <string>
#include <string_view>

namespace kolvara {

std::wstring Utf8ToWide(std::string_view text);
std::string WideToUtf8(std::wstring_view text);

// The system's message for an error code in the user's default language (at most 255
// characters), as one sentence that carries the code: "Path not found (error 3)." A log
// rule keys on the number, which is the same in every language; an HRESULT reads in hex.
// "Error N." when the system has no words for it. UTF-8.
std::string SystemErrorText(DWORD code);

}  // namespace kolvara
