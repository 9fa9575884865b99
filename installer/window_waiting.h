#pragma once
// The waiting role over the window: every wait serves the form (its keyboard sees each
// message), and its close by the user ends the waits that end with it.

#include "engine/waiting.h"
#include "ui/main_window.h"

namespace kolvara {

class WindowWaiting final : public Waiting {
public:
    explicit WindowWaiting(ui::MainWindow& form) : form_(form) {}

    void ProcessPendingMessages() override;
    void WaitWithMessages(std::int32_t milliseconds) override;
    WaitEnd WaitForObject(WaitableObject object, std::int32_t milliseconds, OnClose onClose) override;
    void PauseForHeldFile(std::uint32_t milliseconds) override;

private:
    ui::MainWindow& form_;
};

}  // namespace kolvara
