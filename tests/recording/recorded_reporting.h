#pragma once
// The reporting part: whether a person can see, and the answer they give.

#include "call_log.h"
#include "engine/reporting.h"

namespace kolvara::testing {

class RecordedReporting final : public Reporting {
public:
    explicit RecordedReporting(CallLog& log) : log_(log) {}

    bool somebodyCanSee = true;  // a person can see the windows
    PromptChoice promptAnswer = PromptChoice::Ok;

    bool SomebodyCanSee() override { return somebodyCanSee; }
    void WriteStandardError(std::string_view text) override { log_.Record("StandardError(" + std::string(text) + ")"); }
    PromptChoice ShowErrorPrompt(std::string_view text) override {
        log_.Record("ShowErrorPrompt(" + std::string(text) + ")");
        return promptAnswer;
    }
    void ShowMessage(std::string_view text) override { log_.Record("ShowMessage(" + std::string(text) + ")"); }

private:
    CallLog& log_;
};

}  // namespace kolvara::testing
