#include "disk_files.h"

#include "payloads/payload_registry.h"
#include "system/waiting.h"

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

// A file held for a moment is waited for while the window keeps being served.
class WindowServingMoves final : public payloads::FileMoves {
public:
    explicit WindowServingMoves(system::MessageFilter* keyboard) : keyboard_(keyboard) {}
    void Pause(std::uint32_t ms) override { system::WaitWithMessages(static_cast<std::int32_t>(ms), keyboard_); }

private:
    system::MessageFilter* keyboard_;
};

}  // namespace

void DiskFiles::ExtractPayloads(std::span<const PayloadEntry> entries) {
    WindowServingMoves moves(form_.Keyboard());
    payloads::ExtractPayloads(payloads::Payloads(), Targets(entries),
                              payloads::WriteOptions{links_, &moves, keptByEndedRuns_});
    keptByEndedRuns_.clear();
}
void DiskFiles::RecoverEndedRuns(std::span<const PayloadEntry> entries) {
    keptByEndedRuns_ = payloads::RecoverEndedRuns(Targets(entries), links_);
}

}  // namespace kolvara
