#include "error_texts.h"

namespace kolvara {

std::string ErrorSentence(std::string_view message) {
    std::string text(message);
    if (text.empty() || text.back() != '.') text += '.';
    return text;
}

std::string ErrorPromptText(std::string_view message) {
    std::string text = ErrorSentence(message);
    text += "\r\n\r\nPress OK to ignore and risk data corruption.\r\nPress Abort to kill the program.";
    return text;
}

}  // namespace kolvara
