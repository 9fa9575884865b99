#include "process_control.h"

#include <windows.h>
#include <winternl.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "ascii_fold.h"
#include "system_library.h"
#include "text.h"
#include "win_handles.h"

namespace kolvara {
namespace {

using QuerySystemInformation = NTSTATUS(NTAPI*)(SYSTEM_INFORMATION_CLASS, PVOID, ULONG, PULONG);
constexpr NTSTATUS kInfoLengthMismatch = static_cast<NTSTATUS>(0xC0000004);

// The system's process list in one call: the list a snapshot is made from, without the
// snapshot's own section, which costs several times as much under Wine. There is no
// second way: a snapshot is made by this same call and fails when it fails. When the
// list cannot be had, no process is visited.
template <typename Visit>
void ForEachProcessInTheSystemList(Visit visit) {
    static const auto query = SystemFunction<QuerySystemInformation>(L"ntdll.dll", "NtQuerySystemInformation");
    if (!query) return;
    std::vector<std::byte> list(256 * 1024);
    for (;;) {
        ULONG needed = 0;
        NTSTATUS status = query(SystemProcessInformation, list.data(), static_cast<ULONG>(list.size()), &needed);
        if (status == kInfoLengthMismatch && list.size() < (64u << 20)) {
            list.resize(std::max<size_t>(needed, list.size()) * 2);  // processes may start meanwhile
            continue;
        }
        if (status < 0) return;
        break;
    }
    for (size_t at = 0;;) {
        if (at + sizeof(SYSTEM_PROCESS_INFORMATION) > list.size()) return;
        SYSTEM_PROCESS_INFORMATION record;
        std::memcpy(&record, list.data() + at, sizeof(record));
        auto id = static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(record.UniqueProcessId));
        visit(id, std::wstring_view(record.ImageName.Buffer ? record.ImageName.Buffer : L"",
                                    record.ImageName.Length / sizeof(wchar_t)));
        if (record.NextEntryOffset == 0) return;
        at += record.NextEntryOffset;
    }
}

// Walks every process the system reports but the installer's own, with its image
// name as reported.
template <typename Visit>
void ForEachOtherProcess(Visit visit) {
    const DWORD self = ::GetCurrentProcessId();
    ForEachProcessInTheSystemList([&](DWORD id, std::wstring_view name) {
        if (id != self) visit(id, name);
    });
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
    ForEachOtherProcess([&](DWORD, std::wstring_view name) {
        if (ImageNameMatches(name, wanted)) running = true;
    });
    return running;
}

void KillProcessesByName(std::string_view imageName) {
    std::wstring wanted = Utf8ToWide(imageName);
    ForEachOtherProcess([&](DWORD id, std::wstring_view name) {
        if (!ImageNameMatches(name, wanted)) return;
        // A process of another user or one that has ended is passed over.
        UniqueHandle process(::OpenProcess(PROCESS_TERMINATE, FALSE, id));
        if (process) ::TerminateProcess(process.get(), 0);
    });
}

}  // namespace kolvara
