#include "form_description.h"

namespace kolvara::ui {

const FormDescription& Form1Description() {
    static const FormDescription form{"TForm1", "Bienvenido a la Instalación de Kolvara 9.3", 510, 354, kForm1Controls};
    return form;
}

}  // namespace kolvara::ui
