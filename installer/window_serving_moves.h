#pragma once
// A file held for a moment is waited for while the window keeps being served: the
// program files' and the shortcuts' patience alike.

#include "system/file_moves.h"
#include "system/waiting.h"

namespace kolvara {

class WindowServingMoves final : public system::FileMoves {
public:
    explicit WindowServingMoves(system::MessageFilter* keyboard) : keyboard_(keyboard) {}
    void Pause(std::uint32_t ms) override { system::WaitWithMessages(static_cast<std::int32_t>(ms), keyboard_); }

private:
    system::MessageFilter* keyboard_;
};

}  // namespace kolvara
