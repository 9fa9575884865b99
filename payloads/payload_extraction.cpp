#include <windows.h>

#include <string>

#include "engine/install_error.h"
#include "engine/install_layout.h"
#include "payload_registry.h"
#include "system/folders.h"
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

// A new file beside the target, open for reading and writing and shared with nobody.
// The name is the target's with the process id and a count behind it, so that two
// installers at work on the same folder never share one.
UniqueFile CreateTemporaryFile(const std::wstring& target, std::wstring& path) {
    static unsigned count = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        wchar_t suffix[40];
        ::wsprintfW(suffix, L".%lx-%x.nuevo", ::GetCurrentProcessId(), count++);
        path = target + suffix;
        UniqueFile file(::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
        if (file || ::GetLastError() != ERROR_FILE_EXISTS) return file;
    }
    return {};
}

// The replace below fails with "access denied" on a file that a running program or
// another process holds. The system's word for the real cause comes from opening the
// target for writing, shared with nobody, as a direct write would; it is left as it is.
void ProbeTarget(const std::wstring& target, std::string_view targetPath) {
    UniqueFile probe(::CreateFileW(target.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL, nullptr));
    if (probe) return;
    DWORD code = ::GetLastError();
    if (code != ERROR_FILE_NOT_FOUND) RaiseCreateError(targetPath, code);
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

    std::wstring target = Utf8ToWide(targetPath);
    // The folders on the way are held until the file is in place: a program file is
    // never written through a link to another place, nor into a folder swapped for one.
    HeldFolders way = HoldFolderChain(target.substr(0, target.find_last_of(L'\\')));
    if (way.state == HeldFolders::State::Link) RaiseCreateError(targetPath, ERROR_CANT_ACCESS_FILE);
    // A missing folder is left to the creation below, which names it as the system does.
    ProbeTarget(target, targetPath);
    std::wstring temporaryPath;
    UniqueFile file = CreateTemporaryFile(target, temporaryPath);
    if (!file) RaiseCreateError(targetPath, ::GetLastError());
    TemporaryFile temporary(temporaryPath);
    bool written = WriteAll(file.get(), payload->Value);
    file.reset();  // closed before it is deleted or moved
    if (!written) throw StreamWriteError("Stream write error");
    // One step: the target holds either its old bytes or all the new ones.
    if (!::MoveFileExW(temporary.path().c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        RaiseCreateError(targetPath, ::GetLastError());
    temporary.Kept();
}

}  // namespace kolvara
