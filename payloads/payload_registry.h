#pragma once
// The process-wide list of the program files the installer carries, by name.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "system/folders.h"

namespace kolvara {

using Bytes = std::span<const std::byte>;

struct PayloadRecord {
    std::string Name;       // as registered, letter case kept
    std::string ValueType;  // upper-cased ASCII letters; nothing reads it
    Bytes Value;            // the payload, byte for byte

    std::vector<std::byte> joined;  // holds Value when it was made from several pieces
};

class PayloadRegistry {
public:
    // No piece: nothing is added. One piece: the record refers to those bytes where
    // they lie, so they must outlive the registry. Several: joined in order into one block.
    void AddPayload(std::string_view name, std::string_view valueType, std::span<const Bytes> pieces);

    // Compares names with only the ASCII letters folded; every other byte and the length must agree.
    const PayloadRecord* FindPayload(std::string_view name) const;

    std::size_t size() const { return records_.size(); }

private:
    std::vector<PayloadRecord> records_;
};

// The installer's own registry, filled once at start-up before any window exists.
PayloadRegistry& Payloads();

// Enters the payloads of those names from the executable's resources of type "EXE",
// in that order; a name without a resource is left out.
void RegisterPayloads(PayloadRegistry& registry, std::span<const std::string_view> names);

struct WriteOptions {
    Links links = Links::Refuse;
    // How a pause between two tries on a file held for a moment is spent (the window
    // keeps being served), with context as its first argument; none: a plain sleep.
    void (*pause)(void* context, std::uint32_t milliseconds) = nullptr;
    void* context = nullptr;
};

// Writes the payload to targetPath in one step: the bytes go to a new file beside the
// target, which replaces the target only once all of them are written, so a failure
// leaves the old file as it was. A file that another process holds for a moment is
// waited for, within a bound. Raises ResourceNotFoundError, FileCreateError or StreamWriteError.
void ExtractPayload(const PayloadRegistry& registry, std::string_view resourceName, std::string_view targetPath,
                    const WriteOptions& options = {});

}  // namespace kolvara
