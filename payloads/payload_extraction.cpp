#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>

#include "payload_errors.h"
#include "payload_registry.h"
#include "system/folders.h"
#include "system/resources.h"
#include "system/text.h"
#include "system/waiting.h"
#include "system/win_handles.h"

namespace kolvara {
namespace {

// Virus scanners open each new program file as soon as it is closed, and backup and
// indexing tools open old ones, for a second or more, sharing read and write but not
// delete. The probe of the target, the replace and the removal of the temporary file
// then fail for that moment; each is tried again after short, growing pauses, for at
// most kBound milliseconds a file in all. A program that keeps the file open still
// gets its error, after the bound.
class Patience {
public:
    explicit Patience(const WriteOptions& options) : options_(options) {}

    // Pauses and says yes while error may pass by itself and the bound is not reached.
    bool Again(DWORD error, const std::wstring& path) {
        bool passing = error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION ||
                       (error == ERROR_ACCESS_DENIED && ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES);
        if (!passing) return false;
        std::uint32_t now = SystemTickCount();
        if (!waiting_) start_ = now, waiting_ = true;
        std::uint32_t spent = now - start_;
        if (spent >= kBound) return false;
        std::uint32_t pause = std::min(next_, kBound - spent);
        next_ = std::min(next_ * 2, kLongestPause);
        if (options_.pause)
            options_.pause(options_.context, pause);
        else
            ::Sleep(pause);
        return true;
    }

    static constexpr std::uint32_t kBound = 5000;

private:
    static constexpr std::uint32_t kLongestPause = 500;
    const WriteOptions& options_;
    bool waiting_ = false;
    std::uint32_t start_ = 0;
    std::uint32_t next_ = 20;
};

// The new file beside the target, removed unless it has replaced the target.
class TemporaryFile {
public:
    explicit TemporaryFile(std::wstring path) : path_(std::move(path)) {}
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    ~TemporaryFile() {
        if (!path_.empty()) ::DeleteFileW(path_.c_str());  // an error on the way: one try
    }
    const std::wstring& path() const { return path_; }
    void Kept() { path_.clear(); }
    // After a failure, once whoever holds it lets go, within the bound; what is still
    // held then is a leftover for the next run's cleanup.
    void Remove(Patience& patience) {
        while (!::DeleteFileW(path_.c_str()) && patience.Again(::GetLastError(), path_)) {
        }
        path_.clear();
    }

private:
    std::wstring path_;
};

[[noreturn]] void RaiseCreateError(std::string_view target, DWORD code) {
    throw FileCreateError("Unable to create file \"" + std::string(target) + "\": " + SystemErrorText(code));
}

// The temporary file's name: the target's with the process id and a count behind it,
// "kolvara.exe.1a4-0.nuevo", so that two installers at work on the same folder never
// share one, and a leftover tells which run made it.
constexpr int kTemporaryNames = 100;
constexpr std::wstring_view kTemporaryEnd = L".nuevo";

std::wstring TemporaryName(const std::wstring& target, DWORD process, unsigned count) {
    wchar_t suffix[40];
    ::wsprintfW(suffix, L".%lx-%x", process, count);
    return target + suffix + std::wstring(kTemporaryEnd);
}

// The process that made a file of that name beside target, or nothing when the name is
// not of the installer's own pattern.
std::optional<DWORD> TemporaryFileMaker(std::wstring_view targetName, std::wstring_view name) {
    auto hexRun = [&](size_t& at) {
        size_t start = at;
        while (at < name.size() && iswxdigit(name[at]) && at - start < 8) ++at;
        return at > start && (at == name.size() || !iswxdigit(name[at]));
    };
    if (name.size() <= targetName.size() + 1 || _wcsnicmp(name.data(), targetName.data(), targetName.size()) != 0 ||
        name[targetName.size()] != L'.')
        return std::nullopt;
    size_t at = targetName.size() + 1, process = at;
    if (!hexRun(at) || at >= name.size() || name[at] != L'-') return std::nullopt;
    size_t processEnd = at++;
    if (!hexRun(at) || _wcsicmp(name.substr(at).data(), kTemporaryEnd.data()) != 0) return std::nullopt;
    return static_cast<DWORD>(std::wcstoul(std::wstring(name.substr(process, processEnd - process)).c_str(), nullptr, 16));
}

// A run that may still be at work on its file: one that is alive, or that cannot be asked.
bool MayStillRun(DWORD process) {
    if (process == ::GetCurrentProcessId()) return false;  // this one makes a new file
    UniqueHandle handle(::OpenProcess(SYNCHRONIZE, FALSE, process));
    if (!handle) return ::GetLastError() != ERROR_INVALID_PARAMETER;  // no such process
    return ::WaitForSingleObject(handle.get(), 0) == WAIT_TIMEOUT;
}

// What a run killed while it wrote (Task Manager, a shutdown, the update program dying)
// left beside the target: files of the installer's own naming from a run that has
// ended, which no other process holds. Nothing else is touched.
void RemoveLeftoverTemporaryFiles(const std::wstring& target) {
    size_t cut = target.find_last_of(L'\\');
    std::wstring folder = target.substr(0, cut + 1), targetName = target.substr(cut + 1);
    WIN32_FIND_DATAW entry{};
    UniqueFind search(::FindFirstFileExW((target + L".*" + std::wstring(kTemporaryEnd)).c_str(), FindExInfoStandard,
                                         &entry, FindExSearchNameMatch, nullptr, 0));
    for (BOOL more = static_cast<bool>(search); more; more = ::FindNextFileW(search.get(), &entry)) {
        if (entry.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) continue;
        std::optional<DWORD> maker = TemporaryFileMaker(targetName, entry.cFileName);
        if (maker && !MayStillRun(*maker)) DeleteFileNobodyHolds(folder + entry.cFileName);
    }
}

// A new file beside the target, open for reading and writing and shared with nobody.
// When none can be made, error is the creation's own code; when every name is taken,
// path is the last one tried.
UniqueFile CreateTemporaryFile(const std::wstring& target, std::wstring& path, DWORD& error, bool& namesTaken) {
    namesTaken = false;
    for (unsigned count = 0; count < kTemporaryNames; ++count) {
        path = TemporaryName(target, ::GetCurrentProcessId(), count);
        UniqueFile file(::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
        if (file) return file;
        error = ::GetLastError();
        bool taken = error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS ||
                     (error == ERROR_ACCESS_DENIED && ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES);
        if (!taken) return file;
    }
    namesTaken = true;
    return {};
}

// The replace below fails with "access denied" on a file that a running program or
// another process holds. The system's word for the real cause comes from opening the
// target for writing, shared with nobody, as a direct write would; it is left as it is.
void ProbeTarget(const std::wstring& target, std::string_view targetPath, Patience& patience) {
    for (;;) {
        UniqueFile probe(::CreateFileW(target.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                       FILE_ATTRIBUTE_NORMAL, nullptr));
        if (probe) return;
        DWORD code = ::GetLastError();
        if (code == ERROR_FILE_NOT_FOUND) return;
        if (!patience.Again(code, target)) RaiseCreateError(targetPath, code);
    }
}

// One step: the target holds either its old bytes or all the new ones. The system's
// code when it fails.
DWORD ReplaceTarget(const std::wstring& temporary, const std::wstring& target, Patience& patience) {
    for (;;) {
        if (::MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            return ERROR_SUCCESS;
        DWORD code = ::GetLastError();
        if (!patience.Again(code, target)) return code;
    }
}

// One request for everything not yet written, repeated only after a short write.
bool WriteAll(HANDLE file, Bytes bytes) {
    while (!bytes.empty()) {
        DWORD written = 0;
        if (!::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) || written == 0)
            return false;
        bytes = bytes.subspan(written);
    }
    return true;
}

}  // namespace

void RegisterPayloads(PayloadRegistry& registry, std::span<const std::string_view> names) {
    for (std::string_view resourceName : names) {
        // The bytes stay where the loader mapped them; the record only refers to them.
        Bytes piece = ResourceBytes(L"EXE", Utf8ToWide(resourceName).c_str());
        if (piece.empty()) continue;
        registry.AddPayload(resourceName, "EXE", std::span<const Bytes>(&piece, 1));
    }
}

void ExtractPayload(const PayloadRegistry& registry, std::string_view resourceName, std::string_view targetPath,
                    const WriteOptions& options) {
    const PayloadRecord* payload = registry.FindPayload(resourceName);
    if (!payload) throw ResourceNotFoundError("Resource \"" + std::string(resourceName) + "\" not found");

    std::wstring target = Utf8ToWide(targetPath);
    Patience patience(options);
    // Where links are refused, the folders on the way are held until the file is in
    // place: a program file is never written through a link to another place, nor into
    // a folder swapped for one.
    HeldFolders way;
    if (options.links == Links::Refuse) {
        way = HoldFolderChain(target.substr(0, target.find_last_of(L'\\')));
        if (way.Refused()) RaiseCreateError(targetPath, ERROR_CANT_ACCESS_FILE);
    }
    // A missing folder is left to the creation below, which names it as the system does.
    ProbeTarget(target, targetPath, patience);
    if (options.links == Links::Follow || way.state == HeldFolders::State::Real) RemoveLeftoverTemporaryFiles(target);
    std::wstring temporaryPath;
    DWORD createError = ERROR_SUCCESS;
    bool namesTaken = false;
    UniqueFile file = CreateTemporaryFile(target, temporaryPath, createError, namesTaken);
    if (!file) {
        // Every name in use: the error names what is in the way, not the target.
        if (namesTaken) RaiseCreateError(WideToUtf8(temporaryPath), createError);
        RaiseCreateError(targetPath, createError);
    }
    TemporaryFile temporary(temporaryPath);
    // On disk before the name points at it: after a power cut the target holds either
    // its old bytes or the new ones, never a file of zeros.
    bool written = WriteAll(file.get(), payload->Value) && ::FlushFileBuffers(file.get());
    file.reset();  // closed before it is deleted or moved
    if (!written) {
        temporary.Remove(patience);
        throw StreamWriteError("Stream write error");
    }
    if (DWORD code = ReplaceTarget(temporary.path(), target, patience); code != ERROR_SUCCESS) {
        temporary.Remove(patience);
        RaiseCreateError(targetPath, code);
    }
    temporary.Kept();
}

}  // namespace kolvara
