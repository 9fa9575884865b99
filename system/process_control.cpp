#include "process_control.h"

#include <windows.h>
#include <winternl.h>

#include <algorithm>
#include <array>
#include <optional>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "ascii_rules.h"
#include "system_library.h"
#include "text.h"
#include "win_handles.h"

namespace kolvara::system {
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

// The full path of a process's program file, read in UTF-16; empty when it cannot be
// read (a process of another account, one that has ended).
std::wstring ProgramFileOf(DWORD process) {
    using QueryImageName = BOOL(WINAPI*)(HANDLE, DWORD, LPWSTR, PDWORD);
    using ModuleFileName = DWORD(WINAPI*)(HANDLE, HMODULE, LPWSTR, DWORD);
    static const auto queryImageName = SystemFunction<QueryImageName>(L"kernel32.dll", "QueryFullProcessImageNameW");
    std::wstring path(32768, L'\0');
    DWORD length = 0;
    if (queryImageName) {  // Vista on
        UniqueHandle handle(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, process));
        length = static_cast<DWORD>(path.size());
        if (!handle || !queryImageName(handle.get(), 0, path.data(), &length)) length = 0;
    } else {  // Windows XP
        static const auto moduleFileName = SystemFunction<ModuleFileName>(L"psapi.dll", "GetModuleFileNameExW");
        UniqueHandle handle(::OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, process));
        if (handle && moduleFileName)
            length = moduleFileName(handle.get(), nullptr, path.data(), static_cast<DWORD>(path.size()));
    }
    path.resize(length);
    return path;
}

// Volume and index: one file, whatever name or spelling of its path reaches it.
std::optional<std::array<DWORD, 3>> FileIdentity(const std::wstring& path) {
    UniqueFile file(::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0,
                                  nullptr));
    BY_HANDLE_FILE_INFORMATION info{};
    if (!file || !::GetFileInformationByHandle(file.get(), &info)) return std::nullopt;
    return std::array<DWORD, 3>{info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow};
}

// Whether a process runs the installer's own program file: the same path, or the same
// file under another name. A download saved as "kolvara.exe" is such a copy, and so is
// the first process that waits for its elevated copy: neither is the product.
bool RunsTheInstallersFile(DWORD process) {
    static const std::wstring own = [] {
        std::wstring path(32768, L'\0');
        path.resize(::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
        return path;
    }();
    std::wstring program = ProgramFileOf(process);
    if (program.empty()) return false;
    if (_wcsicmp(program.c_str(), own.c_str()) == 0) return true;
    std::optional<std::array<DWORD, 3>> ownFile = FileIdentity(own), file = FileIdentity(program);
    return ownFile && file && *ownFile == *file;
}

// Walks every process the system reports whose image name is imageName, but the
// installer's own process and every other copy of the installer's file.
template <typename Visit>
void ForEachProductProcess(std::string_view imageName, Visit visit) {
    const DWORD self = ::GetCurrentProcessId();
    const std::wstring wanted = Utf8ToWide(imageName);
    ForEachProcessInTheSystemList([&](DWORD id, std::wstring_view name) {
        if (id != self && ImageNameMatches(name, wanted) && !RunsTheInstallersFile(id)) visit(id);
    });
}

}  // namespace

bool ImageNameMatches(std::wstring_view reportedName, std::wstring_view imageName) {
    size_t cut = reportedName.find_last_of(L"\\/:");
    std::wstring_view fileName = cut == std::wstring_view::npos ? reportedName : reportedName.substr(cut + 1);
    return EqualsFoldingAscii(fileName, imageName) || EqualsFoldingAscii(reportedName, imageName);
}

bool IsProcessRunning(std::string_view imageName) {
    bool running = false;
    ForEachProductProcess(imageName, [&](DWORD) { running = true; });
    return running;
}

void KillProcessesByName(std::string_view imageName) {
    ForEachProductProcess(imageName, [&](DWORD id) {
        // A process of another user or one that has ended is passed over.
        UniqueHandle process(::OpenProcess(PROCESS_TERMINATE, FALSE, id));
        if (process) ::TerminateProcess(process.get(), 0);
    });
}

}  // namespace kolvara::system
