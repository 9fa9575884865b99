#include "shell_integration.h"

#include <objbase.h>
// Defines the shell-link class id here, from the platform header: the import library
// that has it costs the executable 40 KB. The interfaces' ids come with __uuidof.
#include <initguid.h>
#include <shlguid.h>
#include <shlobj.h>
#include <shellapi.h>

#include <optional>
#include <string>

#include "folders.h"
#include "install_error.h"
#include "leftovers.h"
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
UniqueKey OpenKey(HKEY root, std::string_view path, REGSAM access = KEY_ALL_ACCESS) {
    UniqueKey key;
    if (::RegOpenKeyExW(root, KeyPath(path).c_str(), 0, access, key.put()) != ERROR_SUCCESS) return {};
    return key;
}

// What ended runs left beside the link: their staged shortcuts, which nothing else reads.
void RemoveEndedRunsShortcuts(const std::wstring& linkPath) {
    size_t cut = linkPath.find_last_of(L'\\');
    std::wstring folder = linkPath.substr(0, cut + 1), linkFile = linkPath.substr(cut + 1);
    for (const EndedRunsLeftover& leftover : EndedRunsLeftovers(folder, std::span(&linkFile, 1), linkFile + L".*"))
        if (leftover.staged) DeleteFileNobodyHolds(leftover.path);
}

// A code from the shell's interfaces as the system's own, where it is one.
DWORD SystemCode(HRESULT result) {
    return HRESULT_FACILITY(result) == FACILITY_WIN32 ? HRESULT_CODE(result) : static_cast<DWORD>(result);
}

// Saved under a new name of its own beside the link and on disk, then put in place in
// one replacing rename, as the program files are: the link's name never holds half a
// shortcut, and a name that is a hard link or a symbolic link into another file is
// replaced, never written through. ERROR_SUCCESS, or why it is not in place, and then
// the staged file is gone.
DWORD SaveBeside(IPersistFile* file, const std::wstring& linkPath, FileMoves& moves) {
    RemoveEndedRunsShortcuts(linkPath);
    for (unsigned count = 0; count < 100; ++count) {
        std::wstring staged = BesideName(linkPath, ::GetCurrentProcessId(), count, kStagedEnd);
        // Made new first: the name is this run's own file before the shell writes to it.
        UniqueFile claimed(
            ::CreateFileW(staged.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!claimed) {
            DWORD code = ::GetLastError();
            if (code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS) continue;
            return code;
        }
        claimed.reset();
        // A scanner may open the new file at each close, sharing read and write: every
        // step waits it out, and the flush shares what it shares.
        Patience patience(moves);
        DWORD code = ERROR_SUCCESS;
        do code = SystemCode(file->Save(staged.c_str(), FALSE));
        while (code != ERROR_SUCCESS && patience.Again(code, staged));
        if (code == ERROR_SUCCESS) {
            do {
                UniqueFile written(::CreateFileW(staged.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                                 nullptr, OPEN_EXISTING, 0, nullptr));
                code = written ? moves.Flush(written.get(), staged) : ::GetLastError();
            } while (code != ERROR_SUCCESS && patience.Again(code, staged));
        }
        if (code == ERROR_SUCCESS) {
            do code = moves.Move(staged, linkPath, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
            while (code != ERROR_SUCCESS && patience.Again(code, staged));
        }
        if (code != ERROR_SUCCESS) {
            Patience removal(moves);
            while (!::DeleteFileW(staged.c_str()) && removal.Again(::GetLastError(), staged)) {
            }
        }
        return code;
    }
    return ERROR_FILE_EXISTS;
}

}  // namespace

std::string CreateDesktopShortcut(std::string_view target, std::string_view linkName, FileMoves& moves) {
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
    std::string name(linkName.substr(linkName.starts_with('\\') ? 1 : 0));
    if (desktop[0] == L'\0') return "The shortcut " + name + " was not made: this account has no desktop folder.";
    std::wstring path = desktop + Utf8ToWide(linkName);
    DWORD code = SaveBeside(file.get(), path, moves);
    if (code == ERROR_SUCCESS) return {};
    return "The shortcut \"" + WideToUtf8(path) + "\" was not made: " + SystemErrorText(code);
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
    // With the one right it needs, the one KeyOpensForWriting asks for: where that says
    // yes, the value goes.
    if (UniqueKey key = OpenKey(root, keyPath, KEY_SET_VALUE))
        ::RegDeleteValueW(key.get(), Utf8ToWide(valueName).c_str());
}

bool HasRegistryValue(HKEY root, std::string_view keyPath, std::string_view valueName) {
    UniqueKey key = OpenKey(root, keyPath, KEY_QUERY_VALUE);
    return key && ::RegQueryValueExW(key.get(), Utf8ToWide(valueName).c_str(), nullptr, nullptr, nullptr, nullptr) ==
                      ERROR_SUCCESS;
}

bool KeyOpensForWriting(HKEY root, std::string_view keyPath) {
    return static_cast<bool>(OpenKey(root, keyPath, KEY_SET_VALUE));
}

bool FlushRegistryKey(HKEY root, std::string_view keyPath) {
    UniqueKey key = OpenKey(root, keyPath);
    return key && ::RegFlushKey(key.get()) == ERROR_SUCCESS;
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
