#include <windows.h>

#include <string>

#include "engine/install_error.h"
#include "engine/install_layout.h"
#include "payload_registry.h"
#include "system/text.h"
#include "system/win_handles.h"

namespace kolvara {
namespace {

// The new file beside the target; deleted unless it has replaced the target.
class TemporaryFile {
public:
    explicit TemporaryFile(std::wstring path) : path_(std::move(path)) {}
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    ~TemporaryFile() {
        if (!path_.empty()) ::DeleteFileW(path_.c_str());
    }
    const std::wstring& path() const { return path_; }
    void Kept() { path_.clear(); }

private:
    std::wstring path_;
};

[[noreturn]] void RaiseCreateError(std::string_view target, DWORD code) {
    throw FileCreateError("Unable to create file \"" + std::string(target) + "\": " + SystemErrorText(code));
}

std::wstring FolderOf(const std::wstring& path) {
    std::size_t cut = path.find_last_of(L"\\/");
    return cut == std::wstring::npos ? std::wstring(L".") : path.substr(0, cut);
}

// One request for everything not yet written, repeated only after a short write.
bool WriteAll(HANDLE file, Bytes bytes) {
    while (!bytes.empty()) {
        DWORD written = 0;
        if (!::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) || written == 0)
            return false;
        bytes = bytes.subspan(written);
    }
    return true;
}

}  // namespace

void RegisterPayloads() {
    for (const PayloadEntry& entry : InstallLayout::Payloads) {
        std::string name(entry.resourceName);
        // The bytes stay where the loader mapped them; the record only refers to them.
        HRSRC found = ::FindResourceA(nullptr, name.c_str(), "EXE");
        HGLOBAL loaded = found ? ::LoadResource(nullptr, found) : nullptr;
        const void* data = loaded ? ::LockResource(loaded) : nullptr;
        if (!data) continue;
        Bytes piece(static_cast<const std::byte*>(data), ::SizeofResource(nullptr, found));
        Payloads().AddPayload(name, "EXE", std::span<const Bytes>(&piece, 1));
    }
}

void ExtractPayload(const PayloadRegistry& registry, std::string_view resourceName, std::string_view targetPath) {
    const PayloadRecord* payload = registry.FindPayload(resourceName);
    if (!payload) throw ResourceNotFoundError("Resource \"" + std::string(resourceName) + "\" not found");

    std::wstring target = AnsiToWide(targetPath);
    wchar_t temporaryName[MAX_PATH + 1] = {};
    if (!::GetTempFileNameW(FolderOf(target).c_str(), L"kvn", 0, temporaryName))
        RaiseCreateError(targetPath, ::GetLastError());
    TemporaryFile temporary(temporaryName);
    {
        UniqueFile file(::CreateFileW(temporary.path().c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                      CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file) RaiseCreateError(targetPath, ::GetLastError());
        if (!WriteAll(file.get(), payload->Value)) throw StreamWriteError("Stream write error");
    }
    // One step: the target holds either its old bytes or all the new ones.
    if (!::MoveFileExW(temporary.path().c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        RaiseCreateError(targetPath, ::GetLastError());
    temporary.Kept();
}

}  // namespace kolvara
