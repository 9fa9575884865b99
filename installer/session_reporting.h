#pragma once
// The reporting part of the environment: standard error, and prompts for a person.

#include "engine/reporting.h"
#include <windows.h>

#include "engine/install_window.h"

namespace kolvara {

class SessionReporting final : public Reporting {
public:
    // window: the prompts' owner; none for the last resort, before any window.
    // somebodyCanSee: the session's, asked once as the process starts.
    SessionReporting(InstallWindow* window, bool somebodyCanSee) : window_(window), somebodyCanSee_(somebodyCanSee) {}

    bool SomebodyCanSee() override;
    void WriteStandardError(std::string_view text) override;
    PromptChoice ShowErrorPrompt(std::string_view text) override;
    void ShowMessage(std::string_view text) override;

private:
    HWND Owner() const;

    InstallWindow* window_;
    bool somebodyCanSee_;
};

}  // namespace kolvara
