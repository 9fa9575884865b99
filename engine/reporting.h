#pragma once
// Telling what happened: the caller's standard error, and a person where one can see.

#include <string_view>

namespace kolvara {

enum class PromptChoice { Ok, Abort };

// What every way of failing needs, the last resort before any window included: whether
// a person can see a prompt, and the ways to tell.
class Reporting {
public:
    // False where nobody can see a window (a service's window station, session 0 from
    // Vista on): nothing may wait for a person there.
    virtual bool SomebodyCanSee() = 0;
    // One line on the standard error handle the caller gave, if any.
    virtual void WriteStandardError(std::string_view text) = 0;
    virtual PromptChoice ShowErrorPrompt(std::string_view text) = 0;
    // The installer's own message, with only OK to press.
    virtual void ShowMessage(std::string_view text) = 0;

protected:
    ~Reporting() = default;
};

}  // namespace kolvara
