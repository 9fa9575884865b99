#include "folders.h"

#include <windows.h>

#include <string>

#include "text.h"
#include "win_handles.h"

namespace kolvara {
namespace {

// Errors that mean the path names nothing; any other one is decided by a search.
bool MeansMissing(DWORD error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND: case ERROR_PATH_NOT_FOUND: case ERROR_INVALID_DRIVE:
        case ERROR_NOT_READY: case ERROR_BAD_NETPATH: case ERROR_BAD_NET_NAME:
        case ERROR_INVALID_PARAMETER: case ERROR_INVALID_NAME: case ERROR_BAD_PATHNAME:
            return true;
        default:
            return false;
    }
}

// Opening without FILE_FLAG_OPEN_REPARSE_POINT follows the link to its target.
bool LinkTargetIsFolder(const std::wstring& path) {
    UniqueFile target(::CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    BY_HANDLE_FILE_INFORMATION info{};
    return target && ::GetFileInformationByHandle(target.get(), &info) &&
           (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool DeleteTree(const std::wstring& path) {
    std::wstring folder = path;
    if (folder.empty() || folder.back() != L'\\') folder += L'\\';
    {
        WIN32_FIND_DATAW entry{};
        UniqueFind search(::FindFirstFileExW((folder + L"*.*").c_str(), FindExInfoBasic, &entry,
                                             FindExSearchNameMatch, nullptr, 0));
        for (BOOL more = static_cast<bool>(search); more; more = ::FindNextFileW(search.get(), &entry)) {
            std::wstring_view name = entry.cFileName;
            if (name.empty() || name == L"." || name == L"..") continue;
            // A delete call or a search through a link acts on its target, outside the tree.
            if (entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) return false;
            std::wstring child = folder + std::wstring(name);
            bool deleted = (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? DeleteTree(child)
                                                                              : ::DeleteFileW(child.c_str());
            if (!deleted) return false;  // a read-only file is not forced
        }
    }
    return ::RemoveDirectoryW(folder.c_str());
}

}  // namespace

bool FolderExists(std::string_view path) {
    std::wstring wide = AnsiToWide(path);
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

bool CreateFolder(std::string_view path) { return ::CreateDirectoryW(AnsiToWide(path).c_str(), nullptr); }

bool DeleteFolderTree(std::string_view path) {
    std::wstring wide = AnsiToWide(path);
    DWORD size = ::GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (size == 0) return false;
    std::wstring full(size, L'\0');
    full.resize(::GetFullPathNameW(wide.c_str(), size, full.data(), nullptr));
    return DeleteTree(full);
}

}  // namespace kolvara
