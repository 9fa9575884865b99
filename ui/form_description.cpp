/*
 * Holds the form's description, built on the first call, and finds control ids by name.
 */
#include "form_description.h"

namespace kolvara::ui {

const FormDescription& Form1Description() {
    static const FormDescription form{"TForm1", "Bienvenido a la Instalación de Kolvara 9.3", 510, 354, kForm1Controls};
    return form;
}

int ControlId(std::string_view name) {
    for (std::size_t i = 0; i < kForm1Controls.size(); ++i)
        if (kForm1Controls[i].name == name) return ControlId(i);
    // Ids start at 100, so 0 never collides: "Image1", at index 2, gets 102.
    return 0;
}

}  // namespace kolvara::ui
