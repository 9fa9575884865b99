// A drawn button's own state, without a window: what the mouse and the keyboard make of
// it, and the look and the clicks that follow.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ui/drawn_state.h"

namespace kolvara {

using namespace kolvara::ui;
namespace {

// One row of the table: a series of events, then the look and the clicks expected after it.
struct LookCase {
    const char* name;
    std::function<void(DrawnState&, std::vector<bool>&)> events;  // each event's click, in order
    ButtonState look;
    std::vector<bool> clicks;
};

// GoogleTest finds this by the argument's namespace and prints the name in place of the raw bytes.
void PrintTo(const LookCase& c, std::ostream* os) { *os << c.name; }

class DrawnButton : public ::testing::TestWithParam<LookCase> {};

TEST_P(DrawnButton, LooksAndClicksAsEveryWindowsButton) {
    const LookCase& c = GetParam();
    DrawnState state;
    std::vector<bool> clicks;
    c.events(state, clicks);
    EXPECT_EQ(state.Look(true), c.look);
    EXPECT_EQ(state.Look(false), ButtonState::Normal) << "a grey button has one look";
    // There is one entry per event, so a click reported at the wrong event fails even when the
    // number of clicks is right.
    EXPECT_EQ(clicks, c.clicks);
}

// Receives PointerMoved's second result for the table's events. It is shared by all rows and not
// reset between them, so no row may depend on it.
bool entered = false;
auto Over = [](DrawnState& s, std::vector<bool>& c) { c.push_back(s.PointerMoved(true, entered).click); };
auto Outside = [](DrawnState& s, std::vector<bool>& c) { c.push_back(s.PointerMoved(false, entered).click); };
auto Down = [](DrawnState& s, std::vector<bool>& c) { c.push_back(s.ButtonDown().click); };
auto UpOver = [](DrawnState& s, std::vector<bool>& c) { c.push_back(s.ButtonUp(true).click); };
auto UpOutside = [](DrawnState& s, std::vector<bool>& c) { c.push_back(s.ButtonUp(false).click); };
auto Left = [](DrawnState& s, std::vector<bool>& c) { c.push_back(s.PointerLeft().click); };
auto SpaceDown = [](DrawnState& s, std::vector<bool>& c) { c.push_back(s.SpaceDown().click); };
auto SpaceUp = [](DrawnState& s, std::vector<bool>& c) { c.push_back(s.SpaceUp().click); };
auto Focus = [](DrawnState& s, std::vector<bool>& c) { c.push_back(s.FocusChanged().click); };

using Event = std::function<void(DrawnState&, std::vector<bool>&)>;
// Chains events into one function. The list is captured by copy because the parameter is gone when
// the test runs; an empty list leaves the state untouched.
std::function<void(DrawnState&, std::vector<bool>&)> Then(std::vector<Event> events) {
    return [events](DrawnState& s, std::vector<bool>& c) {
        for (const Event& e : events) e(s, c);
    };
}

// Over, Down, UpOver, for example, records false, false, true: the release over the button is the
// click, and the pointer still there leaves the Hover look. With Outside before the release, the
// same press gives no click.
INSTANTIATE_TEST_SUITE_P(
    Window, DrawnButton,
    ::testing::Values(
        LookCase{"Untouched", Then({}), ButtonState::Normal, {}},
        LookCase{"Hovered", Then({Over}), ButtonState::Hover, {false}},
        LookCase{"HoveredThenLeft", Then({Over, Left}), ButtonState::Normal, {false, false}},
        LookCase{"Pressed", Then({Over, Down}), ButtonState::Clicked, {false, false}},
        LookCase{"ClickedWhereItWasPressed", Then({Over, Down, UpOver}), ButtonState::Hover, {false, false, true}},
        LookCase{
            "HeldButLeft: the normal look", Then({Over, Down, Outside}), ButtonState::Normal, {false, false, false}},
        LookCase{
            "HeldLeftAndBack", Then({Over, Down, Outside, Over}), ButtonState::Clicked, {false, false, false, false}},
        LookCase{"ReleasedOutside: no click",
                 Then({Over, Down, Outside, UpOutside}),
                 ButtonState::Normal,
                 {false, false, false, false}},
        LookCase{"SpaceHeld", Then({SpaceDown}), ButtonState::Clicked, {false}},
        LookCase{"SpacePressed", Then({SpaceDown, SpaceUp}), ButtonState::Normal, {false, true}},
        LookCase{"SpaceUpAloneDoesNothing", Then({SpaceUp}), ButtonState::Normal, {false}},
        LookCase{"FocusLostWhileSpaceIsHeld: no click",
                 Then({SpaceDown, Focus, SpaceUp}),
                 ButtonState::Normal,
                 {false, false, false}}),
    [](const ::testing::TestParamInfo<LookCase>& info) {
        std::string name = info.param.name;
        // Test names may not hold spaces or colons, so the remark is cut: "ReleasedOutside: no
        // click" becomes "ReleasedOutside". Without a colon find returns npos and the whole name
        // stays. What precedes the colon must be unique.
        return name.substr(0, name.find(':'));
    });

// A plain TEST may share the name DrawnButton because the table's tests run under
// "Window/DrawnButton".
TEST(DrawnButton, GreyAgainItForgetsWhatWasHeldAndHovered) {
    DrawnState state;
    // Hides the shared flag, so that the check below starts from a known false.
    bool entered = false;
    state.PointerMoved(true, entered);
    EXPECT_TRUE(entered) << "the pointer's leaving is tracked from its coming in";
    state.ButtonDown();
    // Reset comes while the button is held under the pointer, a state that looks Clicked in the
    // row "Pressed".
    state.Reset();
    EXPECT_EQ(state.Look(true), ButtonState::Normal);
    // Checked apart from the look, since a button held with the pointer outside also looks Normal.
    EXPECT_FALSE(state.pressed());
}

}  // namespace
}  // namespace kolvara
