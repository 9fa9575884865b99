#include "process_control.h"

#include <windows.h>
#include <tlhelp32.h>

// The ANSI record and walk, whatever UNICODE says: names are compared as 8-bit text.
#undef PROCESSENTRY32
#undef Process32First
#undef Process32Next

#include <cstring>

#include "ascii_fold.h"
#include "win_handles.h"

namespace kolvara {
namespace {

static_assert(sizeof(PROCESSENTRY32) == 296, "the ANSI process record of a 32-bit process");

// Walks every entry of a fresh snapshot; an unobtainable snapshot visits none.
template <typename Visit>
void ForEachProcess(Visit visit) {
    UniqueFile snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    PROCESSENTRY32 entry{};
    entry.dwSize = sizeof(entry);
    for (BOOL more = ::Process32First(snapshot.get(), &entry); more; more = ::Process32Next(snapshot.get(), &entry))
        visit(entry);
}

std::string_view ReportedName(const PROCESSENTRY32& entry) {
    return {entry.szExeFile, strnlen(entry.szExeFile, sizeof(entry.szExeFile))};
}

}  // namespace

bool ImageNameMatches(std::string_view reportedName, std::string_view imageName) {
    size_t cut = reportedName.find_last_of("\\/:");
    std::string_view fileName = cut == std::string_view::npos ? reportedName : reportedName.substr(cut + 1);
    return EqualsFoldingAscii(fileName, imageName) || EqualsFoldingAscii(reportedName, imageName);
}

bool IsProcessRunning(std::string_view imageName) {
    bool running = false;
    ForEachProcess([&](const PROCESSENTRY32& entry) {
        if (ImageNameMatches(ReportedName(entry), imageName)) running = true;
    });
    return running;
}

void KillProcessesByName(std::string_view imageName) {
    ForEachProcess([&](const PROCESSENTRY32& entry) {
        if (!ImageNameMatches(ReportedName(entry), imageName)) return;
        // A process of another user or one that has ended is passed over.
        UniqueHandle process(::OpenProcess(PROCESS_TERMINATE, FALSE, entry.th32ProcessID));
        if (process) ::TerminateProcess(process.get(), 0);
    });
}

}  // namespace kolvara
