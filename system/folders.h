#pragma once
// Folder operations. None raises: every failure shows only in the result.

#include <string_view>

namespace kolvara {

// Yes for an existing folder; a link to a folder counts when its target is a folder.
bool FolderExists(std::string_view path);

// Creates one level; an existing folder or a missing parent gives no.
bool CreateFolder(std::string_view path);

// Depth first, stopping at the first entry that cannot be deleted. A read-only file
// stops it, and so does a link: nothing outside the tree is ever reached through one.
bool DeleteFolderTree(std::string_view path);

}  // namespace kolvara
