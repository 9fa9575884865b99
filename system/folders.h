#pragma once
// Folder operations. None raises: every failure shows only in the result.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "win_handles.h"

namespace kolvara::system {

// Whether folders are made and files written through a link to another folder. The
// caller decides (the installer: only where it is not elevated, for a product folder
// moved and linked back); refusing is what an elevated process needs, as a link planted
// by a user without rights would turn its writes into writes of that user's choosing.
enum class Links { Refuse, Follow };

// Yes for an existing folder; a link to a folder counts when its target is a folder.
bool FolderExists(std::string_view path);

// Creates one level; an existing folder, a missing parent or, with Links::Refuse, a
// parent reached through a link to another place gives no.
bool CreateFolder(std::string_view path, Links links = Links::Refuse);

// Depth first, stopping at the first entry that cannot be deleted; a read-only file
// stops it. Never through a link (a symbolic link, junction or mount point), whether
// it is the folder itself, a folder on the way to it or an entry below: such a link
// is removed as a link where the system allows it (the folder itself only as RootMayGo
// says), and otherwise stops the deletion like any other refusal. Nothing outside the
// tree is ever reached. Every entry is named in the long form, so that paths over 260
// characters and names that end in a dot or a space are reached too.
// With files to keep (full paths, matched without regard to case), those files and the
// folders on the way to them stay, and the deletion goes on past an entry it cannot
// delete, as far as it can: yes only when nothing but what is kept is left.
bool DeleteFolderTree(std::string_view path, std::span<const std::string_view> keep = {});

// Deletes a file that no other process holds open (it is opened shared with nobody
// first), read-only or not. No when it is held, missing or refused. A file with other
// names (hard links) keeps them: only this name goes, and the attributes, which every
// name shares, stay as they are, so that a read-only one stays.
bool DeleteFileNobodyHolds(const std::wstring& path);

// Whether the file at path is its folder's own entry of that name, and no link to a
// file in another place (the handle's final path is the folder's and the name). Under
// Wine a Unix link to a file looks like a plain file to every other call, and a
// deletion or a move of it acts on what it points to.
bool IsFileOfItsOwnFolder(const std::wstring& path);

// Whether DeleteFolderTree may remove the folder it was given itself: a link to another
// place (a junction, a symbolic link) or a folder where a volume is mounted never goes
// while files are to be kept in it, and a mount point never.
inline bool RootMayGo(bool namesAnotherPlace, bool beginsAVolume, bool keepsFiles) {
    if (!namesAnotherPlace) return true;
    // The product folder moved and linked back, or a volume mounted there: the name is
    // how every shortcut and the autostart reach it.
    return !keepsFiles && !beginsAVolume;
}

// The folders from below the drive's root down to and including a folder, each held
// open so that none can be renamed, removed or swapped for a link while they are held.
// A folder where a volume is mounted counts as real: it is that volume's own root.
struct HeldFolders {
    enum class State {
        Real,     // every folder is a real one of its own, and all are held
        Link,     // one of them is a link to another folder; none is held
        Missing,  // one is absent (not found) or is a file; none is held
        // One exists but cannot be opened or read for another reason: it may be a link
        // that whoever planted it holds open with no sharing. Refused like a link.
        Unreadable,
    };
    // What a guard must refuse: any state but Real or Missing.
    bool Refused() const { return state == State::Link || state == State::Unreadable; }
    State state = State::Missing;
    std::vector<UniqueFile> handles;
};

// folder is a full path in UTF-16.
HeldFolders HoldFolderChain(const std::wstring& folder);

}  // namespace kolvara::system
