#include "shell_integration.h"

#include <objbase.h>
// Defines the shell-link class id here, from the platform header: the import library
// that has it costs the executable 40 KB. The interfaces' ids come with __uuidof.
#include <initguid.h>
#include <shlguid.h>
#include <shlobj.h>
#include <shellapi.h>

#include <string>

#include "install_error.h"
#include "system_library.h"
#include "text.h"
#include "win_handles.h"

namespace kolvara::system {
namespace {

// Key paths begin with a backslash; the registry takes the rest.
std::wstring KeyPath(std::string_view path) {
    if (!path.empty() && path.front() == '\\') path.remove_prefix(1);
    return Utf8ToWide(path);
}

// No view flag: a 32-bit process lands in the WOW64 view of HKLM\SOFTWARE.
UniqueKey OpenKey(HKEY root, std::string_view path) {
    UniqueKey key;
    if (::RegOpenKeyExW(root, KeyPath(path).c_str(), 0, KEY_ALL_ACCESS, key.put()) != ERROR_SUCCESS) return {};
    return key;
}

}  // namespace

void CreateDesktopShortcut(std::string_view target, std::string_view linkName) {
    ComPtr<IUnknown> object;
    HRESULT created = ::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER,
                                         __uuidof(IUnknown), object.put());
    if (FAILED(created)) throw ShellLinkError(SystemErrorText(static_cast<DWORD>(created)));
    ComPtr<IShellLinkW> link;
    ComPtr<IPersistFile> file;
    if (FAILED(object->QueryInterface(__uuidof(IShellLinkW), link.put())) ||
        FAILED(object->QueryInterface(__uuidof(IPersistFile), file.put())))
        throw ShellLinkError("Invalid type cast");

    std::wstring program = Utf8ToWide(target);
    std::wstring folder = program.substr(0, program.find_last_of(L'\\') + 1);  // keeps the trailing backslash
    link->SetPath(program.c_str());
    link->SetWorkingDirectory(folder.c_str());

    // In UTF-16: through the ANSI code page a desktop named with other letters would
    // become a look-alike folder, or none.
    wchar_t desktop[MAX_PATH + 1] = {};
    auto folderPath = SystemFunction<decltype(&::SHGetSpecialFolderPathW)>(L"shell32.dll", "SHGetSpecialFolderPathW");
    if (!folderPath || !folderPath(nullptr, desktop, CSIDL_DESKTOPDIRECTORY, FALSE)) desktop[0] = L'\0';
    // Without a desktop folder the link would land at the root of the current drive.
    if (desktop[0] == L'\0') return;
    std::wstring linkPath = desktop + Utf8ToWide(linkName);
    file->Save(linkPath.c_str(), FALSE);
}

void SetRegistryString(HKEY root, std::string_view keyPath, std::string_view valueName, std::string_view data) {
    UniqueKey key = OpenKey(root, keyPath);
    std::wstring name = Utf8ToWide(valueName);
    std::wstring text = Utf8ToWide(data);
    DWORD bytes = static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t));  // the terminating null counts
    if (!key || ::RegSetValueExW(key.get(), name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                                 bytes) != ERROR_SUCCESS)
        throw RegistryWriteError("Failed to set data for value \"" + std::string(valueName) + "\"");
}

void DeleteKeyWithoutSubkeys(HKEY root, std::string_view keyPath, std::string_view subkey) {
    // RegDeleteKeyW refuses a key with subkeys, which leaves such a key whole.
    if (UniqueKey key = OpenKey(root, keyPath)) ::RegDeleteKeyW(key.get(), Utf8ToWide(subkey).c_str());
}

void DeleteRegistryValue(HKEY root, std::string_view keyPath, std::string_view valueName) {
    if (UniqueKey key = OpenKey(root, keyPath)) ::RegDeleteValueW(key.get(), Utf8ToWide(valueName).c_str());
}

namespace {

// The shell opens it before it returns (no start left to a thread that may end with the
// process), and shows no dialog of its own: "Open with" or "Windows cannot find" would
// wait for a person while the run still holds the machine's installer lock.
bool ShellOpen(HWND owner, const std::wstring& file) {
    auto shellExecuteEx = SystemFunction<decltype(&::ShellExecuteExW)>(L"shell32.dll", "ShellExecuteExW");
    if (!shellExecuteEx) return false;
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof(info);
    info.fMask = SEE_MASK_FLAG_NO_UI | SEE_MASK_NOASYNC;
    info.hwnd = owner;
    info.lpFile = file.c_str();
    info.nShow = SW_SHOWNORMAL;
    return shellExecuteEx(&info) != FALSE;
}

}  // namespace

bool OpenWebPage(std::string_view address) { return !address.empty() && ShellOpen(nullptr, Utf8ToWide(address)); }

void LaunchProgram(HWND owner, std::string_view program) { ShellOpen(owner, Utf8ToWide(program)); }

}  // namespace kolvara::system
