#pragma once
// The process-wide list of the program files the installer carries, by name.

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "system/file_moves.h"
#include "system/folders.h"

namespace kolvara::payloads {

using Bytes = std::span<const std::byte>;
using system::FileMoves;
using system::MayPassByItself;

struct PayloadRecord {
    std::string Name;       // as registered, letter case kept
    std::string ValueType;  // upper-cased ASCII letters; nothing reads it
    Bytes Value;            // the payload, byte for byte

    std::vector<std::byte> joined;  // holds Value when it was made from several pieces
};

class PayloadRegistry {
public:
    // No piece: nothing is added. One piece: the record refers to those bytes where
    // they lie, so they must outlive the registry. Several: joined in order into one block.
    void AddPayload(std::string_view name, std::string_view valueType, std::span<const Bytes> pieces);

    // Compares names with only the ASCII letters folded; every other byte and the length must agree.
    const PayloadRecord* FindPayload(std::string_view name) const;

    std::size_t size() const { return records_.size(); }

private:
    std::vector<PayloadRecord> records_;
};

// The installer's own registry, filled once at start-up before any window exists.
PayloadRegistry& Payloads();

// Enters the payloads of those names from the executable's resources of type "EXE",
// in that order; a name without a resource is left out.
void RegisterPayloads(PayloadRegistry& registry, std::span<const std::string_view> names);

struct WriteOptions {
    system::Links links = system::Links::Refuse;
    FileMoves* moves = nullptr;  // none: the system's own
    // The old files that ended runs kept, as RecoverEndedRuns found them before this run
    // changed anything (a file's times change with the change itself): removed once the
    // change is done.
    std::span<const std::wstring> keptByEndedRuns;
};

// A payload and the file it becomes.
struct PayloadTarget {
    std::string_view resourceName;
    std::string_view targetPath;
};

// Writes the payloads to their targets as one change: every target is checked first,
// then every new file is written and flushed beside its target, and each old file gets
// a second name (a hard link, or a flushed copy where the volume has none); only then
// are the new files put in place, in their order, each replacing its old one in one
// step, so that a target's name holds a whole file, old or new, at every moment. After
// any failure every target is its old self again (or absent, as it was) and nothing of
// the change is left beside it, unless another process still holds a file then. A file
// that another process holds for a moment is waited for, within a bound for each file.
// Once the change is done, options.keptByEndedRuns go where their target holds a file;
// a failed change leaves them where they were.
// Raises ResourceNotFoundError, FileCreateError or StreamWriteError, naming the file
// that failed.
void ExtractPayloads(const PayloadRegistry& registry, std::span<const PayloadTarget> files,
                     const WriteOptions& options = {});

// What runs that have ended (killed, or cut off by a power cut) left beside the targets,
// before anything is written: their new files go, so that they cost no room; a target
// name that holds no file gets the newest of their kept old files back. Their other
// kept old files stay, and are returned, for ExtractPayloads to remove once this run's
// files are in place. Only names of the installer's own pattern, of a run that has
// ended (system/leftovers.h), that no other process holds and that are no links to
// files elsewhere are touched; a file with other names keeps them. With Links::Refuse
// a folder reached through a link is left alone. Raises nothing.
std::vector<std::wstring> RecoverEndedRuns(std::span<const PayloadTarget> files,
                                           system::Links links = system::Links::Refuse, FileMoves* moves = nullptr);

}  // namespace kolvara::payloads
