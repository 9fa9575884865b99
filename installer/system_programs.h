#pragma once
// The running programs' part of the environment: the system's list of processes.

#include "engine/running_programs.h"

namespace kolvara {

class SystemPrograms final : public RunningPrograms {
public:
    bool IsProcessRunning(std::string_view imageName) override;
    void KillProcessesByName(std::string_view imageName) override;
};

}  // namespace kolvara
