// The floor for make bench: the same durable -u job as the installer in the fewest
// calls, with nothing checked that the job does not need. The product's running
// programs stopped from one reading of the system's process list; the four program
// files from its resources, each with one write, one flush and the one-step replace;
// the two desktop shortcuts in the single-threaded COM apartment; the home page; the
// product.
// With "--no-flush" it skips the flush, which shows what the flush costs; with
// "--backups" it writes all four first and gives each old file a second name (a hard
// link) until all new ones have replaced theirs, then removes those names, which shows
// what the installer's one change of four files costs.

#include <windows.h>
#include <objbase.h>
#include <shlobj.h>
#include <shellapi.h>
#include <winternl.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/install_layout.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR commandLine, int) {
    const bool flush = !std::strstr(commandLine, "--no-flush");
    const bool backups = std::strstr(commandLine, "--backups") != nullptr;
    if (FAILED(::CoInitialize(nullptr))) return 3;
    // The process list in one call, as the installer reads it.
    auto query = reinterpret_cast<NTSTATUS(NTAPI*)(SYSTEM_INFORMATION_CLASS, PVOID, ULONG, PULONG)>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "NtQuerySystemInformation")));
    static char list[1 << 20];
    if (!query || query(SystemProcessInformation, list, sizeof(list), nullptr) < 0) return 5;
    for (size_t at = 0;;) {
        auto* record = reinterpret_cast<SYSTEM_PROCESS_INFORMATION*>(list + at);
        std::wstring name(record->ImageName.Buffer ? record->ImageName.Buffer : L"", record->ImageName.Length / 2);
        for (std::string_view image : kolvara::InstallLayout::StopList) {
            if (_wcsicmp(name.c_str(), std::wstring(image.begin(), image.end()).c_str()) != 0) continue;
            auto id = static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(record->UniqueProcessId));
            if (HANDLE process = ::OpenProcess(PROCESS_TERMINATE, FALSE, id)) {
                ::TerminateProcess(process, 0);
                ::CloseHandle(process);
            }
        }
        if (!record->NextEntryOffset) break;
        at += record->NextEntryOffset;
    }
    // The table's rows, as ASCII: the names and the targets are.
    std::vector<std::wstring> targets;
    for (const kolvara::PayloadEntry& row : kolvara::InstallLayout::Payloads)
        targets.emplace_back(row.targetFile.begin(), row.targetFile.end());
    for (size_t i = 0; i < targets.size(); ++i) {
        std::string name(kolvara::InstallLayout::Payloads[i].resourceName);
        HRSRC found = ::FindResourceA(nullptr, name.c_str(), "EXE");
        const void* data = found ? ::LockResource(::LoadResource(nullptr, found)) : nullptr;
        if (!data) return 1;
        std::wstring temporary = targets[i] + L".tmp";
        HANDLE file = ::CreateFileW(temporary.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) return 2;
        DWORD written = 0;
        ::WriteFile(file, data, ::SizeofResource(nullptr, found), &written, nullptr);
        if (flush) ::FlushFileBuffers(file);
        ::CloseHandle(file);
        if (!backups && !::MoveFileExW(temporary.c_str(), targets[i].c_str(), MOVEFILE_REPLACE_EXISTING)) return 2;
    }
    if (backups) {
        // Each old file keeps a second name, and the new one replaces it in one step.
        for (const std::wstring& target : targets) {
            std::wstring old = target + L".old";
            ::DeleteFileW(old.c_str());
            if (!::CreateHardLinkW(old.c_str(), target.c_str(), nullptr)) return 2;
        }
        for (const std::wstring& target : targets)
            if (!::MoveFileExW((target + L".tmp").c_str(), target.c_str(),
                               MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
                return 2;
        for (const std::wstring& target : targets) ::DeleteFileW((target + L".old").c_str());
    }
    wchar_t desktop[MAX_PATH] = {};
    ::SHGetSpecialFolderPathW(nullptr, desktop, CSIDL_DESKTOPDIRECTORY, FALSE);
    const std::wstring product(kolvara::InstallLayout::ProductProgram.begin(),
                               kolvara::InstallLayout::ProductProgram.end());
    const std::wstring tool(kolvara::InstallLayout::ToolProgram.begin(), kolvara::InstallLayout::ToolProgram.end());
    const wchar_t* links[][3] = {{product.c_str(), L"C:\\Zentrovia\\Kolvara\\", L"\\Kolvara.lnk"},
                                 {tool.c_str(), L"C:\\Zentrovia\\Kolvara\\Tools\\", L"\\Hushbox.lnk"}};
    for (auto& link : links) {
        IShellLinkW* shellLink = nullptr;
        IPersistFile* persist = nullptr;
        if (FAILED(::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                      reinterpret_cast<void**>(&shellLink))))
            return 4;
        shellLink->SetPath(link[0]);
        shellLink->SetWorkingDirectory(link[1]);
        if (SUCCEEDED(shellLink->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&persist)))) {
            persist->Save((std::wstring(desktop) + link[2]).c_str(), FALSE);
            persist->Release();
        }
        shellLink->Release();
    }
    ::ShellExecuteW(nullptr, nullptr, L"https://www.zentrovia.com/", nullptr, nullptr, SW_SHOWNORMAL);
    ::ShellExecuteW(nullptr, nullptr, product.c_str(), L"", L"", SW_SHOWNORMAL);
    ::CoUninitialize();
    return 0;
}
