#pragma once
// The waiting role in the forms the system's routines take: their waits for an object,
// and the pauses of their patience with a held file.

#include "engine/waiting.h"
#include "system/file_moves.h"
#include "system/waiting.h"

namespace kolvara {

// Waits for objects the role's way; the window's close ends them as onClose says.
class RoleObjectWaits final : public system::ObjectWaits {
public:
    RoleObjectWaits(Waiting& waiting, OnClose onClose) : waiting_(waiting), onClose_(onClose) {}
    DWORD WaitFor(HANDLE object, DWORD milliseconds) override;
    bool Stopped() const override { return stopped_; }

private:
    Waiting& waiting_;
    OnClose onClose_;
    bool stopped_ = false;
};

// A file held for a moment is waited for the role's way: the program files' and the
// shortcuts' patience alike.
class RoleFileMoves final : public system::FileMoves {
public:
    explicit RoleFileMoves(Waiting& waiting) : waiting_(waiting) {}
    void Pause(std::uint32_t ms) override { waiting_.PauseForHeldFile(ms); }

private:
    Waiting& waiting_;
};

}  // namespace kolvara
