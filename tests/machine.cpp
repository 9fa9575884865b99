#include "machine.h"

#include <objbase.h>
#include <shlobj.h>
#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <algorithm>

#include "engine/install_layout.h"
#include "installer_driver.h"
#include "system/process_control.h"
#include "system/text.h"
#include "system/win_handles.h"
#include "test_files.h"

namespace kolvara::testing {

using namespace kolvara::system;
namespace {

const wchar_t kShellFolders[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";

}  // namespace

// True for a folder as well as for a file.
bool Exists(const std::string& path) {
    return ::GetFileAttributesW(Utf8ToWide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::string ReadText(const std::wstring& path) {
    // Sharing delete as well lets another process rename or remove the file while it is being
    // read.
    UniqueFile file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, 0, nullptr));
    if (!file) return {};
    std::string text(::GetFileSize(file.get(), nullptr), '\0');
    DWORD read = 0;
    if (!text.empty()) ::ReadFile(file.get(), text.data(), static_cast<DWORD>(text.size()), &read, nullptr);
    // Cuts the text to what was really read: a file that shrank after its size was taken gives
    // fewer bytes, a failed read none.
    text.resize(read);
    return text;
}

std::wstring RunValue(HKEY root, REGSAM view) {
    UniqueKey key;
    if (::RegOpenKeyExW(root, kRunKey, 0, KEY_READ | view, key.put())) return L"(no key)";
    wchar_t data[512] = {};
    DWORD size = sizeof(data), type = 0;
    if (::RegQueryValueExW(key.get(), L"kolvara", nullptr, &type, reinterpret_cast<BYTE*>(data), &size))
        return L"(no value)";
    // The stored size counts bytes and includes the terminator: "abc" must take 8. Stored without
    // its terminator it takes 6 and is refused, as is text with a null inside, where wcslen stops
    // early.
    if (type != REG_SZ || size != (wcslen(data) + 1) * sizeof(wchar_t)) return L"(not a counted REG_SZ)";
    return data;
}

// Creates the Run key if it is absent and stores the terminator too, which RunValue's size check
// requires.
void SetRunValue(HKEY root, const std::wstring& data) {
    UniqueKey key;
    ::RegCreateKeyExW(root, kRunKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key.put(), nullptr);
    ::RegSetValueExW(key.get(), L"kolvara", 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                     static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t)));
}

void DeleteRunValue(HKEY root, REGSAM view) {
    UniqueKey key;
    // Without the key there is no value to delete, so this is no failure.
    if (::RegOpenKeyExW(root, kRunKey, 0, KEY_ALL_ACCESS | view, key.put())) return;
    ::RegDeleteValueW(key.get(), L"kolvara");
}

// A key that exists but may not be read counts as absent.
bool KeyExists(HKEY root, const wchar_t* path) {
    UniqueKey key;
    return ::RegOpenKeyExW(root, path, 0, KEY_READ, key.put()) == ERROR_SUCCESS;
}

std::string DesktopFolder() {
    wchar_t path[MAX_PATH + 1] = {};
    if (!::SHGetSpecialFolderPathW(nullptr, path, CSIDL_DESKTOPDIRECTORY, FALSE)) return {};
    return WideToUtf8(path);
}

void SetDesktopFolder(const std::wstring& value) {
    UniqueKey key;
    ::RegOpenKeyExW(HKEY_CURRENT_USER, kShellFolders, 0, KEY_ALL_ACCESS, key.put());
    ::RegSetValueExW(key.get(), L"Desktop", 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                     static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
}

// The old value must be read before SetDesktopFolder overwrites it. The query does not expand
// variables, so a stored %USERPROFILE% goes back as it was.
DesktopRedirect::DesktopRedirect(const std::wstring& folder) {
    UniqueKey key;
    wchar_t previous[MAX_PATH] = {};
    DWORD size = sizeof(previous);
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, kShellFolders, 0, KEY_READ, key.put()) == ERROR_SUCCESS)
        ::RegQueryValueExW(key.get(), L"Desktop", nullptr, nullptr, reinterpret_cast<BYTE*>(previous), &size);
    previous_ = previous;
    SetDesktopFolder(folder);
}

DesktopRedirect::~DesktopRedirect() { SetDesktopFolder(previous_); }

LinkFields ReadLink(const std::string& path) {
    ComPtr<IShellLinkW> link;
    ComPtr<IPersistFile> file;
    // COM must already be running on the calling thread. A failure at any of the three steps,
    // creating the object, asking for its file interface or loading the file, gives the same "(no
    // link)".
    if (FAILED(::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, link.put())) ||
        FAILED(link->QueryInterface(IID_IPersistFile, file.put())) ||
        FAILED(file->Load(Utf8ToWide(path).c_str(), STGM_READ)))
        return {"(no link)", ""};
    wchar_t target[MAX_PATH] = {}, folder[MAX_PATH] = {};
    // The raw path is the one stored in the link, with environment variables left unexpanded.
    link->GetPath(target, MAX_PATH, nullptr, SLGP_RAWPATH);
    link->GetWorkingDirectory(folder, MAX_PATH);
    return {WideToUtf8(target), WideToUtf8(folder)};
}

namespace {

template <typename Visit>
void EachProcess(Visit visit) {
    UniqueFile snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    // Process32FirstW fails unless the structure's size is filled in beforehand.
    PROCESSENTRY32W entry{sizeof(entry)};
    // If no snapshot could be taken, visit is not called, so callers find no processes.
    for (BOOL more = snapshot && ::Process32FirstW(snapshot.get(), &entry); more;
         more = ::Process32NextW(snapshot.get(), &entry))
        visit(entry);
}

}  // namespace

std::vector<DWORD> ProcessesNamed(const std::wstring& image) {
    std::vector<DWORD> found;
    EachProcess([&](const PROCESSENTRY32W& entry) {
        // Compares the whole image name, extension included, without regard to case.
        if (_wcsicmp(entry.szExeFile, image.c_str()) == 0) found.push_back(entry.th32ProcessID);
    });
    return found;
}

// Windows records the parent's id when a process starts and keeps it after the parent has ended,
// so the id returned may belong to no running process.
DWORD ParentProcess(DWORD process) {
    DWORD parent = 0;
    EachProcess([&](const PROCESSENTRY32W& entry) {
        if (entry.th32ProcessID == process) parent = entry.th32ParentProcessID;
    });
    return parent;
}

// Looks at least once, even with a timeout of 0. The unsigned subtraction stays right when the
// tick count wraps: from 0xFFFFFFF0 to 0x10 is 32 ms.
DWORD WaitForChildNamed(DWORD parent, const std::wstring& image, DWORD timeoutMs) {
    DWORD start = ::GetTickCount();
    do {
        for (DWORD process : ProcessesNamed(image))
            if (ParentProcess(process) == parent) return process;
        ::Sleep(20);
    } while (::GetTickCount() - start < timeoutMs);
    return 0;
}

// Its mark of completion lies in this suite's own drive C:, so that suites side by side
// (whose process ids are alike) never take each other's.
void RunUnix(const std::string& command) {
    char prefix[MAX_PATH] = {};
    ASSERT_NE(::GetEnvironmentVariableA("WINEPREFIX", prefix, MAX_PATH), 0u) << "no WINEPREFIX";
    std::string name = "kolvara-unix-" + std::to_string(::GetCurrentProcessId()) + ".done";
    // The semicolon runs touch whether or not the command succeeded, so the marker shows that it
    // ended, not that it worked. The command stands inside double quotes and must therefore hold
    // none of its own.
    std::string line = "/bin/sh -c \"" + command + "; touch '" + prefix + "/drive_c/" + name + "'\"";
    STARTUPINFOA startup{sizeof(startup)};
    PROCESS_INFORMATION info{};
    ASSERT_TRUE(::CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info));
    // For a Unix program Wine gives no process handle and leaves a stray value where the
    // thread's would be: closing it would close whatever handle of ours has that value.
    if (info.hProcess) {
        ::CloseHandle(info.hThread);
        ::CloseHandle(info.hProcess);
    }
    // The same file that touch makes, seen from Windows: drive_c in the prefix is drive C:.
    std::wstring marker = L"C:\\" + Utf8ToWide(name);
    WaitUntil([&] { return ::GetFileAttributesW(marker.c_str()) != INVALID_FILE_ATTRIBUTES; }, 15000);
    // Deleting the marker both proves that it came and clears the way for the next call, which
    // uses the same name in this process and would otherwise return at once.
    ASSERT_TRUE(::DeleteFileW(marker.c_str())) << "the command did not finish: " << command;
}

namespace {

// C:\a\b as Linux sees it in the prefix of this process.
std::string UnixPath(const std::string& windowsPath) {
    char prefix[MAX_PATH] = {};
    ::GetEnvironmentVariableA("WINEPREFIX", prefix, MAX_PATH);
    std::string path = std::string(prefix) + "/drive_c" + windowsPath.substr(2);
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

}  // namespace

FolderBehindALink::FolderBehindALink(const std::string& name) : base_(FreshFolder(name)), link_(base_ + "\\via") {
    ::CreateDirectoryW(Utf8ToWide(base_ + "\\real").c_str(), nullptr);
    ::CreateDirectoryW(Utf8ToWide(base_ + "\\empty").c_str(), nullptr);
    RunUnix("ln -s real '" + UnixPath(link_) + "'");
}

void FolderBehindALink::PointAway() { RunUnix("ln -sfn empty '" + UnixPath(link_) + "'"); }

void WaitForBrowsers(DWORD timeoutMs) {
    WaitUntil([] { return !IsProcessRunning("winebrowser.exe"); }, timeoutMs);
    // The launcher hands the address to the stand-in and ends without waiting for it.
    RunUnix("while pgrep -f '[b]rowser-stand-in' >/dev/null; do sleep 0.02; done");
}

void StopStandIns() {
    for (std::string_view name : InstallLayout::StopList) KillProcessesByName(name);
    // At most 40 rounds of 50 ms, about 2 s, after which it returns without reporting what still
    // runs.
    for (int i = 0; i < 40; ++i) {
        bool any = false;
        for (std::string_view name : InstallLayout::StopList) any = any || IsProcessRunning(name);
        if (!any) return;
        ::Sleep(50);
    }
}

void ResetInstallation() {
    // Comes first because Windows does not delete the file of a running program.
    StopStandIns();
    RemoveMakerFolder();
    DeleteRunValue(HKEY_CURRENT_USER);
    DeleteRunValue(HKEY_LOCAL_MACHINE);
}

}  // namespace kolvara::testing
