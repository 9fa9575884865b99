#pragma once
// The main window and its controls as data: what the window is built from.

#include <array>
#include <span>
#include <string_view>

namespace kolvara {

enum class ControlKind {
    PageContainer,  // windowed: holds pages, shows one, has no tabs
    Page,           // windowed: white, paints its drawn controls
    RadioButton,    // windowed
    ProgressBar,    // windowed
    Picture,        // drawn
    Label,          // drawn, sized to its text, paints no background
    LinkLabel,      // drawn, sized to its text, blue and underlined, hand cursor
    ActionButton,   // drawn gradient button
};

// What a click on a control does.
enum class ControlAction { None, Install, Update, OpenSocialPage, OpenProductPage, OpenHomePage };

struct ControlDescription {
    std::string_view name;
    ControlKind kind;
    std::string_view parent;  // empty: the window itself
    int left, top;
    int width, height;        // 0 × 0: sized to its text or picture
    std::string_view text;    // UTF-8; for a picture, the name of its resource
    int tabOrder = 0;         // windowed controls that take part in Tab, from 1
    ControlAction action = ControlAction::None;
    std::array<int, 3> textHeights{};  // action buttons: the caption's height when normal, hovered, clicked
};

struct FormDescription {
    std::string_view className;
    std::string_view caption;  // UTF-8
    int clientWidth, clientHeight;
    std::span<const ControlDescription> controls;  // in creation order
};

const FormDescription& Form1Description();

// The child-window id of a control of Form1: 100 plus its place in the description.
int ControlId(std::string_view name);

inline bool IsDrawn(ControlKind kind) {
    return kind == ControlKind::Picture || kind == ControlKind::Label || kind == ControlKind::LinkLabel ||
           kind == ControlKind::ActionButton;
}

}  // namespace kolvara
