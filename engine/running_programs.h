#pragma once
// The product's programs that run on the machine, by image name.

#include <string_view>

namespace kolvara {

class RunningPrograms {
public:
    virtual bool IsProcessRunning(std::string_view imageName) = 0;
    virtual void KillProcessesByName(std::string_view imageName) = 0;

protected:
    ~RunningPrograms() = default;
};

}  // namespace kolvara
