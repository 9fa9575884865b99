#include "session.h"

#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <algorithm>
#include <string>

#include "text.h"
#include "waiting.h"
#include "windows_version.h"

namespace kolvara::system {

bool SomebodyCanSeeThisSession() {
    USEROBJECTFLAGS flags{};
    DWORD needed = 0;
    HWINSTA station = ::GetProcessWindowStation();
    bool visible = !station || !::GetUserObjectInformationW(station, UOI_FLAGS, &flags, sizeof(flags), &needed) ||
                   (flags.dwFlags & WSF_VISIBLE) != 0;
    DWORD session = 1;  // one that cannot be read is no reason to hide
    if (!::ProcessIdToSessionId(::GetCurrentProcessId(), &session)) session = 1;
    return SomebodyCanSee(visible, session, RunningWindowsVersion());
}

void WriteStandardErrorLine(std::string_view text) {
    HANDLE error = ::GetStdHandle(STD_ERROR_HANDLE);
    if (!error || error == INVALID_HANDLE_VALUE) return;
    DWORD mode = 0, written = 0;
    if (::GetConsoleMode(error, &mode)) {
        // A console takes UTF-16 whatever its code page.
        std::wstring line = Utf8ToWide(text) + L"\r\n";
        ::WriteConsoleW(error, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
        return;
    }
    std::string line = std::string(text) + "\r\n";
    ::WriteFile(error, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
}

namespace {

// Integrity levels need no label on the lock: a mutex's synchronize and modify-state
// rights are no writes to the level's rule.

// The lock of that name, opened or made; none when it exists and is not ours to open.
UniqueHandle OpenOrMakeLock(const std::wstring& name, SECURITY_ATTRIBUTES* security) {
    for (int tries = 0; tries < 2; ++tries) {
        UniqueHandle open(::OpenMutexW(SYNCHRONIZE | MUTEX_MODIFY_STATE, FALSE, name.c_str()));
        if (open || ::GetLastError() != ERROR_FILE_NOT_FOUND) return open;
        // Asks for every right on a mutex that exists: one made meanwhile by another
        // account refuses that, and is opened as above on the next try.
        UniqueHandle made(::CreateMutexW(security, FALSE, name.c_str()));
        if (made) return made;
    }
    return {};
}

// The security of a lock as the system writes it down, in the system's own words.
std::wstring SecurityText(PSECURITY_DESCRIPTOR descriptor) {
    UniqueLocal<LPWSTR> text;
    if (!descriptor || !::ConvertSecurityDescriptorToStringSecurityDescriptorW(
                           descriptor, SDDL_REVISION_1, DACL_SECURITY_INFORMATION, text.put(), nullptr))
        return {};
    return text.get();
}

// Whether the mutex of that name is an installer's: every installer makes it with
// kLockSecurity, another program with its own. One whose security cannot be read is
// taken for an installer's, as it was before the lock could be read by everyone.
bool IsInstallersLock(const std::wstring& name, PSECURITY_DESCRIPTOR ours) {
    UniqueHandle readable(::OpenMutexW(READ_CONTROL, FALSE, name.c_str()));
    if (!readable) return true;
    PACL dacl = nullptr;
    UniqueLocal<PSECURITY_DESCRIPTOR> theirs;
    if (::GetSecurityInfo(readable.get(), SE_KERNEL_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl, nullptr,
                          theirs.put()) != ERROR_SUCCESS)
        return true;
    std::wstring expected = SecurityText(ours);
    return expected.empty() || SecurityText(theirs.get()) == expected;
}

}  // namespace

MachineLock TakeMachineLock(std::string_view name, DWORD timeoutMs, MessageFilter* keyboard) {
    std::wstring wide = Utf8ToWide(name);
    UniqueLocal<PSECURITY_DESCRIPTOR> descriptor;
    ::ConvertStringSecurityDescriptorToSecurityDescriptorW(kLockSecurity, SDDL_REVISION_1, descriptor.put(), nullptr);
    SECURITY_ATTRIBUTES security{sizeof(security), descriptor.get(), FALSE};
    const std::uint32_t start = SystemTickCount();
    for (;;) {
        std::uint32_t spent = SystemTickCount() - start;
        DWORD left = spent >= timeoutMs ? 0 : timeoutMs - spent;
        if (UniqueHandle lock = OpenOrMakeLock(wide, descriptor ? &security : nullptr)) {
            DWORD woke = WaitForObjectWithMessages(lock.get(), left, keyboard);
            if (woke == WAIT_OBJECT_0 || woke == WAIT_ABANDONED_0) return {UniqueHeldMutex(lock.release())};
            return {UniqueHeldMutex(), !IsInstallersLock(wide, descriptor.get())};
        }
        // Held by something this process cannot see into: looked at again in a moment.
        if (left == 0) return {UniqueHeldMutex(), true};
        WaitForObjectWithMessages(nullptr, std::min<DWORD>(left, 250), keyboard);
    }
}

}  // namespace kolvara::system
