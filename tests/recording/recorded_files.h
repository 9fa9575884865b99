#pragma once
// The product files' part: whether the product folder is there, and a write that fails.

#include "call_log.h"
#include "engine/product_files.h"
#include "engine/waiting.h"
#include "payloads/payload_errors.h"

namespace kolvara::testing {

class RecordedFiles final : public ProductFiles {
public:
    RecordedFiles(CallLog& log, Waiting& waiting) : log_(log), waiting_(waiting) {}

    bool productFolderExists = false;
    std::string failingPayload;    // ExtractPayloads raises, naming this payload's target
    KeptOldFiles keptByEndedRuns;  // what RecoverEndedRuns finds, for ExtractPayloads to remove
    int heldPauses = 0;            // ExtractPayloads waits out a file held for a moment, that often

    bool FolderExists(std::string_view path) override {
        log_.Record("FolderExists(" + std::string(path) + ")");
        return productFolderExists && path == InstallLayout::ProductFolder;
    }
    bool CreateFolder(std::string_view path) override {
        log_.Record("CreateFolder(" + std::string(path) + ")");
        return true;
    }
    bool DeleteFolderTree(std::string_view path, std::span<const PayloadEntry> keep) override {
        log_.Record("DeleteFolderTree(" + std::string(path) + " but" + Rows(keep) + ")");
        return true;
    }
    void ExtractPayloads(std::span<const PayloadEntry> payloads, const KeptOldFiles& keptByEndedRuns) override {
        std::string line = "ExtractPayloads(";
        for (const PayloadEntry& p : payloads)
            line +=
                std::string(p.resourceName) + " " + std::string(p.targetFile) + (&p == &payloads.back() ? "" : ", ");
        for (const std::string& kept : keptByEndedRuns)
            line += (&kept == &keptByEndedRuns.front() ? "; then removes " : ", ") + kept;
        log_.Record(line + ")");
        for (int i = 0; i < heldPauses; ++i) waiting_.PauseForHeldFile(20);
        for (const PayloadEntry& p : payloads)
            if (p.resourceName == failingPayload)
                throw FileCreateError("Unable to create file \"" + std::string(p.targetFile) + "\": Access denied.");
    }
    KeptOldFiles RecoverEndedRuns(std::span<const PayloadEntry> payloads) override {
        log_.Record("RecoverEndedRuns(" + Rows(payloads).substr(1) + ")");
        return keptByEndedRuns;
    }

private:
    CallLog& log_;
    Waiting& waiting_;
};

}  // namespace kolvara::testing
