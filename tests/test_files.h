#pragma once
// Files and folders for tests that run against Wine's real file system.

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "installer_driver.h"
#include "system/win_handles.h"

namespace kolvara::testing {

// Deletes a folder with everything below it, read-only files too, without following links.
void DeleteTree(const std::wstring& folder);

// An empty folder of this test process's own below C:\kolvara-tests.
std::string FreshFolder(const std::string& name);
// The names in a folder, sorted, without "." and "..".
std::vector<std::string> ListFolder(const std::string& folder);
std::vector<std::byte> ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::vector<std::byte>& bytes);

// Where the suite's small disk is mounted, when the machine allows mounting.
std::string SmallDiskFolder();

// How a holder holds its file: with that share mode, until released or for forMs.
struct Hold {
    DWORD share = 0;
    DWORD forMs = INFINITE;
    bool folder = false;   // the path is a folder, or a link to one: the entry itself is held
    bool reading = false;  // opened for reading only, as a program that runs from the file
};
// As a virus scanner opens a new program file, or a backup tool an old one.
constexpr Hold kScannerHold{FILE_SHARE_READ | FILE_SHARE_WRITE, 1500};

// A file's identity on its volume (0 when it cannot be read): the same as before means
// the name still holds the file it held.
std::uint64_t FileId(const std::string& path);

// Another process that holds a file open (share mode 0 unless told) until released.
// Given a program path, the holder is this test program copied there: a running program.
class FileHolder {
public:
    explicit FileHolder(const std::string& path, const std::string& runAs = "", Hold hold = {});
    ~FileHolder() { Release(); }
    FileHolder(const FileHolder&) = delete;
    FileHolder& operator=(const FileHolder&) = delete;
    void Release() { process_.reset(); }
    DWORD id() const { return process_ ? process_->id() : 0; }

private:
    std::optional<ChildProcess> process_;
};

// Another process that waits for a file to appear and, the moment it can open it as a
// scanner does (while its writer still has it open it cannot), holds it for holdMs.
class Scanner {
public:
    Scanner(const std::string& path, DWORD holdMs);
    // Whether it caught the file, once it has let go; false when it never could.
    bool Caught(DWORD timeoutMs = 10000) const;

private:
    Scanner(const std::string& path, DWORD holdMs, const std::wstring& event);
    UniqueHandle ready_;
    ChildProcess process_;
};

// A stand-in for a virus scanner on a folder: another process that opens each new file
// there the moment it can, for reading and sharing read and write (not delete), and
// holds it holdMs, one file at a time, until this ends.
class FolderScanner {
public:
    FolderScanner(const std::string& folder, DWORD holdMs);

private:
    FolderScanner(const std::string& folder, DWORD holdMs, const std::wstring& event);
    UniqueHandle ready_;
    ChildProcess process_;
};

// Another process that owns the machine-wide mutex of that name until killed: taken as
// another installer takes its lock, or made by another program with the security given
// as SDDL (empty: the default security of the account that made it), as a release of
// the past made it, or as Windows stores an installer's (generic rights mapped).
class LockHolder {
public:
    enum class Maker { Installer, AnotherProgram };
    explicit LockHolder(const std::string& name, Maker maker = Maker::Installer, const std::wstring& security = L"");
    // Ends it at once, as Task Manager would, while it owns the mutex. This process keeps
    // the mutex alive meanwhile, so that it is left abandoned for the next waiter to take
    // over (with no handle left, Windows and Wine would destroy it).
    void Kill();

private:
    LockHolder(const std::string& name, Maker maker, const std::wstring& security, const std::wstring& event);
    std::wstring name_;
    UniqueHandle ready_;
    ChildProcess process_;
    UniqueHandle kept_;
};

// The side of a holder or a scanner, in the same test program: returns the exit code
// when this process was started as one, -1 otherwise.
int HoldFileIfAsked(int argc, char** argv);

}  // namespace kolvara::testing
