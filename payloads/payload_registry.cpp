#include "payload_registry.h"

#include <cstring>

#include "system/ascii_rules.h"

namespace kolvara::payloads {

using namespace system;

void PayloadRegistry::AddPayload(std::string_view name, std::string_view valueType, std::span<const Bytes> pieces) {
    if (pieces.empty()) return;
    PayloadRecord record;
    record.Name = name;
    for (char c : valueType) record.ValueType += AsciiUpper(c);
    if (pieces.size() == 1) {
        record.Value = pieces.front();
    } else {
        // Pieces of 3, 0 and 5 bytes give a total of 8, copied to offsets 0 and 3.
        std::size_t total = 0;
        for (Bytes piece : pieces) total += piece.size();
        record.joined.resize(total);
        std::size_t at = 0;
        for (Bytes piece : pieces) {
            // An empty span's data() may be null, which memcpy must not get even for zero bytes.
            if (piece.empty()) continue;
            std::memcpy(record.joined.data() + at, piece.data(), piece.size());
            at += piece.size();
        }
        record.Value = record.joined;
    }
    records_.push_back(std::move(record));
    // A vector's block does not move when the vector itself moves, so Value stays valid.
}

const PayloadRecord* PayloadRegistry::FindPayload(std::string_view name) const {
    for (const PayloadRecord& record : records_)
        if (EqualsFoldingAscii<char>(record.Name, name)) return &record;
    // A found record's pointer leads into records_, so it holds only until an AddPayload makes the
    // vector reallocate.
    return nullptr;
}

PayloadRegistry& Payloads() {
    static PayloadRegistry registry;
    return registry;
}

}  // namespace kolvara::payloads
