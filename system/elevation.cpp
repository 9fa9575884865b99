#include "elevation.h"

#include <shellapi.h>

#include <algorithm>
#include <cstddef>
#include <vector>

#include "system_library.h"
#include "text.h"
#include "win_handles.h"

namespace kolvara::system {
namespace {

static_assert(sizeof(SHELLEXECUTEINFOW) == 60, "the shell's start record in a 32-bit process");

}  // namespace

ElevationAnswer QueryElevation() {
    UniqueHandle token;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, token.put())) return {false, ::GetLastError()};
    DWORD elevation = 0;
    DWORD returned = 0;
    if (!::GetTokenInformation(token.get(), TokenElevation, &elevation, sizeof(elevation), &returned))
        return {false, ::GetLastError()};
    return {elevation != 0, ERROR_SUCCESS};
}

bool RunsAsLocalSystem() {
    UniqueHandle token;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, token.put())) return true;
    DWORD size = 0;
    ::GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
    std::vector<std::byte> user(std::max<DWORD>(size, sizeof(TOKEN_USER)));
    if (!::GetTokenInformation(token.get(), TokenUser, user.data(), static_cast<DWORD>(user.size()), &size))
        return true;
    return ::IsWellKnownSid(reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid, WinLocalSystemSid);
}

UniqueHandle StartElevated(HWND owner, std::string_view programPath, std::string_view parameters, DWORD& error) {
    std::wstring file = Utf8ToWide(programPath);
    std::wstring params = Utf8ToWide(parameters);
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof(info);
    info.fMask = SEE_MASK_FLAG_NO_UI | SEE_MASK_NOASYNC | SEE_MASK_NOCLOSEPROCESS;
    info.hwnd = owner;
    info.lpVerb = L"runas";
    info.lpFile = file.c_str();  // separate from the parameters: a path with spaces needs no quotes
    info.lpParameters = params.c_str();
    info.nShow = SW_SHOWNORMAL;
    auto shellExecuteEx = SystemFunction<decltype(&::ShellExecuteExW)>(L"shell32.dll", "ShellExecuteExW");
    // A declined consent prompt fails with ERROR_CANCELLED. A program file always gives
    // a process, or the call failed.
    if (!shellExecuteEx) {
        error = ERROR_PROC_NOT_FOUND;
        return {};
    }
    if (!shellExecuteEx(&info)) {
        error = ::GetLastError();
        return {};
    }
    error = ERROR_SUCCESS;
    return UniqueHandle(info.hProcess);
}

void GuardAgainstUserLinks() {
    // Windows 10 22H2 and 11 know this policy; earlier versions refuse it, and Windows
    // before 8 lacks the call. Either way the installer goes on with its own guard.
    constexpr int kRedirectionTrustPolicy = 16;  // ProcessRedirectionTrustPolicy
    constexpr DWORD kEnforceRedirectionTrust = 1;
    using SetPolicyFunction = BOOL(WINAPI*)(int, PVOID, SIZE_T);
    auto setPolicy = SystemFunction<SetPolicyFunction>(L"kernel32.dll", "SetProcessMitigationPolicy");
    DWORD flags = kEnforceRedirectionTrust;
    if (setPolicy) setPolicy(kRedirectionTrustPolicy, &flags, sizeof(flags));
}

std::string OwnProgramPath() {
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        DWORD length = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length < buffer.size()) return WideToUtf8(std::wstring_view(buffer.data(), length));
        buffer.resize(buffer.size() * 2);  // a long path was cut
    }
}

}  // namespace kolvara::system
