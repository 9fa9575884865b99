#pragma once
// What each of the form's controls tells accessibility clients beyond what the system
// knows of its window. Private to ui/.

#include "accessibility.h"
#include "form_control.h"

namespace kolvara::ui {

// barRunning: the bar shows while a procedure runs, and so holds the keyboard.
AccessibleFacts AccessibleFactsOf(const FormControl& control, FormControls controls, bool barRunning);

}  // namespace kolvara::ui
