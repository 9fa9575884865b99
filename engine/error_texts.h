#pragma once
// How an error reads where it is said: as one sentence on standard error, and in the
// application's default error prompt, which the engine's unattended runs and the
// window's application both show.

#include <string>
#include <string_view>

namespace kolvara {

// The error's text as one sentence: with a full stop at its end.
std::string ErrorSentence(std::string_view message);

// The application's default error prompt for an error message.
std::string ErrorPromptText(std::string_view message);

}  // namespace kolvara
