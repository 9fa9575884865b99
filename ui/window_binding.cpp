#include "window_binding.h"

#include "engine/install_layout.h"

namespace kolvara::ui {

std::string_view PageAddress(ControlAction action) {
    switch (action) {
        case ControlAction::OpenSocialPage:
            return InstallLayout::SocialPage;
        case ControlAction::OpenProductPage:
            return InstallLayout::ProductPage;
        case ControlAction::OpenHomePage:
            return InstallLayout::HomePage;
        default:
            return {};
    }
}

}  // namespace kolvara::ui
