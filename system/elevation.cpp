#include "elevation.h"

#include <sddl.h>
#include <shellapi.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

#include "ascii_rules.h"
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

namespace {

constexpr size_t kMarkerDigits = 32;

// 16 bytes of the system's random source (RtlGenRandom, in advapi32 since XP); where it
// fails, what this process alone knows now, which no one types by accident either.
std::string RandomHex() {
    unsigned char bytes[kMarkerDigits / 2] = {};
    using GenRandom = BOOLEAN(WINAPI*)(PVOID, ULONG);
    auto genRandom = SystemFunction<GenRandom>(L"advapi32.dll", "SystemFunction036");
    if (!genRandom || !genRandom(bytes, sizeof(bytes))) {
        LARGE_INTEGER counter{};
        ::QueryPerformanceCounter(&counter);
        DWORD facts[4] = {::GetCurrentProcessId(), ::GetTickCount(), counter.LowPart,
                          static_cast<DWORD>(counter.HighPart)};
        std::memcpy(bytes, facts, sizeof(bytes));
    }
    std::string text;
    for (unsigned char byte : bytes) {
        text += "0123456789abcdef"[byte >> 4];
        text += "0123456789abcdef"[byte & 15];
    }
    return text;
}

}  // namespace

CopyMarker MakeCopyMarker(std::string_view objectPrefix) {
    CopyMarker marker{RandomHex(), {}};
    std::wstring name = Utf8ToWide(std::string(objectPrefix) + marker.number);
    // Anyone may wait on it, which is all a look for it needs; nobody may change it.
    UniqueLocal<PSECURITY_DESCRIPTOR> descriptor;
    ::ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:(A;;0x100000;;;WD)(A;;GA;;;SY)(A;;GA;;;BA)",
                                                           SDDL_REVISION_1, descriptor.put(), nullptr);
    SECURITY_ATTRIBUTES security{sizeof(security), descriptor.get(), FALSE};
    marker.object.reset(::CreateEventW(descriptor ? &security : nullptr, TRUE, FALSE, name.c_str()));
    return marker;
}

bool CopyMarkerIsLive(std::string_view objectPrefix, std::string_view number) {
    // Only the form made above: a backslash or another namespace could name anything.
    if (number.size() != kMarkerDigits || !std::all_of(number.begin(), number.end(), IsAsciiHexDigit<char>))
        return false;
    std::wstring name = Utf8ToWide(std::string(objectPrefix) + std::string(number));
    UniqueHandle object(::OpenEventW(SYNCHRONIZE, FALSE, name.c_str()));
    return object || ::GetLastError() == ERROR_ACCESS_DENIED;
}

UniqueFile HoldFileUnchanged(std::string_view path) {
    return UniqueFile(::CreateFileW(Utf8ToWide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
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
