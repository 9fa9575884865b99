// What the action buttons do, against a recording environment.

#include <gtest/gtest.h>

#include "engine/window_handlers.h"
#include "expected_calls.h"
#include "recording_environment.h"

namespace kolvara {
namespace {

using testing::RecordingEnvironment;
using namespace testing::expected;

TEST(InstallButton, ForAllUsersStartsTheElevatedCopyAndEndsThisProcess) {
    RecordingEnvironment env;
    env.scope = InstallScope::AllUsers;
    EXPECT_EQ(InstallButtonClick(env), AfterClick::EndProcess);
    EXPECT_EQ(env.calls,
              Calls{"RunElevated(Form1, C:\\Descargas\\Kolvara Setup.exe, -all --copia-elevada)"});
}

TEST(InstallButton, ForTheCurrentUserInstallsInThisProcess) {
    RecordingEnvironment env;
    env.scope = InstallScope::CurrentUser;
    EXPECT_EQ(InstallButtonClick(env), AfterClick::Continue);
    EXPECT_EQ(env.calls, Install("RegisterAutostart(CurrentUser)"));
}

TEST(UpdateButton, UpdatesInThisProcessWhateverTheScope) {
    RecordingEnvironment env;
    env.scope = InstallScope::AllUsers;
    UpdateButtonClick(env);
    EXPECT_EQ(env.calls, kUpdate);
}

}  // namespace
}  // namespace kolvara
