#include "disk_files.h"

#include "payloads/payload_registry.h"
#include "system/text.h"
#include "role_waits.h"

namespace kolvara {

system::Links LinkPolicy(const system::ElevationAnswer& elevation) {
    return elevation.error == ERROR_SUCCESS && !elevation.elevated ? system::Links::Follow : system::Links::Refuse;
}

bool DiskFiles::FolderExists(std::string_view path) { return system::FolderExists(path); }
bool DiskFiles::CreateFolder(std::string_view path) { return system::CreateFolder(path, links_); }
bool DiskFiles::DeleteFolderTree(std::string_view path, std::span<const PayloadEntry> keep) {
    std::vector<std::string_view> files;
    for (const PayloadEntry& payload : keep) files.push_back(payload.targetFile);
    return system::DeleteFolderTree(path, files);
}

namespace {

std::vector<payloads::PayloadTarget> Targets(std::span<const PayloadEntry> entries) {
    std::vector<payloads::PayloadTarget> targets;
    for (const PayloadEntry& payload : entries) targets.push_back({payload.resourceName, payload.targetFile});
    return targets;
}

}  // namespace

void DiskFiles::ExtractPayloads(std::span<const PayloadEntry> entries, const KeptOldFiles& keptByEndedRuns) {
    RoleFileMoves moves(waiting_);
    std::vector<std::wstring> kept;
    for (const std::string& path : keptByEndedRuns) kept.push_back(Utf8ToWide(path));
    payloads::ExtractPayloads(payloads::Payloads(), Targets(entries), payloads::WriteOptions{links_, &moves, kept});
}
KeptOldFiles DiskFiles::RecoverEndedRuns(std::span<const PayloadEntry> entries) {
    KeptOldFiles kept;
    for (const std::wstring& path : payloads::RecoverEndedRuns(Targets(entries), links_))
        kept.push_back(WideToUtf8(path));
    return kept;
}

}  // namespace kolvara
