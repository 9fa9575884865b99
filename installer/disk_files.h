#pragma once
// The product files' part of the environment: the folders and the embedded program
// files on the disk.

#include <string>
#include <vector>

#include "engine/product_files.h"
#include "system/elevation.h"
#include "system/folders.h"
#include "engine/waiting.h"

namespace kolvara {

// Links on the way to the tree are followed only where the process is known not to be
// elevated (its token was read): the product folder moved to another disk and linked
// back must still be updated by the update program's -u. The risk accepted: a link that
// another user planted sends this user's writes where that user chose; but every user
// may change what lies under C:\Zentrovia anyway, so it gives nobody a right they lack.
// An elevated run follows none.
system::Links LinkPolicy(const system::ElevationAnswer& elevation);

class DiskFiles final : public ProductFiles {
public:
    // waiting: how a held file is waited for.
    DiskFiles(Waiting& waiting, system::Links links) : waiting_(waiting), links_(links) {}

    bool FolderExists(std::string_view path) override;
    bool CreateFolder(std::string_view path) override;
    bool DeleteFolderTree(std::string_view path, std::span<const PayloadEntry> keep) override;
    void ExtractPayloads(std::span<const PayloadEntry> payloads, const KeptOldFiles& keptByEndedRuns) override;
    KeptOldFiles RecoverEndedRuns(std::span<const PayloadEntry> payloads) override;

private:
    Waiting& waiting_;
    system::Links links_;
};

}  // namespace kolvara
