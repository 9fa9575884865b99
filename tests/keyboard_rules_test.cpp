// Where the keyboard belongs and where it may rest, without a window: a table of what
// happens to the window and what the keyboard does then.

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "system/ascii_rules.h"
#include "ui/key_rules.h"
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
    // As the window's activation tells it: left, then back (from the taskbar's button
    // when minimized, where the system places the focus itself).
    void Leave() {
        EXPECT_EQ(home.Activated(false, false, Focus(), InWindow()), nullptr);
        focus = "(away)";
    }
    void Return(bool minimized = false) {
        KeyboardHome::Control to = home.Activated(true, minimized, nullptr, false);
        if (to) heard.push_back(focus = Form::NameOf(to));
    }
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
             {"Barra", "Todos", "Instalar"}},
        Case{"RestoredFromTheTaskbar: the system places the focus, not the form",
             "Enlace",
             [](Window& w) {
                 w.Leave();
                 w.Return(true);
             },
             "(away)",
             {}}),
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

// What the message loop does with each message before the dialog manager sees it.
TEST(KeyboardRules, EachKeyOfTheWindowTurnsItsCuesOnAndAltCharactersAskItsAccessKeys) {
    using K = KeyMessage;
    struct RouteCase {
        KeyMessage message;
        KeyRoute route;
    };
    const RouteCase cases[] = {
        {{K::KeyDown, true, true}, {false, true, false, false}},
        {{K::SystemKeyDown, true, true}, {false, true, true, false}},
        {{K::SystemCharacter, true, true}, {false, false, false, true}},
        {{K::OtherKey, true, true}, {}},
        // For a control nobody sees: nobody's, whatever key it is.
        {{K::KeyDown, true, false}, {true}},
        {{K::SystemCharacter, true, false}, {true}},
        {{K::OtherKey, true, false}, {true}},
        // Another window's keys (a prompt's) and what is no key at all are left alone.
        {{K::SystemKeyDown, false, true}, {}},
        {{K::SystemCharacter, false, false}, {}},
        {{K::NotAKey, true, false}, {}},
    };
    for (const RouteCase& c : cases)
        EXPECT_EQ(RouteKey(c.message), c.route)
            << c.message.kind << " ours " << c.message.forTheWindow << " shown " << c.message.shown;
}

TEST(KeyboardRules, TheCuesTurnOnOnceAndStayOn) {
    Cues cues;
    cues.Start(false);
    EXPECT_EQ(cues.Show(true, false), (Cues::Change{true, false})) << "the first key";
    EXPECT_EQ(cues.Show(true, false), (Cues::Change{})) << "the next key: already on";
    EXPECT_EQ(cues.Show(true, true), (Cues::Change{false, true})) << "the first Alt";
    EXPECT_TRUE(cues.focus() && cues.accessKeys());
    Cues always;
    always.Start(true);
    EXPECT_EQ(always.Show(true, true), (Cues::Change{})) << "where Windows shows them always";
}

TEST(KeyboardRules, AnAccessKeyChecksAChoiceOrPressesAButtonAndAGreyOnesDoesNothing) {
    struct PressCase {
        AccessKeyTarget target;
        AccessKeyPress press;
    };
    const PressCase cases[] = {
        {{false, false, false}, AccessKeyPress::NotTheWindows},
        {{true, true, true}, AccessKeyPress::CheckChoice},
        {{true, true, false}, AccessKeyPress::PressButton},
        {{true, false, false}, AccessKeyPress::Nothing},  // a grey button, or one on the hidden page
        {{true, false, true}, AccessKeyPress::Nothing},
    };
    for (const PressCase& c : cases)
        EXPECT_EQ(PressOfAccessKey(c.target), c.press) << c.target.found << c.target.usable << c.target.choice;
    EXPECT_EQ(AsciiUpper(L'i'), L'I');
    EXPECT_EQ(AsciiUpper(L'I'), L'I');
    EXPECT_EQ(AsciiUpper(L'\u00F1'), L'\u00F1') << "only the ASCII letters are keys";
}

TEST(KeyboardRules, EnterOnAChoicePressesNothing) {
    EXPECT_TRUE(EnterPressesNothing(kEnterCommand, 0));
    EXPECT_FALSE(EnterPressesNothing(kEnterCommand, 1)) << "another notification";
    EXPECT_FALSE(EnterPressesNothing(102, 0)) << "a choice's own click";
}

TEST(KeyboardRules, EnterClicksAndSpaceGoesDownAndUpOnADrawnControl) {
    const DrawnTarget button{true, true, true}, link{true, true, false}, label{false, true, false},
        grey{true, false, true};
    struct DrawnCase {
        const char* name;
        Key key;
        bool down, repeat;
        DrawnTarget target;
        DrawnKey does;
        bool wantsEnter;
    };
    const DrawnCase cases[] = {
        {"Enter on a button", Key::Enter, true, false, button, DrawnKey::Click, true},
        {"Enter on a link", Key::Enter, true, false, link, DrawnKey::Click, true},
        {"Enter held", Key::Enter, true, true, button, DrawnKey::PassOn, true},
        {"Enter on a label", Key::Enter, true, false, label, DrawnKey::PassOn, false},
        {"Enter on a grey button", Key::Enter, true, false, grey, DrawnKey::PassOn, true},
        {"Space on a button", Key::Space, true, false, button, DrawnKey::SpaceDown, false},
        {"Space on a link", Key::Space, true, false, link, DrawnKey::PassOn, false},
        {"Space held", Key::Space, true, true, button, DrawnKey::PassOn, false},
        {"Space up", Key::Space, false, true, button, DrawnKey::SpaceUp, false},
        {"Enter up", Key::Enter, false, true, button, DrawnKey::PassOn, false},
        {"another key", Key::Other, true, false, button, DrawnKey::PassOn, false},
    };
    for (const DrawnCase& c : cases) {
        EXPECT_EQ(KeyOnDrawnControl(c.key, c.down, c.repeat, c.target), c.does) << c.name;
        EXPECT_EQ(DrawnControlWantsEnter(c.key, c.down, c.target), c.wantsEnter) << c.name;
    }
}

}  // namespace
}  // namespace kolvara
