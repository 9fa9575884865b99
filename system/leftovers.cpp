#include "leftovers.h"

#include <algorithm>

#include "ascii_rules.h"
#include "folders.h"
#include "system_library.h"
#include "win_handles.h"

namespace kolvara::system {
namespace {

// FAT keeps a file's write time to two seconds: a maker may look that much younger.
constexpr std::uint64_t kCoarsestFileTime = 2 * 10'000'000ull;

std::uint64_t Ticks(const FILETIME& time) {
    return (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}
std::uint64_t Ticks(const LARGE_INTEGER& time) { return static_cast<std::uint64_t>(time.QuadPart); }

// When the leftover was last made or changed: a hard link shares its file's creation
// and write times, but making the link changes the file, which its change time shows.
std::optional<std::uint64_t> LastChanged(const std::wstring& path) {
    UniqueFile file(::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!file) return std::nullopt;
    using GetInfoFunction = BOOL(WINAPI*)(HANDLE, FILE_INFO_BY_HANDLE_CLASS, LPVOID, DWORD);
    static const auto getInfo = SystemFunction<GetInfoFunction>(L"kernel32.dll", "GetFileInformationByHandleEx");
    FILE_BASIC_INFO basic{};
    if (getInfo && getInfo(file.get(), FileBasicInfo, &basic, sizeof(basic)))
        return std::max({Ticks(basic.CreationTime), Ticks(basic.LastWriteTime), Ticks(basic.ChangeTime)});
    BY_HANDLE_FILE_INFORMATION info{};  // Windows XP: no change time
    if (!::GetFileInformationByHandle(file.get(), &info)) return std::nullopt;
    return std::max(Ticks(info.ftCreationTime), Ticks(info.ftLastWriteTime));
}

MakerFacts AskAbout(DWORD process) {
    MakerFacts facts;
    // Limited information is Vista's; Windows XP asks for all of it.
    UniqueHandle handle(::OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, process));
    if (!handle) handle.reset(::OpenProcess(SYNCHRONIZE | PROCESS_QUERY_INFORMATION, FALSE, process));
    if (!handle) handle.reset(::OpenProcess(SYNCHRONIZE, FALSE, process));
    if (!handle) {
        facts.openError = ::GetLastError();
        return facts;
    }
    facts.opened = true;
    facts.waitResult = ::WaitForSingleObject(handle.get(), 0);
    FILETIME created{}, exited{}, kernel{}, user{};
    if (::GetProcessTimes(handle.get(), &created, &exited, &kernel, &user)) facts.started = Ticks(created);
    return facts;
}

}  // namespace

std::wstring BesideName(const std::wstring& file, DWORD process, unsigned count, std::wstring_view end) {
    wchar_t suffix[40];
    ::wsprintfW(suffix, L".%lx-%x", process, count);
    return file + suffix + std::wstring(end);
}

std::optional<DWORD> BesideNameMaker(std::wstring_view fileName, std::wstring_view name, std::wstring_view end) {
    auto hexRun = [&](size_t& at) {
        size_t start = at;
        while (at < name.size() && IsAsciiHexDigit(name[at]) && at - start < 8) ++at;
        return at > start && (at == name.size() || !IsAsciiHexDigit(name[at]));
    };
    if (name.size() <= fileName.size() + 1 || !StartsFoldingAscii(name, fileName) || name[fileName.size()] != L'.')
        return std::nullopt;
    size_t at = fileName.size() + 1, process = at;
    if (!hexRun(at) || at >= name.size() || name[at] != L'-') return std::nullopt;
    size_t processEnd = at++;
    if (!hexRun(at) || !EqualsFoldingAscii(name.substr(at), end)) return std::nullopt;
    return static_cast<DWORD>(
        std::wcstoul(std::wstring(name.substr(process, processEnd - process)).c_str(), nullptr, 16));
}

bool RunMayStillWork(const MakerFacts& maker, std::optional<std::uint64_t> changed) {
    if (!maker.opened) return maker.openError != ERROR_INVALID_PARAMETER;  // that is: no such process
    if (maker.waitResult != WAIT_TIMEOUT) return false;                    // it has ended
    if (!maker.started || !changed) return true;                           // cannot tell: it may be the maker
    return *maker.started < *changed + kCoarsestFileTime;
}

bool LeftoverRunMayStillWork(DWORD process, const std::wstring& path) {
    if (process == ::GetCurrentProcessId()) return false;  // this one is done with its own
    return RunMayStillWork(AskAbout(process), LastChanged(path));
}

std::vector<EndedRunsLeftover> EndedRunsLeftovers(const std::wstring& folder, std::span<const std::wstring> fileNames,
                                                  const std::wstring& search) {
    std::vector<EndedRunsLeftover> found;
    WIN32_FIND_DATAW entry{};
    UniqueFind listing(
        ::FindFirstFileExW((folder + search).c_str(), FindExInfoStandard, &entry, FindExSearchNameMatch, nullptr, 0));
    for (BOOL more = static_cast<bool>(listing); more; more = ::FindNextFileW(listing.get(), &entry)) {
        if (entry.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) continue;
        const std::wstring path = folder + entry.cFileName;
        for (size_t i = 0; i < fileNames.size(); ++i)
            for (bool staged : {true, false}) {
                std::optional<DWORD> maker =
                    BesideNameMaker(fileNames[i], entry.cFileName, staged ? kStagedEnd : kKeptEnd);
                if (maker && !LeftoverRunMayStillWork(*maker, path) && IsFileOfItsOwnFolder(path))
                    found.push_back({path, i, staged, entry.ftLastWriteTime});
            }
    }
    return found;
}

}  // namespace kolvara::system
