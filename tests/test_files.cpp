/*
 * Prepares and clears the files and folders tests work on, and runs helper processes that hold
 * files, folders or mutexes from outside the test. Each helper class builds a command line whose
 * first argument names a role, and starts the test program again with it, or a copy of it. In the
 * child, HoldFileIfAsked reads that role, gets to work and sets a named event. The constructor
 * waits for the event or for the child's end, whichever comes first, and throws unless the event
 * came. The argument order in the constructors and the argv indexes in HoldFileIfAsked must
 * therefore change together.
 */
#include "test_files.h"

#include <sddl.h>

#include <algorithm>
#include <stdexcept>

#include "system/session.h"
#include "system/text.h"
#include "system/win_handles.h"

namespace kolvara::testing {

void DeleteTree(const std::wstring& folder) {
    WIN32_FIND_DATAW entry;
    HANDLE search = ::FindFirstFileW((folder + L"\\*").c_str(), &entry);
    // A missing folder gives no search handle, and the final RemoveDirectoryW then fails
    // unnoticed, so deleting what does not exist does no harm.
    if (search != INVALID_HANDLE_VALUE) {
        do {
            std::wstring name = entry.cFileName;
            // In a do-while, continue jumps to the condition, so FindNextFileW still moves on to
            // the next entry.
            if (name == L"." || name == L"..") continue;
            std::wstring path = folder + L"\\" + name;
            ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
            // The decision uses the attributes found by the search, not those just reset on disk.
            // A real directory is emptied by recursion; a directory that is a reparse point is
            // removed as an entry, which leaves its target's contents alone.
            if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
                !(entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
                DeleteTree(path);
            else if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                ::RemoveDirectoryW(path.c_str());
            else
                ::DeleteFileW(path.c_str());
        } while (::FindNextFileW(search, &entry));
        ::FindClose(search);
    }
    ::RemoveDirectoryW(folder.c_str());
}

std::string FreshFolder(const std::string& name) {
    std::string folder = "C:\\kolvara-tests\\" + name + "-" + std::to_string(::GetCurrentProcessId());
    ::CreateDirectoryW(L"C:\\kolvara-tests", nullptr);
    // Process ids are reused, so an earlier run may have left a folder of this very name.
    DeleteTree(Utf8ToWide(folder));
    // CreateDirectoryW also fails when the name still exists, so leftovers that could not be
    // deleted end in an exception, not in a folder that isn't empty.
    if (!::CreateDirectoryW(Utf8ToWide(folder).c_str(), nullptr)) throw std::runtime_error("cannot create " + folder);
    return folder;
}

std::vector<std::string> ListFolder(const std::string& folder) {
    std::vector<std::string> names;
    WIN32_FIND_DATAW entry;
    HANDLE search = ::FindFirstFileW(Utf8ToWide(folder + "\\*").c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
        std::wstring name = entry.cFileName;
        if (name != L"." && name != L"..") names.push_back(WideToUtf8(name));
    } while (::FindNextFileW(search, &entry));
    ::FindClose(search);
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::byte> ReadFileBytes(const std::string& path) {
    HANDLE file =
        ::CreateFileW(Utf8ToWide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot read " + path);
    std::vector<std::byte> bytes(::GetFileSize(file, nullptr));
    DWORD read = 0;
    if (!bytes.empty()) ::ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr);
    ::CloseHandle(file);
    // Cuts the buffer to what was really read: a read that fails at once leaves read at 0 and
    // gives an empty vector.
    bytes.resize(read);
    return bytes;
}

void WriteFileBytes(const std::string& path, const std::vector<std::byte>& bytes) {
    // Share mode 0 makes this fail while another handle has the file open for reading or writing;
    // CREATE_ALWAYS empties a file that exists.
    HANDLE file = ::CreateFileW(Utf8ToWide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot write " + path);
    DWORD written = 0;
    if (!bytes.empty()) ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    ::CloseHandle(file);
}

std::string SmallDiskFolder() { return "C:\\kolvara-small-disk"; }

namespace {

std::wstring SelfPath() {
    wchar_t self[MAX_PATH];
    ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    return self;
}

std::wstring NewEventName() {
    // One event per helper: a second one must not take the first one's as its own.
    static unsigned helpers = 0;
    // In process 412 the first helper gets kolvara-helper-412-0 and the second
    // kolvara-helper-412-1.
    return L"kolvara-helper-" + std::to_wstring(::GetCurrentProcessId()) + L"-" + std::to_wstring(helpers++);
}

}  // namespace

FileHolder::FileHolder(const std::string& path, const std::string& runAs, Hold hold) {
    // The event must exist before the child starts, because the child only opens it by name and
    // never creates it.
    std::wstring event = NewEventName();
    UniqueHandle ready(::CreateEventW(nullptr, TRUE, FALSE, event.c_str()));
    std::wstring self = SelfPath();
    if (!runAs.empty()) {
        self = Utf8ToWide(runAs);
        if (!::CopyFileW(SelfPath().c_str(), self.c_str(), FALSE)) throw std::runtime_error("cannot copy to " + runAs);
    }
    // A hold with share 3 for 1500 ms, for reading, gives: --hold "path" event 3 1500 reading. The
    // child finds the share mode in argv[4], the time in argv[5] and the optional words from
    // argv[6] on.
    process_.emplace(self, L"--hold \"" + Utf8ToWide(path) + L"\" " + event + L" " + std::to_wstring(hold.share) +
                               L" " + std::to_wstring(hold.forMs) + (hold.folder ? L" folder" : L"") +
                               (hold.reading ? L" reading" : L""));
    HANDLE both[] = {ready.get(), process_->handle()};
    // With FALSE the wait ends at the first signalled handle. WAIT_OBJECT_0 means the event was
    // set; a child that exits early gives WAIT_OBJECT_0 + 1, so a failed open is reported at once
    // and not after 30 seconds.
    if (::WaitForMultipleObjects(2, both, FALSE, 30000) != WAIT_OBJECT_0) {
        process_.reset();
        throw std::runtime_error("the holder could not open " + path);
    }
}

Scanner::Scanner(const std::string& path, DWORD holdMs) : Scanner(path, holdMs, NewEventName()) {}

// The name comes in as a parameter because both the event and the command line need it. Members
// are initialised in the order the class declares them, so ready_ must stay declared before
// process_.
Scanner::Scanner(const std::string& path, DWORD holdMs, const std::wstring& event)
    : ready_(::CreateEventW(nullptr, TRUE, FALSE, event.c_str())),
      process_(SelfPath(), L"--scan \"" + Utf8ToWide(path) + L"\" " + std::to_wstring(holdMs) + L" " + event) {
    HANDLE both[] = {ready_.get(), process_.handle()};
    if (::WaitForMultipleObjects(2, both, FALSE, 30000) != WAIT_OBJECT_0)
        throw std::runtime_error("the scanner did not start");
}

FolderScanner::FolderScanner(const std::string& folder, DWORD holdMs) : FolderScanner(folder, holdMs, NewEventName()) {}

FolderScanner::FolderScanner(const std::string& folder, DWORD holdMs, const std::wstring& event)
    : ready_(::CreateEventW(nullptr, TRUE, FALSE, event.c_str())),
      process_(SelfPath(), L"--scan-folder \"" + Utf8ToWide(folder) + L"\" " + std::to_wstring(holdMs) + L" " + event) {
    HANDLE both[] = {ready_.get(), process_.handle()};
    if (::WaitForMultipleObjects(2, both, FALSE, 30000) != WAIT_OBJECT_0)
        throw std::runtime_error("the folder scanner did not start");
}

LockHolder::LockHolder(const std::string& name, Maker maker, const std::wstring& security)
    : LockHolder(name, maker, security, NewEventName()) {}

// The command line reads name_, so name_ must stay declared ahead of process_, as must ready_. The
// SDDL goes last and is left out when empty, which the child tells by argc being 5 instead of 6.
LockHolder::LockHolder(const std::string& name, Maker maker, const std::wstring& security, const std::wstring& event)
    : name_(Utf8ToWide(name)),
      ready_(::CreateEventW(nullptr, TRUE, FALSE, event.c_str())),
      process_(SelfPath(), L"--hold-lock \"" + name_ + L"\" " + event +
                               (maker == Maker::Installer ? L" installer" : L" other") +
                               (security.empty() ? L"" : L" \"" + security + L"\"")) {
    HANDLE both[] = {ready_.get(), process_.handle()};
    if (::WaitForMultipleObjects(2, both, FALSE, 30000) != WAIT_OBJECT_0)
        throw std::runtime_error("the lock holder could not take " + name);
}

void LockHolder::Kill() {
    // SYNCHRONIZE alone: a holder whose security shuts this account out leaves it unkept.
    kept_.reset(::OpenMutexW(SYNCHRONIZE, FALSE, name_.c_str()));
    process_.Kill();
}

bool Scanner::Caught(DWORD timeoutMs) const { return process_.WaitForExit(timeoutMs) == 0; }

std::uint64_t FileId(const std::string& path) {
    // Asking for attributes alone does not clash with another handle's share mode, so the id can
    // be read even while a FileHolder keeps the file with share 0.
    UniqueFile file(::CreateFileW(Utf8ToWide(path).c_str(), FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0,
                                  nullptr));
    BY_HANDLE_FILE_INFORMATION info{};
    if (!file || !::GetFileInformationByHandle(file.get(), &info)) return 0;
    // A high part of 2 and a low part of 5 give 2 * 4294967296 + 5 = 8589934597; without the cast
    // the shift would lose the high part.
    return (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
}

int HoldFileIfAsked(int argc, char** argv) {
    if (argc == 5 && std::string(argv[1]) == "--scan") {
        std::wstring path = Utf8ToWide(argv[2]);
        ::SetEvent(::OpenEventW(EVENT_MODIFY_STATE, FALSE, Utf8ToWide(argv[4]).c_str()));
        for (;;) {  // as tight as a scanner's hook on the close
            HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                        OPEN_EXISTING, 0, nullptr);
            // A file that is missing and one whose writer does not share it fail alike here, and
            // both are simply tried again.
            if (file == INVALID_HANDLE_VALUE) continue;
            ::Sleep(std::stoul(argv[3]));
            ::CloseHandle(file);
            return 0;
        }
    }
    if (argc == 5 && std::string(argv[1]) == "--scan-folder") {
        std::wstring folder = Utf8ToWide(argv[2]);
        DWORD holdMs = std::stoul(argv[3]);
        std::vector<std::wstring> seen;
        // The names already there are noted before the event is set, so a file made after the
        // constructor returns counts as new.
        for (const std::string& name : ListFolder(argv[2])) seen.push_back(Utf8ToWide(name));
        ::SetEvent(::OpenEventW(EVENT_MODIFY_STATE, FALSE, Utf8ToWide(argv[4]).c_str()));
        for (;;) {  // until killed
            WIN32_FIND_DATAW entry;
            HANDLE search = ::FindFirstFileW((folder + L"\\*").c_str(), &entry);
            if (search == INVALID_HANDLE_VALUE) continue;
            do {
                std::wstring name = entry.cFileName;
                if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ||
                    std::find(seen.begin(), seen.end(), name) != seen.end())
                    continue;
                HANDLE file = ::CreateFileW((folder + L"\\" + name).c_str(), GENERIC_READ,
                                            FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
                // The name is not yet in seen, so a file that cannot be opened now gets another
                // try on the next pass over the folder.
                if (file == INVALID_HANDLE_VALUE) continue;
                // Files are remembered by name: one deleted and made again under the same name is
                // not held a second time.
                seen.push_back(name);
                ::Sleep(holdMs);
                ::CloseHandle(file);
            } while (::FindNextFileW(search, &entry));
            ::FindClose(search);
        }
    }
    if ((argc == 5 || argc == 6) && std::string(argv[1]) == "--hold-lock") {
        if (std::string(argv[4]) == "installer") {
            // The handle is released from its owner so that the end of this statement does not
            // close it; the mutex stays held while the process sleeps below.
            if (!system::TakeMachineLock(argv[2], 30000).mutex.release()) return 3;
        } else {  // made owned, which needs no right its security grants
            UniqueLocal<PSECURITY_DESCRIPTOR> descriptor;
            if (argc == 6 && !::ConvertStringSecurityDescriptorToSecurityDescriptorW(
                                 Utf8ToWide(argv[5]).c_str(), SDDL_REVISION_1, descriptor.put(), nullptr))
                return 3;
            SECURITY_ATTRIBUTES security{sizeof(security), descriptor.get(), FALSE};
            HANDLE lock = ::CreateMutexW(argc == 6 ? &security : nullptr, TRUE, Utf8ToWide(argv[2]).c_str());
            if (!lock) return 3;
            // CreateMutexW ignores the request for ownership when the mutex already exists, so it
            // has to be waited for. Only a timeout is refused: an abandoned mutex also passes to
            // the waiter.
            if (::GetLastError() == ERROR_ALREADY_EXISTS && ::WaitForSingleObject(lock, 30000) == WAIT_TIMEOUT)
                return 3;
        }
        ::SetEvent(::OpenEventW(EVENT_MODIFY_STATE, FALSE, Utf8ToWide(argv[3]).c_str()));
        ::Sleep(INFINITE);  // until killed
    }
    if (argc < 6 || std::string(argv[1]) != "--hold") return -1;
    // The default INFINITE travels as 4294967295, which still fits the 32-bit unsigned long of
    // Windows, and makes the Sleep below last until the process is killed.
    DWORD share = std::stoul(argv[4]), forMs = std::stoul(argv[5]);
    bool folder = false, reading = false;
    for (int i = 6; i < argc; ++i) {
        folder = folder || std::string(argv[i]) == "folder";
        reading = reading || std::string(argv[i]) == "reading";
    }
    // Without either word the file is opened for writing too, so others must share writing to open
    // it at all. A directory can only be opened with FILE_FLAG_BACKUP_SEMANTICS.
    HANDLE file = ::CreateFileW(
        Utf8ToWide(argv[2]).c_str(), folder || reading ? GENERIC_READ : GENERIC_READ | GENERIC_WRITE, share, nullptr,
        OPEN_EXISTING, folder ? FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT : 0, nullptr);
    // Leaving before the event is set is what tells the waiting constructor that the open failed.
    if (file == INVALID_HANDLE_VALUE) return 3;
    HANDLE ready = ::OpenEventW(EVENT_MODIFY_STATE, FALSE, Utf8ToWide(argv[3]).c_str());
    ::SetEvent(ready);
    ::Sleep(forMs);
    ::CloseHandle(file);
    return 0;
}

}  // namespace kolvara::testing
