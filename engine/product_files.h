#pragma once
// The product's folders and program files on the disk.

#include <span>
#include <string_view>

#include "install_layout.h"

namespace kolvara {

class ProductFiles {
public:
    virtual bool FolderExists(std::string_view path) = 0;
    virtual bool CreateFolder(std::string_view path) = 0;
    // Everything below path but the rows' files and the folders on the way to them, as
    // far as it goes.
    virtual bool DeleteFolderTree(std::string_view path, std::span<const PayloadEntry> keep) = 0;
    // The rows' files written as one change, all or none.
    virtual void ExtractPayloads(std::span<const PayloadEntry> payloads) = 0;
    // What ended runs left beside the rows' files: their new files removed, a name
    // without its file given its kept old one back, kept old files removed.
    virtual void RecoverEndedRuns(std::span<const PayloadEntry> payloads) = 0;

protected:
    ~ProductFiles() = default;
};

}  // namespace kolvara
