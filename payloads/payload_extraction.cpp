#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "payload_errors.h"
#include "payload_registry.h"
#include "system/folders.h"
#include "system/leftovers.h"
#include "system/resources.h"
#include "system/text.h"
#include "system/waiting.h"
#include "system/win_handles.h"

namespace kolvara::payloads {

using namespace system;

namespace {

[[noreturn]] void RaiseCreateError(std::string_view target, DWORD code, const std::string& what = {}) {
    throw FileCreateError("Unable to create file \"" + std::string(target) + "\": " + what + SystemErrorText(code));
}

bool IsDiskFull(DWORD code) { return code == ERROR_DISK_FULL || code == ERROR_HANDLE_DISK_FULL; }

// What the system's "path not found" for a target leaves unsaid: which folder on its way
// is missing and, where its parent is there, whether that parent refuses it. The folder
// is tried and, made, removed again at once: a folder refused is named with the refusal,
// one that could be made is only missing.
[[noreturn]] void RaiseMissingFolder(std::string_view targetPath, const std::wstring& target) {
    std::wstring missing = target.substr(0, target.find_last_of(L'\\'));
    for (size_t cut; (cut = missing.find_last_of(L'\\')) != std::wstring::npos;) {
        std::wstring parent = missing.substr(0, cut);
        if (::GetFileAttributesW(parent.c_str()) != INVALID_FILE_ATTRIBUTES) {
            if (::CreateDirectoryW(missing.c_str(), nullptr)) {
                ::RemoveDirectoryW(missing.c_str());
                break;
            }
            DWORD code = ::GetLastError();
            if (code == ERROR_ALREADY_EXISTS || code == ERROR_PATH_NOT_FOUND) break;
            RaiseCreateError(targetPath, code,
                             "\"" + WideToUtf8(parent) + "\" refuses the new folder \"" +
                                 WideToUtf8(missing.substr(cut + 1)) + "\": ");
        }
        missing = parent;
    }
    RaiseCreateError(targetPath, ERROR_PATH_NOT_FOUND);
}

// The names beside a target that the installer makes (system/leftovers.h):
// "kolvara.exe.1a4-0.nuevo" for a new file and ".viejo" for an old one kept until the
// change is done.
constexpr int kNamesToTry = 100;

// RecoverEndedRuns for the targets in one folder (which ends in a backslash), with one
// read of it: the kept old files of ended runs that stay are added to stay.
void RecoverFolder(const std::wstring& folder, const std::vector<std::wstring>& targetNames, FileMoves& moves,
                   std::vector<std::wstring>& stay) {
    std::vector<std::vector<EndedRunsLeftover>> kept(targetNames.size());
    for (EndedRunsLeftover& leftover : EndedRunsLeftovers(folder, targetNames)) {
        if (leftover.staged)
            DeleteFileNobodyHolds(leftover.path);
        else
            kept[leftover.file].push_back(std::move(leftover));
    }
    for (size_t i = 0; i < targetNames.size(); ++i) {
        if (kept[i].empty()) continue;
        const std::wstring target = folder + targetNames[i];
        // A name without its file: a run of an older installer moved the old one aside
        // and ended before the new one came. The newest kept copy is the file it had last.
        if (::GetFileAttributesW(target.c_str()) == INVALID_FILE_ATTRIBUTES &&
            ::GetLastError() == ERROR_FILE_NOT_FOUND) {
            auto newest = std::max_element(kept[i].begin(), kept[i].end(), [](const auto& a, const auto& b) {
                return ::CompareFileTime(&a.written, &b.written) < 0;
            });
            if (moves.Move(newest->path, target, MOVEFILE_WRITE_THROUGH) == ERROR_SUCCESS) kept[i].erase(newest);
        }
        // The rest is the way back to the product this run found: it stays until this
        // run's own change is done.
        for (EndedRunsLeftover& old : kept[i]) stay.push_back(std::move(old.path));
    }
}

// A new file beside the target, open for reading and writing and shared with nobody.
// When none can be made, error is the creation's own code; when every name is taken,
// path is the last one tried.
UniqueFile CreateTemporaryFile(const std::wstring& target, std::wstring& path, DWORD& error, bool& namesTaken) {
    namesTaken = false;
    for (unsigned count = 0; count < kNamesToTry; ++count) {
        path = BesideName(target, ::GetCurrentProcessId(), count, kStagedEnd);
        UniqueFile file(::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
        if (file) return file;
        error = ::GetLastError();
        bool taken = error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS ||
                     (error == ERROR_ACCESS_DENIED && ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES);
        if (!taken) return file;
    }
    namesTaken = true;
    return {};
}

// One request for everything not yet written, repeated only after a short write.
bool WriteAll(HANDLE file, Bytes bytes) {
    while (!bytes.empty()) {
        DWORD written = 0;
        if (!::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) || written == 0)
            return false;
        bytes = bytes.subspan(written);
    }
    return true;
}

// One program file at work, from its check to the end of the change.
class ProgramFile {
public:
    ProgramFile(const PayloadRecord& payload, std::string_view targetPath, FileMoves& moves)
        : payload_(payload),
          targetPath_(targetPath),
          target_(Utf8ToWide(targetPath)),
          moves_(moves),
          patience_(moves) {}

    // Where links are refused, the folders on the way are held until the change is
    // done: no program file is written through a link to another place, nor into a
    // folder swapped for one. The target itself is opened for writing, shared with
    // nobody, as a direct write would: a running program or another process that holds
    // it is named by the system's word for it, not by a refused replace.
    // held: the folder chains this change holds already, one for each folder.
    void Check(Links links, std::vector<std::pair<std::wstring, HeldFolders>>& held) {
        if (links == Links::Refuse) {
            std::wstring folder = target_.substr(0, target_.find_last_of(L'\\'));
            auto way = std::find_if(held.begin(), held.end(), [&](const auto& chain) { return chain.first == folder; });
            if (way == held.end()) way = held.insert(held.end(), {folder, HoldFolderChain(folder)});
            if (way->second.Refused()) RaiseCreateError(targetPath_, ERROR_CANT_ACCESS_FILE);
        }
        // A target that holds the release's bytes already is left as it is: its old file
        // is its new one, and nothing of it is written, moved or waited for.
        same_ = HoldsThePayload();
        if (same_) return;
        for (;;) {
            UniqueFile probe(::CreateFileW(target_.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                           FILE_ATTRIBUTE_NORMAL, nullptr));
            if (probe) return;
            DWORD code = ::GetLastError();
            // A missing folder is left to the creation, which names it as the system does,
            // in the files' order.
            if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return;
            if (!patience_.Again(code, target_)) RaiseCreateError(targetPath_, code);
        }
    }

    // The new file beside the target, written and on disk before any name points at
    // it, and the old file's second name: after a power cut the target holds either
    // its old bytes or the new ones, and the old ones can always be had back.
    void Stage() {
        if (same_) return;
        DWORD createError = ERROR_SUCCESS;
        bool namesTaken = false;
        UniqueFile file = CreateTemporaryFile(target_, temporary_, createError, namesTaken);
        if (!file) {
            // Every name in use: the error names what is in the way, not the target.
            std::string inTheWay = WideToUtf8(temporary_);
            temporary_.clear();
            if (namesTaken) RaiseCreateError(inTheWay, createError);
            if (createError == ERROR_PATH_NOT_FOUND) RaiseMissingFolder(targetPath_, target_);
            if (IsDiskFull(createError)) throw StreamWriteError("Stream write error");
            // No name was in the way: what refused is the folder.
            std::string folder = WideToUtf8(target_.substr(0, target_.find_last_of(L'\\')));
            RaiseCreateError(targetPath_, createError, "\"" + folder + "\" refuses the new file: ");
        }
        bool written = WriteAll(file.get(), payload_.Value) && moves_.Flush(file.get(), temporary_) == ERROR_SUCCESS;
        file.reset();  // closed before it is moved or deleted
        if (!written) throw StreamWriteError("Stream write error");
        if (DWORD code = KeepOld(); code != ERROR_SUCCESS) {
            // A full disk, also for the old file's copy, is said as for the new file.
            if (IsDiskFull(code)) throw StreamWriteError("Stream write error");
            RaiseCreateError(targetPath_, code);
        }
    }

    // The new file onto the target in one step, which replaces the old one: the
    // target's name never stands empty. The system's code when it fails; the target is
    // then as it was.
    DWORD PutInPlace() {
        if (same_) return ERROR_SUCCESS;
        DWORD code = MoveWaiting(temporary_, target_, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
        if (code != ERROR_SUCCESS) return code;
        temporary_.clear();
        placed_ = true;
        return ERROR_SUCCESS;
    }

    // A replace that failed, in words that name what refused: a new file that something
    // removed before its rename, not the target, which is still there.
    [[noreturn]] void RaiseNotPlaced(DWORD code) const {
        if (code == ERROR_FILE_NOT_FOUND && ::GetFileAttributesW(temporary_.c_str()) == INVALID_FILE_ATTRIBUTES)
            RaiseCreateError(targetPath_, code, "its new file \"" + WideToUtf8(temporary_) + "\" went missing: ");
        RaiseCreateError(targetPath_, code);
    }

    // After a failure of the change: the old file back in its place in one step (or no
    // file, where there was none), and the new one and the second name gone. What still
    // cannot be moved or removed once the bound is spent stays for the next run, which
    // finds a whole file under the target's name either way.
    void Undo() {
        Patience again(moves_);
        // A backup that could not be taken back is the old file's only copy: it stays.
        bool keepBackup = placed_;
        if (placed_) TakeBack();
        if (!temporary_.empty()) RemoveOwn(temporary_, &again);
        temporary_.clear();
        if (!backup_.empty() && !keepBackup) RemoveOwn(backup_, &again);
        if (!keepBackup) backup_.clear();
    }

    // Once every file of the change is in place. The backup is this run's own name: it
    // goes by that name, and only a read-only one needs its attribute cleared first.
    void Finish() {
        // Not waited for: whatever holds it, the product is whole; the next run removes it.
        if (!backup_.empty()) RemoveOwn(backup_, nullptr);
        backup_.clear();
    }

    std::string_view targetPath() const { return targetPath_; }

private:
    // Whether a failure may pass is decided by what the target is: a folder or a
    // read-only file there stays so.
    DWORD MoveWaiting(const std::wstring& from, const std::wstring& to, DWORD flags) {
        for (;;) {
            DWORD code = moves_.Move(from, to, flags);
            if (code == ERROR_SUCCESS || !patience_.Again(code, target_)) return code;
        }
    }

    // The one way a file of this run's own goes (its new file, its old file's second
    // name, a new target that had no old file): by its name, read-only or not, waiting
    // within the bound for a holder that lets go where patience is given. What still
    // stays is the next run's.
    void RemoveOwn(const std::wstring& path, Patience* patience) {
        for (;;) {
            if (::DeleteFileW(path.c_str())) return;
            DWORD code = ::GetLastError();
            // Read-only: its attribute goes first, where the file is only this name's.
            if (code == ERROR_ACCESS_DENIED && DeleteFileNobodyHolds(path)) return;
            if (!patience || !patience->Again(code, path)) return;
        }
    }

    // A second name for the old file under a name of this run's own: a hard link, which
    // costs no room, or where the volume has none (FAT32, some network shares) a copy,
    // flushed like the new file. ERROR_SUCCESS, also when there is no old file.
    DWORD KeepOld() {
        if (::GetFileAttributesW(target_.c_str()) == INVALID_FILE_ATTRIBUTES) return ERROR_SUCCESS;
        bool linksFail = false;
        for (unsigned count = 0; count < kNamesToTry;) {
            backup_ = BesideName(target_, ::GetCurrentProcessId(), count, kKeptEnd);
            DWORD code = linksFail ? CopyBeside() : moves_.Link(target_, backup_);
            if (code == ERROR_SUCCESS) return code;
            backup_.clear();
            if (code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS) {
                ++count;
            } else if (linksFail && NoRoomForACopy()) {
                return ERROR_DISK_FULL;  // whatever word the copy had for it
            } else if (!patience_.Again(code, target_)) {
                if (linksFail) return code;
                linksFail = true;  // no hard links here, or none for this file: a copy will do
            }
        }
        return ERROR_FILE_EXISTS;
    }

    // Whether the old file's copy cannot fit in what its volume has left.
    bool NoRoomForACopy() const {
        WIN32_FILE_ATTRIBUTE_DATA old{};
        ULARGE_INTEGER free{};
        std::wstring folder = target_.substr(0, target_.find_last_of(L'\\') + 1);
        if (!::GetFileAttributesExW(target_.c_str(), GetFileExInfoStandard, &old) ||
            !::GetDiskFreeSpaceExW(folder.c_str(), &free, nullptr, nullptr))
            return false;
        return free.QuadPart < ((static_cast<ULONGLONG>(old.nFileSizeHigh) << 32) | old.nFileSizeLow);
    }

    DWORD CopyBeside() {
        if (!::CopyFileW(target_.c_str(), backup_.c_str(), TRUE)) {
            DWORD code = ::GetLastError();
            // A copy cut off half-way (a full disk) is this run's own; a name that was
            // taken is not.
            if (code != ERROR_FILE_EXISTS && code != ERROR_ALREADY_EXISTS) {
                Patience again(moves_);
                RemoveOwn(backup_, &again);
            }
            return code;
        }
        UniqueFile copy(::CreateFileW(backup_.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
        DWORD code = copy ? moves_.Flush(copy.get(), backup_) : ::GetLastError();
        copy.reset();
        if (code != ERROR_SUCCESS) {
            Patience again(moves_);
            RemoveOwn(backup_, &again);
        }
        return code;
    }

    // The old file from its second name onto the target, in one step, with a bound of
    // its own.
    void TakeBack() {
        Patience again(moves_);
        placed_ = false;
        if (backup_.empty()) {
            // There was no old file: the new one goes.
            RemoveOwn(target_, &again);
            return;
        }
        for (;;) {
            DWORD code = moves_.Move(backup_, target_, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
            if (code == ERROR_SUCCESS) {
                backup_.clear();
                return;
            }
            if (!again.Again(code, target_)) return;
        }
    }

    // Whether the target is a file of its own that holds the payload's bytes: compared
    // byte for byte, reading it once and no further than its first difference. Anything
    // in doubt is no: a file with more than one name (a hard link shared with another
    // place), a link or reparse point, one that cannot be read to its end. Read shared
    // with readers only, so that nobody writes it meanwhile.
    bool HoldsThePayload() const {
        UniqueFile file(::CreateFileW(target_.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_SEQUENTIAL_SCAN | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
        BY_HANDLE_FILE_INFORMATION info{};
        if (!file || !::GetFileInformationByHandle(file.get(), &info) || info.nNumberOfLinks != 1 ||
            (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)))
            return false;
        Bytes rest = payload_.Value;
        if (((static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow) != rest.size()) return false;
        // Under Wine a Unix link to a file looks like a plain file but for its final path.
        if (!IsFileOfItsOwnFolder(target_)) return false;
        constexpr DWORD kChunk = 64 * 1024;
        std::unique_ptr<std::byte[]> buffer(new std::byte[kChunk]);
        while (!rest.empty()) {
            DWORD wanted = static_cast<DWORD>(std::min<size_t>(kChunk, rest.size())), read = 0;
            if (!::ReadFile(file.get(), buffer.get(), wanted, &read, nullptr) || read == 0 ||
                std::memcmp(buffer.get(), rest.data(), read) != 0)
                return false;
            rest = rest.subspan(read);
        }
        return true;
    }

    const PayloadRecord& payload_;
    std::string_view targetPath_;
    std::wstring target_;
    FileMoves& moves_;
    Patience patience_;
    std::wstring temporary_;  // the new file beside the target, until it is in place
    std::wstring backup_;     // the old file's second name, from the staging to the end of the change
    bool placed_ = false;
    bool same_ = false;  // the target holds the payload's bytes already: nothing is done to it
};

// Undoes the change on every way out but its end.
class Change {
public:
    explicit Change(std::vector<ProgramFile>& files) : files_(files) {}
    ~Change() {
        if (done_) return;
        for (auto file = files_.rbegin(); file != files_.rend(); ++file) file->Undo();
    }
    void Done() { done_ = true; }

private:
    std::vector<ProgramFile>& files_;
    bool done_ = false;
};

}  // namespace

void RegisterPayloads(PayloadRegistry& registry, std::span<const std::string_view> names) {
    for (std::string_view resourceName : names) {
        // The bytes stay where the loader mapped them; the record only refers to them.
        Bytes piece = ResourceBytes(L"EXE", Utf8ToWide(resourceName).c_str());
        if (piece.empty()) continue;
        registry.AddPayload(resourceName, "EXE", std::span<const Bytes>(&piece, 1));
    }
}

void ExtractPayloads(const PayloadRegistry& registry, std::span<const PayloadTarget> targets,
                     const WriteOptions& options) {
    FileMoves systemMoves;
    FileMoves& moves = options.moves ? *options.moves : systemMoves;
    std::vector<ProgramFile> files;
    files.reserve(targets.size());  // the change refers to them where they lie
    for (const PayloadTarget& target : targets) {
        const PayloadRecord* payload = registry.FindPayload(target.resourceName);
        if (!payload) throw ResourceNotFoundError("Resource \"" + std::string(target.resourceName) + "\" not found");
        files.emplace_back(*payload, target.targetPath, moves);
    }
    // Held until the change is done; files in one folder share its chain.
    std::vector<std::pair<std::wstring, HeldFolders>> held;
    for (ProgramFile& file : files) file.Check(options.links, held);
    Change change(files);
    for (ProgramFile& file : files) file.Stage();
    for (ProgramFile& file : files)
        if (DWORD code = file.PutInPlace(); code != ERROR_SUCCESS) file.RaiseNotPlaced(code);
    change.Done();
    for (ProgramFile& file : files) file.Finish();
    // Every target holds its new file now: what ended runs kept beside them, a second
    // name of a target's own file included, is no longer the way back to anything. One
    // beside a name this change did not write stays, as it may be all left of that file.
    for (const std::wstring& kept : options.keptByEndedRuns) {
        std::wstring target = kept.substr(0, kept.rfind(L'.', kept.size() - kKeptEnd.size() - 1));
        if (::GetFileAttributesW(target.c_str()) != INVALID_FILE_ATTRIBUTES && IsFileOfItsOwnFolder(kept))
            DeleteFileNobodyHolds(kept);
    }
}

std::vector<std::wstring> RecoverEndedRuns(std::span<const PayloadTarget> targets, Links links, FileMoves* moves) {
    FileMoves systemMoves;
    std::vector<std::wstring> stay;
    // The targets by folder, in their order: each folder is held and read once.
    std::vector<std::pair<std::wstring, std::vector<std::wstring>>> folders;
    for (const PayloadTarget& target : targets) {
        std::wstring path = Utf8ToWide(target.targetPath);
        size_t cut = path.find_last_of(L'\\');
        std::wstring folder = path.substr(0, cut + 1);
        auto same = std::find_if(folders.begin(), folders.end(), [&](const auto& f) { return f.first == folder; });
        if (same == folders.end()) same = folders.insert(folders.end(), {folder, {}});
        same->second.push_back(path.substr(cut + 1));
    }
    for (const auto& [folder, names] : folders) {
        HeldFolders way;
        if (links == Links::Refuse) {
            way = HoldFolderChain(folder.substr(0, folder.size() - 1));
            if (way.state != HeldFolders::State::Real) continue;
        }
        RecoverFolder(folder, names, moves ? *moves : systemMoves, stay);
    }
    return stay;
}

}  // namespace kolvara::payloads
