#pragma once
// The product's folders and program files on the disk.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "install_layout.h"

namespace kolvara {

// The old files that ended runs kept beside the rows' files (second names, or copies),
// as RecoverEndedRuns found them before this run changed anything: the way back to the
// product this run found, until its change is done.
using KeptOldFiles = std::vector<std::string>;

class ProductFiles {
public:
    virtual bool FolderExists(std::string_view path) = 0;
    virtual bool CreateFolder(std::string_view path) = 0;
    // Everything below path but the rows' files and the folders on the way to them, as
    // far as it goes.
    virtual bool DeleteFolderTree(std::string_view path, std::span<const PayloadEntry> keep) = 0;
    // The rows' files written as one change, all or none. Once it is done, the kept old
    // files given go where their row's file is there; a failed change leaves them.
    virtual void ExtractPayloads(std::span<const PayloadEntry> payloads, const KeptOldFiles& keptByEndedRuns) = 0;
    // What ended runs left beside the rows' files: their new files removed, a name
    // without its file given its newest kept old file back. The other kept old files
    // stay, and are handed back for ExtractPayloads to remove.
    virtual KeptOldFiles RecoverEndedRuns(std::span<const PayloadEntry> payloads) = 0;

protected:
    ~ProductFiles() = default;
};

}  // namespace kolvara
