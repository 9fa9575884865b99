#pragma once
// The reporting part of the environment: standard error, and prompts for a person.

#include "engine/reporting.h"
#include "ui/main_window.h"

namespace kolvara {

class SessionReporting final : public Reporting {
public:
    // form: the prompts' owner; none for the last resort, before any window.
    // somebodyCanSee: the session's, asked once as the process starts.
    SessionReporting(const ui::MainWindow* form, bool somebodyCanSee) : form_(form), somebodyCanSee_(somebodyCanSee) {}

    bool SomebodyCanSee() override;
    void WriteStandardError(std::string_view text) override;
    PromptChoice ShowErrorPrompt(std::string_view text) override;
    void ShowMessage(std::string_view text) override;

private:
    HWND Owner() const;

    const ui::MainWindow* form_;
    bool somebodyCanSee_;
};

}  // namespace kolvara
