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

// The lock of that name, opened or made; none when it exists and is not ours to open,
// and then why (openError).
UniqueHandle OpenOrMakeLock(const std::wstring& name, SECURITY_ATTRIBUTES* security, DWORD& openError) {
    for (int tries = 0; tries < 2; ++tries) {
        UniqueHandle open(::OpenMutexW(SYNCHRONIZE | MUTEX_MODIFY_STATE, FALSE, name.c_str()));
        openError = open ? ERROR_SUCCESS : ::GetLastError();
        if (open || openError != ERROR_FILE_NOT_FOUND) return open;
        // Asks for every right on a mutex that exists: one made meanwhile by another
        // account refuses that, and is opened as above on the next try.
        UniqueHandle made(::CreateMutexW(security, FALSE, name.c_str()));
        if (made) return made;
        openError = ::GetLastError();
    }
    return {};
}

// A mutex that shuts this account out and whose DACL, read, lets nobody wait for it.
// One whose DACL cannot be read is in doubt, and so no such mutex.
bool NobodyMayWaitFor(const std::wstring& name) {
    UniqueHandle readable(::OpenMutexW(READ_CONTROL, FALSE, name.c_str()));
    if (!readable) return false;
    PACL dacl = nullptr;
    UniqueLocal<PSECURITY_DESCRIPTOR> descriptor;
    if (::GetSecurityInfo(readable.get(), SE_KERNEL_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl, nullptr,
                          descriptor.put()) != ERROR_SUCCESS)
        return false;
    return DaclLetsNobodyWait(dacl);
}

}  // namespace

bool DaclLetsNobodyWait(const ACL* dacl) {
    if (!dacl) return false;
    constexpr DWORD kWaits = SYNCHRONIZE | GENERIC_ALL | GENERIC_EXECUTE | MAXIMUM_ALLOWED;
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
        void* ace = nullptr;
        if (!::GetAce(const_cast<ACL*>(dacl), i, &ace)) return false;
        BYTE type = static_cast<const ACE_HEADER*>(ace)->AceType;
        if (type == ACCESS_DENIED_ACE_TYPE) continue;
        if (type != ACCESS_ALLOWED_ACE_TYPE || (static_cast<const ACCESS_ALLOWED_ACE*>(ace)->Mask & kWaits))
            return false;
    }
    return true;
}

bool MachineLockIsHeldElsewhere(std::string_view name) {
    UniqueHandle lock(::OpenMutexW(SYNCHRONIZE | MUTEX_MODIFY_STATE, FALSE, Utf8ToWide(name).c_str()));
    if (!lock) return false;
    DWORD woke = ::WaitForSingleObject(lock.get(), 0);
    if (woke == WAIT_OBJECT_0 || woke == WAIT_ABANDONED) ::ReleaseMutex(lock.get());
    return woke == WAIT_TIMEOUT;
}

MachineLock TakeMachineLock(std::string_view name, DWORD timeoutMs, ObjectWaits* waits) {
    ServedWaits plain;
    ObjectWaits& wait = waits ? *waits : plain;
    std::wstring wide = Utf8ToWide(name);
    UniqueLocal<PSECURITY_DESCRIPTOR> descriptor;
    ::ConvertStringSecurityDescriptorToSecurityDescriptorW(kLockSecurity, SDDL_REVISION_1, descriptor.put(), nullptr);
    SECURITY_ATTRIBUTES security{sizeof(security), descriptor.get(), FALSE};
    const std::uint32_t start = SystemTickCount();
    for (;;) {
        std::uint32_t spent = SystemTickCount() - start;
        DWORD left = spent >= timeoutMs ? 0 : timeoutMs - spent;
        DWORD openError = ERROR_SUCCESS;
        if (UniqueHandle lock = OpenOrMakeLock(wide, descriptor ? &security : nullptr, openError)) {
            DWORD woke = wait.WaitFor(lock.get(), left);
            if (woke == WAIT_OBJECT_0 || woke == WAIT_ABANDONED_0) return {UniqueHeldMutex(lock.release())};
            return {UniqueHeldMutex(), false, wait.Stopped()};  // a mutex one may wait for: in doubt, an installer's
        }
        if (wait.Stopped()) return {UniqueHeldMutex(), false, true};
        // Held by something this process cannot see into: looked at again in a moment.
        if (left == 0) return {UniqueHeldMutex(), IsNoInstallersLock(openError, NobodyMayWaitFor(wide))};
        wait.WaitFor(nullptr, std::min<DWORD>(left, 250));
    }
}

bool SomebodyCanSee(bool stationVisible, DWORD sessionId, WindowsVersion version) {
    // From Vista on session 0 is the services' alone: no person logs on to it.
    if (sessionId == 0 && !IsWindowsXpOrOlder(version)) return false;
    return stationVisible;
}

bool IsNoInstallersLock(DWORD openError, bool nobodyMayWait) {
    return openError == ERROR_INVALID_HANDLE || (openError == ERROR_ACCESS_DENIED && nobodyMayWait);
}

}  // namespace kolvara::system
