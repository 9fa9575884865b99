#include "folders.h"

#include <windows.h>

#include <utility>
#include <vector>

#include "system_library.h"
#include "text.h"

namespace kolvara::system {
namespace {

// Errors that mean the path names nothing; any other one is decided by a search.
bool MeansMissing(DWORD error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_DRIVE:
        case ERROR_NOT_READY:
        case ERROR_BAD_NETPATH:
        case ERROR_BAD_NET_NAME:
        case ERROR_INVALID_PARAMETER:
        case ERROR_INVALID_NAME:
        case ERROR_BAD_PATHNAME:
            return true;
        default:
            return false;
    }
}

// Opening without FILE_FLAG_OPEN_REPARSE_POINT follows the link to its target.
bool LinkTargetIsFolder(const std::wstring& path) {
    UniqueFile target(::CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    BY_HANDLE_FILE_INFORMATION info{};
    return target && ::GetFileInformationByHandle(target.get(), &info) &&
           (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Symbolic links, junctions and mount points name another place; a reparse point that
// keeps its data in place (a compressed or deduplicated file) does not. Wine shows a
// Unix link as a reparse point whose tag cannot be read (0): that is a link too.
bool NamesAnotherPlace(DWORD attributes, DWORD tag) {
    return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) && (tag == 0 || IsReparseTagNameSurrogate(tag));
}

// A volume mounted at the folder (a mount point): the folder is that volume's root, a
// real place, not a way elsewhere in the tree. A link to another folder begins no volume.
bool BeginsAVolume(const std::wstring& folder) {
    std::wstring volume(folder.size() + 2, L'\0');
    if (!::GetVolumePathNameW(folder.c_str(), volume.data(), static_cast<DWORD>(volume.size()))) return false;
    volume.resize(wcslen(volume.c_str()));
    if (!volume.empty() && volume.back() == L'\\') volume.pop_back();
    return _wcsicmp(volume.c_str(), folder.c_str()) == 0;
}

// The entry itself, not what it points to: its attributes and reparse tag.
bool ReadEntry(const std::wstring& path, WIN32_FIND_DATAW& entry) {
    UniqueFind search(::FindFirstFileExW(path.c_str(), FindExInfoStandard, &entry, FindExSearchNameMatch, nullptr, 0));
    return static_cast<bool>(search);
}

// Held without FILE_SHARE_DELETE, nobody can rename or remove the folder until it is
// closed. FILE_LIST_DIRECTORY is what makes the share mode count.
UniqueFile OpenFolder(const std::wstring& path) {
    return UniqueFile(::CreateFileW(path.c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
}

// From Vista on; looked up by name so that the installer still starts on Windows XP,
// which then only ever leaves links alone.
using GetInfoFunction = BOOL(WINAPI*)(HANDLE, FILE_INFO_BY_HANDLE_CLASS, LPVOID, DWORD);
using SetInfoFunction = BOOL(WINAPI*)(HANDLE, FILE_INFO_BY_HANDLE_CLASS, LPVOID, DWORD);

GetInfoFunction GetInfoByHandle() {
    static const auto function = SystemFunction<GetInfoFunction>(L"kernel32.dll", "GetFileInformationByHandleEx");
    return function;
}
SetInfoFunction SetInfoByHandle() {
    static const auto function = SystemFunction<SetInfoFunction>(L"kernel32.dll", "SetFileInformationByHandle");
    return function;
}

// What an open handle itself is: a link that was swapped in after the entry was read
// shows here. (Under Wine a handle is always the target's, so only the entry tells.)
bool HandleNamesAnotherPlace(HANDLE handle) {
    FILE_ATTRIBUTE_TAG_INFO info{};
    GetInfoFunction getInfo = GetInfoByHandle();
    return getInfo && getInfo(handle, FileAttributeTagInfo, &info, sizeof(info)) &&
           NamesAnotherPlace(info.FileAttributes, info.ReparseTag);
}

bool MarkForDeletion(HANDLE handle) {
    FILE_DISPOSITION_INFO disposition{TRUE};
    SetInfoFunction setInfo = SetInfoByHandle();
    return setInfo && setInfo(handle, FileDispositionInfo, &disposition, sizeof(disposition));
}

// The link itself goes, never its target: only a handle that the system shows to be
// the link (opened with FILE_FLAG_OPEN_REPARSE_POINT) is marked for deletion. Under
// Wine no handle is the link itself, so a Unix link stays where it is.
bool RemoveLink(const std::wstring& path) {
    UniqueFile link(::CreateFileW(path.c_str(), DELETE | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    return link && HandleNamesAnotherPlace(link.get()) && MarkForDeletion(link.get());
}

// The files a deletion keeps, in the long form, and whether a path is one of them or
// a folder on the way to one.
class Kept {
public:
    explicit Kept(std::vector<std::wstring> files) : files_(std::move(files)) {}
    bool Any() const { return !files_.empty(); }
    bool IsKept(const std::wstring& path) const {
        for (const std::wstring& file : files_)
            if (_wcsicmp(file.c_str(), path.c_str()) == 0) return true;
        return false;
    }
    bool HoldsKept(const std::wstring& folder) const {
        for (const std::wstring& file : files_)
            if (file.size() > folder.size() && file[folder.size()] == L'\\' &&
                _wcsnicmp(file.c_str(), folder.c_str(), folder.size()) == 0)
                return true;
        return false;
    }

private:
    std::vector<std::wstring> files_;
};

// folder is in the long form, has no trailing backslash and was read as a real folder
// by its parent's search. With nothing kept the first refusal ends it; with files kept
// it goes on past one, and the folder stays where it holds a kept file.
bool DeleteTree(const std::wstring& folder, const Kept& kept) {
    bool whole = true;
    {
        // Held while its entries go, so that it cannot be swapped for a link meanwhile.
        // Without DELETE access: Wine's own search would otherwise be refused.
        UniqueFile held = OpenFolder(folder);
        if (!held || HandleNamesAnotherPlace(held.get())) return false;
        WIN32_FIND_DATAW entry{};
        // FindExInfoStandard: Windows before 7 refuses the basic level. "*": in the long
        // form "*.*" would be taken as it stands and miss names without a dot.
        UniqueFind search(::FindFirstFileExW((folder + L"\\*").c_str(), FindExInfoStandard, &entry,
                                             FindExSearchNameMatch, nullptr, 0));
        for (BOOL more = static_cast<bool>(search); more; more = ::FindNextFileW(search.get(), &entry)) {
            std::wstring_view name = entry.cFileName;
            if (name.empty() || name == L"." || name == L"..") continue;
            std::wstring child = folder + L'\\' + std::wstring(name);
            if (kept.IsKept(child)) continue;
            bool deleted;
            if (NamesAnotherPlace(entry.dwFileAttributes, entry.dwReserved0))
                deleted = RemoveLink(child);  // never searched or deleted through
            else if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                deleted = DeleteTree(child, kept);
            else
                deleted = ::DeleteFileW(child.c_str());  // a read-only file is not forced
            if (deleted) continue;
            if (!kept.Any()) return false;
            whole = false;
        }
    }
    if (kept.HoldsKept(folder)) return whole;
    // Should a link have taken the folder's place meanwhile, Windows removes the link itself, never its target.
    return ::RemoveDirectoryW(folder.c_str()) && whole;
}

std::wstring FullPath(const std::wstring& path) {
    DWORD size = ::GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (size == 0) return {};
    std::wstring full(size, L'\0');
    full.resize(::GetFullPathNameW(path.c_str(), size, full.data(), nullptr));
    while (full.size() > 3 && full.back() == L'\\') full.pop_back();
    return full;
}

// Where the folders below the root begin: after "C:\" or "\\server\share\".
size_t RootLength(const std::wstring& path) {
    if (path.size() >= 3 && path[1] == L':' && path[2] == L'\\') return 3;
    if (path.rfind(L"\\\\", 0) == 0) {
        size_t server = path.find(L'\\', 2);
        size_t share = server == std::wstring::npos ? server : path.find(L'\\', server + 1);
        return share == std::wstring::npos ? path.size() : share + 1;
    }
    return 0;
}

// The form Windows takes as it stands: no limit of 260 characters, and a name that
// ends in a dot or a space (tools outside Win32 make them) is not trimmed away.
// full is "C:\..." or "\\server\share\...".
std::wstring LongForm(const std::wstring& full) {
    bool network = full[1] == L'\\';
    return (network ? L"\\\\?\\UNC" : L"\\\\?\\") + full.substr(network ? 1 : 0);
}

}  // namespace

bool FolderExists(std::string_view path) {
    std::wstring wide = Utf8ToWide(path);
    DWORD attributes = ::GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return false;
        if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return LinkTargetIsFolder(wide);
        return true;
    }
    if (MeansMissing(::GetLastError())) return false;
    WIN32_FIND_DATAW entry{};
    UniqueFind search(::FindFirstFileW(wide.c_str(), &entry));
    return search && (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool CreateFolder(std::string_view path, Links links) {
    std::wstring folder = FullPath(Utf8ToWide(path));
    if (links == Links::Follow) return ::CreateDirectoryW(folder.c_str(), nullptr);
    size_t cut = folder.find_last_of(L'\\');
    // Never inside a link to another place, where the folder would appear; held until
    // it is made, so that the parent cannot become one meanwhile.
    HeldFolders parent;
    if (cut != std::wstring::npos && cut + 1 > RootLength(folder)) {
        parent = HoldFolderChain(folder.substr(0, cut));
        if (parent.Refused()) return false;
    }
    return ::CreateDirectoryW(folder.c_str(), nullptr);
}

bool DeleteFileNobodyHolds(const std::wstring& path) {
    auto open = [&](DWORD access) {
        return UniqueFile(
            ::CreateFileW(path.c_str(), access, 0, nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    };
    UniqueFile file = open(DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES);
    // Refused the right to change its attributes (Wine, for a user: a read-only file's
    // attribute is its write bits; Windows, where the file's security withholds it):
    // the attribute is then cleared by its name, which its owner may.
    bool byName = !file && ::GetLastError() == ERROR_ACCESS_DENIED;
    if (byName) file = open(DELETE | FILE_READ_ATTRIBUTES);
    if (!file) return false;
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(file.get(), &info)) return false;
    if (info.nNumberOfLinks != 1) {
        // Only this name goes; the file stays under its others. Its attributes belong
        // to every name: a read-only one is not cleared here, and so stays.
        if (MarkForDeletion(file.get())) return true;
        file.reset();  // Windows XP: by its name
        return ::DeleteFileW(path.c_str());
    }
    if (byName && SetInfoByHandle() && (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY)) {
        // Held open meanwhile, so nobody else comes between; put back if it still stays.
        if (!::SetFileAttributesW(path.c_str(), info.dwFileAttributes & ~FILE_ATTRIBUTE_READONLY)) return false;
        if (MarkForDeletion(file.get())) return true;
        ::SetFileAttributesW(path.c_str(), info.dwFileAttributes);
        return false;
    }
    if (SetInfoFunction setInfo = SetInfoByHandle()) {
        FILE_BASIC_INFO basic{};  // zero times: left as they are
        basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
        setInfo(file.get(), FileBasicInfo, &basic, sizeof(basic));
        return MarkForDeletion(file.get());
    }
    file.reset();  // Windows XP: by its name, with a moment in which another could open it
    ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    return ::DeleteFileW(path.c_str());
}

bool IsFileOfItsOwnFolder(const std::wstring& path) {
    constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    UniqueFile file(::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!file || HandleNamesAnotherPlace(file.get())) return false;
    using FinalPathFunction = DWORD(WINAPI*)(HANDLE, LPWSTR, DWORD, DWORD);
    static const auto finalPath = SystemFunction<FinalPathFunction>(L"kernel32.dll", "GetFinalPathNameByHandleW");
    if (!finalPath) return true;  // Windows XP, which has no links to files
    auto finalOf = [&](HANDLE handle) {
        std::wstring text(MAX_PATH, L'\0');
        for (;;) {
            DWORD length = finalPath(handle, text.data(), static_cast<DWORD>(text.size()), 0);
            if (length == 0) return std::wstring();
            if (length < text.size()) return text.substr(0, length);
            text.resize(length);
        }
    };
    size_t cut = path.find_last_of(L'\\');
    if (cut == std::wstring::npos) return false;
    UniqueFile folder(::CreateFileW(path.substr(0, cut).c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!folder) return false;
    std::wstring within = finalOf(folder.get()), itself = finalOf(file.get());
    if (within.empty() || itself.empty()) return false;
    if (within.back() != L'\\') within += L'\\';
    return _wcsicmp((within + path.substr(cut + 1)).c_str(), itself.c_str()) == 0;
}

HeldFolders HoldFolderChain(const std::wstring& folder) {
    HeldFolders held;
    size_t root = RootLength(folder);
    if (root == 0 || root > folder.size()) return held;
    for (size_t end = root; end < folder.size();) {
        end = folder.find(L'\\', end + 1);
        if (end == std::wstring::npos) end = folder.size();
        std::wstring level = folder.substr(0, end);
        // Opened first, then read: while it is held, the name cannot come to mean another entry.
        UniqueFile handle = OpenFolder(level);
        // Only the system's not-found codes mean absent: "cannot open" is no answer.
        if (!handle) {
            DWORD error = ::GetLastError();
            bool absent = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
            return {absent ? HeldFolders::State::Missing : HeldFolders::State::Unreadable, {}};
        }
        WIN32_FIND_DATAW entry{};
        if (!ReadEntry(level, entry)) return {HeldFolders::State::Unreadable, {}};
        if ((NamesAnotherPlace(entry.dwFileAttributes, entry.dwReserved0) || HandleNamesAnotherPlace(handle.get())) &&
            !BeginsAVolume(level))
            return {HeldFolders::State::Link, {}};
        if (!(entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) return {HeldFolders::State::Missing, {}};
        held.handles.push_back(std::move(handle));
    }
    held.state = HeldFolders::State::Real;
    return held;
}

bool DeleteFolderTree(std::string_view path, std::span<const std::string_view> keep) {
    std::wstring folder = FullPath(Utf8ToWide(path));
    size_t cut = folder.find_last_of(L'\\');
    if (folder.empty() || cut == std::wstring::npos || cut + 1 >= folder.size() || cut + 1 < RootLength(folder))
        return false;  // no folder below a root
    // The folders on the way stay held until the tree is gone: none can become a link meanwhile.
    std::wstring parent = folder.substr(0, cut + 1 == RootLength(folder) ? cut + 1 : cut);
    HeldFolders way;
    if (parent.size() > RootLength(folder)) {
        way = HoldFolderChain(parent);
        if (way.state != HeldFolders::State::Real) return false;
    }
    // Every call of the removal itself names its entry in the long form.
    std::wstring tree = LongForm(folder);
    std::vector<std::wstring> kept;
    for (std::string_view file : keep) kept.push_back(LongForm(FullPath(Utf8ToWide(file))));
    WIN32_FIND_DATAW entry{};
    if (!ReadEntry(tree, entry)) return false;
    if (NamesAnotherPlace(entry.dwFileAttributes, entry.dwReserved0))
        return RootMayGo(true, BeginsAVolume(folder), !kept.empty()) && RemoveLink(tree);
    if (!(entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) return false;
    return DeleteTree(tree, Kept(std::move(kept)));
}

}  // namespace kolvara::system
