#include "process_control.h"

#include <windows.h>
#include <tlhelp32.h>

#include <cwchar>
#include <string>

#include "ascii_fold.h"
#include "text.h"
#include "win_handles.h"

namespace kolvara {
namespace {

static_assert(sizeof(PROCESSENTRY32W) == 556, "the UTF-16 process record of a 32-bit process");

// Walks every entry of a fresh snapshot but the installer's own; an unobtainable
// snapshot visits none.
template <typename Visit>
void ForEachOtherProcess(Visit visit) {
    const DWORD self = ::GetCurrentProcessId();
    UniqueFile snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof(entry);
    for (BOOL more = ::Process32FirstW(snapshot.get(), &entry); more; more = ::Process32NextW(snapshot.get(), &entry))
        if (entry.th32ProcessID != self) visit(entry);
}

std::wstring_view ReportedName(const PROCESSENTRY32W& entry) {
    return {entry.szExeFile, wcsnlen(entry.szExeFile, MAX_PATH)};
}

}  // namespace

bool ImageNameMatches(std::wstring_view reportedName, std::wstring_view imageName) {
    size_t cut = reportedName.find_last_of(L"\\/:");
    std::wstring_view fileName = cut == std::wstring_view::npos ? reportedName : reportedName.substr(cut + 1);
    return EqualsFoldingAscii(fileName, imageName) || EqualsFoldingAscii(reportedName, imageName);
}

bool IsProcessRunning(std::string_view imageName) {
    std::wstring wanted = Utf8ToWide(imageName);
    bool running = false;
    ForEachOtherProcess([&](const PROCESSENTRY32W& entry) {
        if (ImageNameMatches(ReportedName(entry), wanted)) running = true;
    });
    return running;
}

void KillProcessesByName(std::string_view imageName) {
    std::wstring wanted = Utf8ToWide(imageName);
    ForEachOtherProcess([&](const PROCESSENTRY32W& entry) {
        if (!ImageNameMatches(ReportedName(entry), wanted)) return;
        // A process of another user or one that has ended is passed over.
        UniqueHandle process(::OpenProcess(PROCESS_TERMINATE, FALSE, entry.th32ProcessID));
        if (process) ::TerminateProcess(process.get(), 0);
    });
}

}  // namespace kolvara
