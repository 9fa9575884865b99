// Where the keyboard belongs and where it may rest, without a window: a table of what
// happens to the window and what the keyboard does then.

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "ui/keyboard_home.h"

namespace kolvara {

using namespace kolvara::ui;
namespace {

// The form's controls by name: the two choices, a button, a link and the bar.
class Form : public KeyboardHome::Controls {
public:
    std::set<std::string> unusable;  // grey or hidden now
    bool allUsers = true;            // the choice that is checked
    bool procedure = false;          // a procedure runs

    static KeyboardHome::Control Named(const std::string& name) {
        static const std::vector<std::string> names = {"Todos", "Actual", "Instalar", "Enlace", "Barra"};
        for (const std::string& known : names)
            if (known == name) return &known;
        return nullptr;
    }
    static std::string NameOf(KeyboardHome::Control control) {
        return control ? *static_cast<const std::string*>(control) : "(none)";
    }
    bool Usable(KeyboardHome::Control control) const override { return !unusable.contains(NameOf(control)); }
    KeyboardHome::Control Scope() const override { return Named(allUsers ? "Todos" : "Actual"); }
    KeyboardHome::Control Bar() const override { return Named("Barra"); }
    bool ProcedureRuns() const override { return procedure; }
};

// Where the keyboard is, and the window the form shows, as events move it.
struct Window {
    Form form;
    KeyboardHome home{form};
    std::string focus = "Todos";     // "(none)": on no control; "(away)": another window is in front
    std::vector<std::string> heard;  // where the focus went, as a screen reader hears it

    void Go(KeyboardHome::Move move) {
        if (move.kind == KeyboardHome::Move::Nowhere) focus = "(none)";
        if (move.kind == KeyboardHome::Move::To) heard.push_back(focus = Form::NameOf(move.to));
    }
    bool InWindow() const { return focus != "(none)" && focus != "(away)"; }
    KeyboardHome::Control Focus() const { return InWindow() ? Form::Named(focus) : nullptr; }

    // What the form does at each turn.
    void ProcedureStarts() {
        form.procedure = true;
        Go(home.ButtonsDisabled(Focus(), InWindow(), focus == "Instalar"));
        form.unusable.insert("Instalar");
        Go(home.BarShown(InWindow()));
    }
    void ProcedureFails() {  // its error prompt: the buttons stay grey, the bar shows
        Leave();
        form.procedure = false;
        Return();
    }
    void WindowComesBack() {  // the copy for all users did not install, the lock was kept
        form.unusable.erase("Instalar");
        Go(home.ButtonsEnabled(Focus()));
        Go(home.BarHidden(Focus()));
        form.procedure = false;
    }
    void ProcedureEnds() {  // its last steps before the window closes
        Go(home.BarHidden(Focus()));
        form.procedure = false;
    }
    void Leave() {
        home.WindowLeft(Focus(), InWindow());
        focus = "(away)";
    }
    void Return() { heard.push_back(focus = Form::NameOf(home.WindowReturns())); }
};

struct Case {
    const char* name;
    std::string start;  // where the keyboard is before anything happens
    std::function<void(Window&)> events;
    std::string focus;               // where it ends
    std::vector<std::string> heard;  // every place it went on the way
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class KeyboardHomeCases : public ::testing::TestWithParam<Case> {};

TEST_P(KeyboardHomeCases, TheKeyboardGoesWhereItBelongsAndNowhereElse) {
    const Case& c = GetParam();
    Window window;
    window.focus = c.start;
    c.events(window);
    EXPECT_EQ(window.focus, c.focus);
    EXPECT_EQ(window.heard, c.heard);
}

INSTANTIATE_TEST_SUITE_P(
    Window, KeyboardHomeCases,
    ::testing::Values(
        Case{"ShownOnTheScope",
             "(none)",
             [](Window& w) {
                 w.Go({KeyboardHome::Move::To, w.home.Shown()});
             },
             "Todos",
             {"Todos"}},
        Case{"AProcedureStartsFromTheButton: straight to the bar",
             "Instalar",
             [](Window& w) { w.ProcedureStarts(); },
             "Barra",
             {"Barra"}},
        Case{"AProcedureStartsFromAChoice", "Actual", [](Window& w) { w.ProcedureStarts(); }, "Barra", {"Barra"}},
        Case{"AProcedureStartsWhileAnotherWindowIsInFront: nothing moves",
             "(away)",
             [](Window& w) { w.ProcedureStarts(); },
             "(away)",
             {}},
        Case{"ItEnds: the bar goes, to the scope",
             "Instalar",
             [](Window& w) {
                 w.ProcedureStarts();
                 w.ProcedureEnds();
             },
             "Todos",
             {"Barra", "Todos"}},
        Case{"ItFails: after the prompt the scope, as the bar no longer takes it",
             "Instalar",
             [](Window& w) {
                 w.ProcedureStarts();
                 w.ProcedureFails();
             },
             "Todos",
             {"Barra", "Todos"}},
        Case{"TheWindowComesBack: straight back to the button",
             "Instalar",
             [](Window& w) {
                 w.ProcedureStarts();
                 w.WindowComesBack();
             },
             "Instalar",
             {"Barra", "Instalar"}},
        Case{"ItComesBackWhileAnotherWindowIsInFront: back on its return",
             "Instalar",
             [](Window& w) {
                 w.ProcedureStarts();
                 w.Leave();
                 w.WindowComesBack();
                 w.Return();
             },
             "Instalar",
             {"Barra", "Instalar"}},
        Case{"ThePromptCloses: back where it was",
             "Enlace",
             [](Window& w) {
                 w.Leave();
                 w.Return();
             },
             "Enlace",
             {"Enlace"}},
        Case{"LeftDuringAProcedure: back to the bar",
             "Instalar",
             [](Window& w) {
                 w.ProcedureStarts();
                 w.Leave();
                 w.Return();
             },
             "Barra",
             {"Barra", "Barra"}},
        Case{"TheRememberedControlWentGrey: the scope instead",
             "Instalar",
             [](Window& w) {
                 w.Leave();
                 w.form.unusable.insert("Instalar");
                 w.Return();
             },
             "Todos",
             {"Todos"}},
        Case{"TheRememberedControlWentHiddenAndTheOtherChoiceIsChecked: that choice",
             "Enlace",
             [](Window& w) {
                 w.Leave();
                 w.form.unusable.insert("Enlace");
                 w.form.allUsers = false;
                 w.Return();
             },
             "Actual",
             {"Actual"}},
        Case{"LeftFromAStandInWhileItsButtonIsGrey: the button is still remembered",
             "Instalar",
             [](Window& w) {
                 w.ProcedureStarts();
                 w.ProcedureEnds();  // on the scope, the button still grey
                 w.Leave();
                 w.form.unusable.erase("Instalar");
                 w.Return();
             },
             "Instalar",
             {"Barra", "Todos", "Instalar"}}),
    [](const ::testing::TestParamInfo<Case>& info) {
        std::string name = info.param.name;
        return name.substr(0, name.find(':'));
    });

TEST(KeyboardHome, TheBarTakesTheKeyboardOnlyWhileAProcedureRuns) {
    Form form;
    KeyboardHome home(form);
    EXPECT_FALSE(home.TakesTheKeyboard(form.Bar()));
    form.procedure = true;
    EXPECT_TRUE(home.TakesTheKeyboard(form.Bar()));
    form.unusable.insert("Barra");
    EXPECT_FALSE(home.TakesTheKeyboard(form.Bar())) << "a hidden bar";
    EXPECT_FALSE(home.TakesTheKeyboard(nullptr));
}

}  // namespace
}  // namespace kolvara
