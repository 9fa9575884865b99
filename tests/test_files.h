#pragma once
// Files and folders for tests that run against Wine's real file system.

#include <windows.h>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "installer_driver.h"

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

// Another process that holds a file open with share mode 0 until released. Given a
// program path, the holder is this test program copied there: a running program.
class FileHolder {
public:
    explicit FileHolder(const std::string& path, const std::string& runAs = "");
    ~FileHolder() { Release(); }
    FileHolder(const FileHolder&) = delete;
    FileHolder& operator=(const FileHolder&) = delete;
    void Release() { process_.reset(); }
    DWORD id() const { return process_ ? process_->id() : 0; }

private:
    std::optional<ChildProcess> process_;
};

// The holder's side, in the same test program: returns the exit code when this
// process was started to hold a file, -1 otherwise.
int HoldFileIfAsked(int argc, char** argv);

}  // namespace kolvara::testing
