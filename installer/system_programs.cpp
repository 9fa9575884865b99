#include "system_programs.h"

#include "system/process_control.h"

namespace kolvara {

bool SystemPrograms::IsProcessRunning(std::string_view name) { return system::IsProcessRunning(name); }
void SystemPrograms::KillProcessesByName(std::string_view name) { system::KillProcessesByName(name); }

}  // namespace kolvara
