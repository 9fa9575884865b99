#pragma once
// The main window and its controls as data: what the window is built from.

#include <array>
#include <cstddef>
#include <span>
#include <string_view>

#include "engine/install_layout.h"

namespace kolvara::ui {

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
    int width, height;      // 0 × 0: sized to its text or picture
    std::string_view text;  // UTF-8; for a picture, the name of its resource
    int tabOrder = 0;       // the controls that take part in Tab, from 1 within their parent
    ControlAction action = ControlAction::None;
    std::array<int, 3> textHeights{};  // action buttons: the caption's height when normal, hovered, clicked
    bool startsGroup = false;          // windowed: the first of a radio group, or a control of its own in Tab
    // What a screen reader calls a control that shows no text of its own: a picture
    // that is no link, the progress bar. Empty for a container, which has no name.
    std::string_view accessibleName = "";
    // The letter that Alt presses it with, underlined in its text while Windows shows
    // keyboard cues; 0: none.
    char accessKey = 0;
};

struct FormDescription {
    std::string_view className;
    std::string_view caption;  // UTF-8
    int clientWidth, clientHeight;
    std::span<const ControlDescription> controls;  // in creation order
};

// Form1's controls, in creation order.
inline constexpr std::array<ControlDescription, 16> kForm1Controls{{
    {"Notebook1", ControlKind::PageContainer, "", 0, 0, 510, 354, ""},
    {"Page1", ControlKind::Page, "Notebook1", 0, 0, 510, 354, ""},
    {"Image1",
     ControlKind::Picture,
     "Page1",
     -43,
     -32,
     581,
     264,
     "BANNER",
     0,
     ControlAction::None,
     {},
     false,
     "Kolvara 9.3"},
    {"Label6", ControlKind::Label, "Page1", 8, 248, 0, 0, ""},
    {"RadioButton_all",
     ControlKind::RadioButton,
     "Page1",
     8,
     272,
     0,
     0,
     "Todos los usuarios",
     2,
     ControlAction::None,
     {},
     false,
     "",
     'T'},
    {"RadioButton_actual",
     ControlKind::RadioButton,
     "Page1",
     8,
     296,
     0,
     0,
     "Usuario actual",
     1,
     ControlAction::None,
     {},
     true,
     "",
     'U'},
    {"Notebook2", ControlKind::PageContainer, "Page1", 144, 232, 224, 118, "", 3, ControlAction::None, {}, true},
    {"Page_instalar", ControlKind::Page, "Notebook2", 0, 0, 224, 118, ""},
    {"BCButton1",
     ControlKind::ActionButton,
     "Page_instalar",
     10,
     24,
     201,
     48,
     "Instalar",
     1,
     ControlAction::Install,
     {25, 23, 20},
     false,
     "",
     'I'},
    {"Page_actualizar", ControlKind::Page, "Notebook2", 0, 0, 224, 118, ""},
    {"BCButton2",
     ControlKind::ActionButton,
     "Page_actualizar",
     8,
     8,
     209,
     48,
     "Actualizar",
     1,
     ControlAction::Update,
     {25, 23, 20},
     false,
     "",
     'A'},
    {"BCButton3",
     ControlKind::ActionButton,
     "Page_actualizar",
     8,
     62,
     209,
     48,
     "Instalación nueva",
     2,
     ControlAction::Install,
     {21, 19, 17},
     false,
     "",
     'N'},
    {"Image2",
     ControlKind::Picture,
     "Page1",
     16,
     16,
     32,
     32,
     "LINKICON",
     7,
     ControlAction::OpenSocialPage,
     {},
     false,
     InstallLayout::SocialPageText},
    {"Label7", ControlKind::LinkLabel, "Page1", 56, 31, 0, 0, InstallLayout::ProductPageText, 6,
     ControlAction::OpenProductPage},
    {"ProgressBar1",
     ControlKind::ProgressBar,
     "Page1",
     187,
     208,
     136,
     16,
     "",
     4,
     ControlAction::None,
     {},
     true,
     "Progreso de la instalación"},
    {"Label8", ControlKind::LinkLabel, "Page1", 56, 14, 0, 0, InstallLayout::HomePageText, 5,
     ControlAction::OpenHomePage},
}};

const FormDescription& Form1Description();

// A control of Form1 named in the installer's code: a name that is not in the
// description does not compile.
consteval std::size_t Form1ControlIndex(std::string_view name) {
    for (std::size_t i = 0; i < kForm1Controls.size(); ++i)
        if (kForm1Controls[i].name == name) return i;
    throw "no control of that name in Form1's description";
}
struct ControlName {
    std::size_t index;
    consteval ControlName(const char* name) : index(Form1ControlIndex(name)) {}
};

// Form1's controls as the installer's code knows them, by what they are. The
// description keeps the designer's names, by which programs outside find them.
namespace form1 {
inline constexpr ControlName kStartPage = "Page1";
inline constexpr ControlName kBanner = "Image1";
inline constexpr ControlName kScopeQuestion = "Label6";
inline constexpr ControlName kAllUsersChoice = "RadioButton_all";
inline constexpr ControlName kCurrentUserChoice = "RadioButton_actual";
inline constexpr ControlName kButtonPages = "Notebook2";
inline constexpr ControlName kInstallPage = "Page_instalar";
inline constexpr ControlName kUpdatePage = "Page_actualizar";
inline constexpr ControlName kProgressBar = "ProgressBar1";
inline constexpr ControlName kHomePageLink = "Label8";
inline constexpr ControlName kProductPageLink = "Label7";
inline constexpr ControlName kSocialPageLink = "Image2";
}  // namespace form1

// The start page's controls in the order a screen reader reads them: the order Tab
// reaches them (tabOrder, which the windows' order keeps), with what takes no keyboard
// where it is read with its neighbours: the banner first, the question before its
// choices. So the next thing read is the next thing Tab reaches: the choices, the
// buttons, the bar while it runs, then the links of the banner and its picture.
inline constexpr std::array<ControlName, 9> kStartPageReadingOrder{
    form1::kBanner,      form1::kScopeQuestion, form1::kAllUsersChoice,  form1::kCurrentUserChoice, form1::kButtonPages,
    form1::kProgressBar, form1::kHomePageLink,  form1::kProductPageLink, form1::kSocialPageLink};

// The child-window id of a control: 100 plus its place in the description.
constexpr int ControlId(std::size_t index) { return 100 + static_cast<int>(index); }
// By name at run time, for programs that find the window's controls from outside; 0
// for a name that is not there.
constexpr int ControlId(std::string_view name) {
    for (std::size_t i = 0; i < kForm1Controls.size(); ++i)
        if (kForm1Controls[i].name == name) return ControlId(i);
    return 0;
}

inline bool IsDrawn(ControlKind kind) {
    return kind == ControlKind::Picture || kind == ControlKind::Label || kind == ControlKind::LinkLabel ||
           kind == ControlKind::ActionButton;
}

}  // namespace kolvara::ui
