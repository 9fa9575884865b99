#pragma once
// How the installer's writes move, link, flush and wait out files held for a moment:
// one rule for the program files and the shortcuts alike.

#include <windows.h>

#include <cstdint>
#include <string>

namespace kolvara::system {

// Whether a failed open, replace or removal of a file may pass by itself, as a virus
// scanner or backup tool lets go of a file it holds for a moment: a sharing or lock
// violation, and an access-denied only on a file that is there and not read-only. A
// folder where the file should be, or a read-only file, never passes: it fails at once.
// targetAttributes: the target's, INVALID_FILE_ATTRIBUTES when it is not there.
bool MayPassByItself(DWORD error, DWORD targetAttributes);

// How the writes pause, move, link and flush files: the system's own calls unless a
// caller says otherwise (the window keeps being served while it waits; a test plays a
// failure or watches the order).
class FileMoves {
public:
    virtual ~FileMoves() = default;
    // A pause between two tries on a file held for a moment.
    virtual void Pause(std::uint32_t milliseconds) { ::Sleep(milliseconds); }
    // MoveFileExW of from onto to with those flags: ERROR_SUCCESS or the system's code.
    virtual DWORD Move(const std::wstring& from, const std::wstring& to, DWORD flags);
    // CreateHardLinkW: a second name for an existing file, ERROR_SUCCESS or the system's code.
    virtual DWORD Link(const std::wstring& existing, const std::wstring& name);
    // FlushFileBuffers of an open file, whose name is path: ERROR_SUCCESS or the system's code.
    virtual DWORD Flush(HANDLE file, const std::wstring& path);
};

// Virus scanners open each new file as soon as it is closed, and backup and indexing
// tools open old ones, for a second or more, sharing read and write but not delete. The
// probe of a target, the moves and the removals then fail for that moment; each is tried
// again after short, growing pauses, for at most kBound milliseconds a file in all. A
// program that keeps the file open still gets its error, after the bound.
class Patience {
public:
    explicit Patience(FileMoves& moves) : moves_(moves) {}

    // Pauses and says yes while the error may pass by itself and the bound is not reached.
    bool Again(DWORD error, const std::wstring& path);

    static constexpr std::uint32_t kBound = 5000;

private:
    static constexpr std::uint32_t kLongestPause = 500;
    FileMoves& moves_;
    bool waiting_ = false;
    std::uint32_t start_ = 0;
    std::uint32_t next_ = 20;
};

}  // namespace kolvara::system
