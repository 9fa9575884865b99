#include "file_moves.h"

#include <algorithm>

#include "waiting.h"

namespace kolvara::system {

bool MayPassByItself(DWORD error, DWORD targetAttributes) {
    if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION) return true;
    return error == ERROR_ACCESS_DENIED && targetAttributes != INVALID_FILE_ATTRIBUTES &&
           !(targetAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY));
}

DWORD FileMoves::Move(const std::wstring& from, const std::wstring& to, DWORD flags) {
    return ::MoveFileExW(from.c_str(), to.c_str(), flags) ? ERROR_SUCCESS : ::GetLastError();
}

DWORD FileMoves::Link(const std::wstring& existing, const std::wstring& name) {
    return ::CreateHardLinkW(name.c_str(), existing.c_str(), nullptr) ? ERROR_SUCCESS : ::GetLastError();
}

DWORD FileMoves::Flush(HANDLE file, const std::wstring&) {
    return ::FlushFileBuffers(file) ? ERROR_SUCCESS : ::GetLastError();
}

bool Patience::Again(DWORD error, const std::wstring& path) {
    if (!MayPassByItself(error, ::GetFileAttributesW(path.c_str()))) return false;
    std::uint32_t now = SystemTickCount();
    if (!waiting_) start_ = now, waiting_ = true;
    std::uint32_t spent = now - start_;
    if (spent >= kBound) return false;
    std::uint32_t pause = std::min(next_, kBound - spent);
    next_ = std::min(next_ * 2, kLongestPause);
    moves_.Pause(pause);
    return true;
}

}  // namespace kolvara::system
