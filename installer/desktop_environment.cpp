#include "desktop_environment.h"

#include <array>

#include "payloads/payload_registry.h"

namespace kolvara {

void RegisterInstallerPayloads() {
    std::array<std::string_view, InstallLayout::Payloads.size()> names;
    for (size_t i = 0; i < names.size(); ++i) names[i] = InstallLayout::Payloads[i].resourceName;
    payloads::RegisterPayloads(payloads::Payloads(), names);
}

}  // namespace kolvara
