#include "form_description.h"

#include <array>

#include "engine/install_layout.h"

namespace kolvara {
namespace {

using K = ControlKind;
using A = ControlAction;

constexpr std::array<ControlDescription, 16> kControls{{
    {"Notebook1", K::PageContainer, "", 0, 0, 510, 354, ""},
    {"Page1", K::Page, "Notebook1", 0, 0, 510, 354, ""},
    {"Image1", K::Picture, "Page1", -43, -32, 581, 264, "BANNER"},
    {"Label6", K::Label, "Page1", 8, 248, 0, 0, ""},
    {"RadioButton_all", K::RadioButton, "Page1", 8, 272, 0, 0, "Todos los usuarios", 2},
    {"RadioButton_actual", K::RadioButton, "Page1", 8, 296, 0, 0, "Usuario actual", 1},
    {"Notebook2", K::PageContainer, "Page1", 144, 232, 224, 118, "", 3},
    {"Page_instalar", K::Page, "Notebook2", 0, 0, 224, 118, ""},
    {"BCButton1", K::ActionButton, "Page_instalar", 10, 24, 201, 48, "Instalar", 0, A::Install, {25, 23, 20}},
    {"Page_actualizar", K::Page, "Notebook2", 0, 0, 224, 118, ""},
    {"BCButton2", K::ActionButton, "Page_actualizar", 8, 8, 209, 48, "Actualizar", 0, A::Update, {25, 23, 20}},
    {"BCButton3", K::ActionButton, "Page_actualizar", 8, 62, 209, 48, "Instalación nueva", 0, A::Install, {21, 19, 17}},
    {"Image2", K::Picture, "Page1", 16, 16, 32, 32, "LINKICON", 0, A::OpenSocialPage},
    {"Label7", K::LinkLabel, "Page1", 56, 31, 0, 0, InstallLayout::ProductPageText, 0, A::OpenProductPage},
    {"ProgressBar1", K::ProgressBar, "Page1", 187, 208, 136, 16, "", 4},
    {"Label8", K::LinkLabel, "Page1", 56, 14, 0, 0, InstallLayout::HomePageText, 0, A::OpenHomePage},
}};

}  // namespace

const FormDescription& Form1Description() {
    static const FormDescription form{"TForm1", "Bienvenido a la Instalación de Kolvara 9.3", 510, 354, kControls};
    return form;
}

int ControlId(std::string_view name) {
    for (std::size_t i = 0; i < kControls.size(); ++i)
        if (kControls[i].name == name) return 100 + static_cast<int>(i);
    return 0;
}

}  // namespace kolvara
