#pragma once
// The one list the recorders of every role write their calls to, in the order made.

#include <span>
#include <string>
#include <vector>

#include "engine/install_layout.h"

namespace kolvara::testing {

struct CallLog {
    std::vector<std::string> calls;
    void Record(std::string line) { calls.push_back(std::move(line)); }
};

// The rows' target files, each behind a space.
inline std::string Rows(std::span<const PayloadEntry> rows) {
    std::string text;
    for (const PayloadEntry& row : rows) text += " " + std::string(row.targetFile);
    return text;
}

inline const char* ScopeName(InstallScope scope) {
    return scope == InstallScope::AllUsers ? "AllUsers" : "CurrentUser";
}

}  // namespace kolvara::testing
