#include "control_text.h"

#include "system/ascii_rules.h"

namespace kolvara::ui {

std::wstring KeyboardShortcut(const ControlDescription& control) {
    return control.accessKey ? L"Alt+" + std::wstring(1, static_cast<wchar_t>(control.accessKey)) : std::wstring();
}

std::wstring KeyedText(const std::wstring& text, char key) {
    if (!key) return {};
    for (size_t i = 0; i < text.size(); ++i)
        if (AsciiUpper(text[i]) == static_cast<wchar_t>(key)) return text.substr(0, i) + L"&" + text.substr(i);
    return {};
}

UniqueFont MakeFont(const LOGFONTW& base, LONG weight, LONG height, bool underline, BYTE quality) {
    LOGFONTW font = base;
    font.lfWeight = weight;
    if (height) font.lfHeight = -height;
    font.lfUnderline = underline;
    font.lfQuality = quality;
    return UniqueFont(::CreateFontIndirectW(&font));
}

}  // namespace kolvara::ui
