#pragma once
// What several suites read from and set up on the test prefix's machine: files, the
// Run value, the desktop folder and its links, the product's programs and tree.

#include <windows.h>

#include <string>
#include <vector>

namespace kolvara::testing {

bool Exists(const std::string& path);
// The whole file, read shared with any writer; empty when it cannot be read.
std::string ReadText(const std::wstring& path);

constexpr wchar_t kRunKey[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
// The autostart value "kolvara" under root's Run key, as a 32-bit program sees it or
// in the given view: its text, or "(no key)", "(no value)", "(not a counted REG_SZ)".
std::wstring RunValue(HKEY root, REGSAM view = 0);
void SetRunValue(HKEY root, const std::wstring& data);
void DeleteRunValue(HKEY root, REGSAM view = 0);
bool KeyExists(HKEY root, const wchar_t* path);

// The account's desktop folder as the shell names it, or empty.
std::string DesktopFolder();
// Points the account's desktop folder (REG_EXPAND_SZ, so %USERPROFILE% may be used).
void SetDesktopFolder(const std::wstring& value);
// The desktop folder pointed elsewhere for a scope, and back afterwards.
class DesktopRedirect {
public:
    explicit DesktopRedirect(const std::wstring& folder);
    ~DesktopRedirect();
    DesktopRedirect(const DesktopRedirect&) = delete;
    DesktopRedirect& operator=(const DesktopRedirect&) = delete;

private:
    std::wstring previous_;
};

// A shortcut's target and working folder; "(no link)" when it cannot be read.
struct LinkFields {
    std::string target, folder;
};
LinkFields ReadLink(const std::string& path);

// The processes of the prefix with that image name, and which process started one (0
// when it is not listed).
std::vector<DWORD> ProcessesNamed(const std::wstring& image);
DWORD ParentProcess(DWORD process);
// The first process of that image name that parent started, within timeoutMs; 0 otherwise.
DWORD WaitForChildNamed(DWORD parent, const std::wstring& image, DWORD timeoutMs = 20000);

// Runs a command on the Linux side (Wine starts Unix programs too) and waits until it
// has finished, at most 15 s.
void RunUnix(const std::string& command);

// A fresh folder that programs reach through a link which only Linux sees (Windows
// programs under Wine cannot make one). PointAway re-points it to an empty folder from
// the Linux side, which no lock of a Windows program stops: whatever was run from the
// path then names nothing there, as after its folder was moved away.
class FolderBehindALink {
public:
    explicit FolderBehindALink(const std::string& name);
    const std::string& path() const { return link_; }
    void PointAway();

private:
    std::string base_, link_;
};

// Until every browser launcher, and every browser stand-in it started on the Linux side,
// has ended: whatever page was handed on is written down by then.
void WaitForBrowsers(DWORD timeoutMs = 15000);

// Ends every running program of the product's four names and waits until they are gone.
void StopStandIns();

// No product on the machine: no program of it running, no tree under C:\Zentrovia,
// no autostart value for the user or the machine.
void ResetInstallation();

}  // namespace kolvara::testing
