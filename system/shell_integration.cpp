#include "shell_integration.h"

#include <objbase.h>
#include <shlobj.h>
#include <shellapi.h>

#include <string>

#include "engine/install_error.h"
#include "system_library.h"
#include "text.h"
#include "win_handles.h"

namespace kolvara {
namespace {

// The shell-link object and its two interfaces, by their published ids; written out
// here because the import library that has them costs the executable 40 KB.
constexpr GUID kShellLink{0x00021401, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
constexpr GUID kIShellLinkW{0x000214F9, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
constexpr GUID kIPersistFile{0x0000010B, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
constexpr GUID kIUnknown{0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

// Key paths in the layout begin with a backslash; the registry takes the rest.
std::wstring KeyPath(std::string_view path) {
    if (!path.empty() && path.front() == '\\') path.remove_prefix(1);
    return Utf8ToWide(path);
}

// No view flag: a 32-bit process lands in the WOW64 view of HKLM\SOFTWARE.
UniqueKey OpenKey(HKEY root, std::string_view path) {
    HKEY key = nullptr;
    if (::RegOpenKeyExW(root, KeyPath(path).c_str(), 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return {};
    return UniqueKey(key);
}

}  // namespace

void CreateDesktopShortcut(const ShortcutEntry& shortcut) {
    ComPtr<IUnknown> object;
    HRESULT created = ::CoCreateInstance(kShellLink, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER, kIUnknown,
                                         object.put());
    if (FAILED(created)) throw ShellLinkError(SystemErrorText(static_cast<DWORD>(created)));
    ComPtr<IShellLinkW> link;
    ComPtr<IPersistFile> file;
    if (FAILED(object->QueryInterface(kIShellLinkW, link.put())) ||
        FAILED(object->QueryInterface(kIPersistFile, file.put())))
        throw ShellLinkError("Invalid type cast");

    std::wstring target = Utf8ToWide(shortcut.target);
    std::wstring folder = target.substr(0, target.find_last_of(L'\\') + 1);  // keeps the trailing backslash
    link->SetPath(target.c_str());
    link->SetWorkingDirectory(folder.c_str());

    // In UTF-16: through the ANSI code page a desktop named with other letters would
    // become a look-alike folder, or none.
    wchar_t desktop[MAX_PATH + 1] = {};
    auto folderPath = SystemFunction<decltype(&::SHGetSpecialFolderPathW)>(L"shell32.dll", "SHGetSpecialFolderPathW");
    if (!folderPath || !folderPath(nullptr, desktop, CSIDL_DESKTOPDIRECTORY, FALSE)) desktop[0] = L'\0';
    // Without a desktop folder the link would land at the root of the current drive.
    if (desktop[0] == L'\0') return;
    std::wstring linkPath = desktop + Utf8ToWide(shortcut.linkName);
    file->Save(linkPath.c_str(), FALSE);
}

void RegisterAutostart(InstallScope scope) {
    HKEY root = scope == InstallScope::AllUsers ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
    UniqueKey run = OpenKey(root, InstallLayout::RunKey);
    std::wstring name = Utf8ToWide(InstallLayout::AutostartValueName);
    std::wstring data = Utf8ToWide(InstallLayout::AutostartData);
    DWORD bytes = static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t));  // the terminating null counts
    if (!run || ::RegSetValueExW(run.get(), name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                                 bytes) != ERROR_SUCCESS)
        throw RegistryWriteError("Failed to set data for value \"" + std::string(InstallLayout::AutostartValueName) +
                                 "\"");
}

void DeleteUserSettings() {
    // RegDeleteKeyW refuses a key with subkeys, which leaves such settings whole.
    if (UniqueKey maker = OpenKey(HKEY_CURRENT_USER, InstallLayout::SettingsKey))
        ::RegDeleteKeyW(maker.get(), Utf8ToWide(InstallLayout::SettingsSubkey).c_str());
    if (UniqueKey run = OpenKey(HKEY_CURRENT_USER, InstallLayout::RunKey))
        ::RegDeleteValueW(run.get(), Utf8ToWide(InstallLayout::AutostartValueName).c_str());
}

bool OpenWebPage(std::string_view address) {
    if (address.empty()) return false;
    auto shellExecute = SystemFunction<decltype(&::ShellExecuteW)>(L"shell32.dll", "ShellExecuteW");
    if (!shellExecute) return false;
    HINSTANCE result = shellExecute(nullptr, nullptr, Utf8ToWide(address).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    return reinterpret_cast<INT_PTR>(result) > 32;
}

void LaunchProduct(HWND owner) {
    std::wstring program = Utf8ToWide(InstallLayout::ProductProgram);
    if (auto shellExecute = SystemFunction<decltype(&::ShellExecuteW)>(L"shell32.dll", "ShellExecuteW"))
        shellExecute(owner, nullptr, program.c_str(), L"", L"", SW_SHOWNORMAL);
}

}  // namespace kolvara
