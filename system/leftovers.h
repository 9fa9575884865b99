#pragma once
// The names a run of the installer makes beside a file it replaces, and whether the run
// that made one has ended: what a later run may clear away.

#include <windows.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kolvara::system {

// "<file>.<process id in hex>-<count in hex><end>": two runs at work on one folder
// never share a name, and a leftover tells which run made it.
std::wstring BesideName(const std::wstring& file, DWORD process, unsigned count, std::wstring_view end);

// The process id in a name of that pattern beside fileName (letter case aside), or
// nothing when the name is none: ASCII hex digits only, at most eight in each run.
std::optional<DWORD> BesideNameMaker(std::wstring_view fileName, std::wstring_view name, std::wstring_view end);

// The ends of those names: a new file staged to replace the file, and the old file kept
// under a second name until the change is done.
inline constexpr std::wstring_view kStagedEnd = L".nuevo";
inline constexpr std::wstring_view kKeptEnd = L".viejo";

// A name of that pattern, with either end, that a run which has ended left beside one
// of the files, and that is a file of its own there (never a link to one elsewhere,
// which is no run's: removing it would, under Wine, remove what it points to).
struct EndedRunsLeftover {
    std::wstring path;
    size_t file = 0;      // which of the files it lies beside
    bool staged = false;  // kStagedEnd; otherwise kKeptEnd
    FILETIME written{};
};

// Those beside the named files of one folder (which ends in a backslash), in one read of
// the folder's entries that match search (a wildcard within the folder).
std::vector<EndedRunsLeftover> EndedRunsLeftovers(const std::wstring& folder, std::span<const std::wstring> fileNames,
                                                  const std::wstring& search = L"*");

// What asking the system about a leftover's maker gave.
struct MakerFacts {
    bool opened = false;  // a process of that id could be opened
    DWORD openError = ERROR_SUCCESS;
    DWORD waitResult = WAIT_TIMEOUT;       // of a wait of no time on it
    std::optional<std::uint64_t> started;  // its creation time, where it could be read
};

// Whether the run that made a leftover, last made or changed at `changed` (both times
// in 100 ns since 1601), may still be at work on it: a live process of that id started
// before then (with a margin for coarse file times), or one that cannot be asked, which
// is given the benefit of the doubt. A process started later only took the id of one
// that has ended (ids are reused); "no such process" and an ended one let it go too.
bool RunMayStillWork(const MakerFacts& maker, std::optional<std::uint64_t> changed);

// The same, asked of the system for the leftover at path, named by process. This
// process's own leftovers are of runs it is done with.
bool LeftoverRunMayStillWork(DWORD process, const std::wstring& path);

}  // namespace kolvara::system
