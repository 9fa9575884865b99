// KolvaraSetup: installs or updates Kolvara under C:\Zentrovia.

#include <windows.h>
#include <shellapi.h>

#include <string>
#include <vector>

#include "desktop_environment.h"
#include "engine/startup.h"
#include "engine/window_handlers.h"
#include "payloads/payload_registry.h"
#include "system/elevation.h"
#include "system/session.h"
#include "system/system_library.h"
#include "system/text.h"
#include "system/win_handles.h"
#include "ui/application.h"
#include "ui/form_description.h"
#include "ui/main_window.h"
#include "ui/prompts.h"

namespace {

using namespace kolvara;
using namespace kolvara::system;
using namespace kolvara::ui;

// The arguments after the program name, as the system splits the command line.
std::vector<std::string> CommandLineArguments() {
    int count = 0;
    auto splitCommandLine = SystemFunction<decltype(&::CommandLineToArgvW)>(L"shell32.dll", "CommandLineToArgvW");
    UniqueLocal<LPWSTR*> split(splitCommandLine ? splitCommandLine(::GetCommandLineW(), &count) : nullptr);
    std::vector<std::string> args;
    for (int i = 1; split && i < count; ++i) args.push_back(WideToUtf8(split.get()[i]));
    return args;
}

// The window's clicks, as the engine's handlers over the installer's environment.
class ButtonActions final : public MainWindow::Actions {
public:
    explicit ButtonActions(DesktopEnvironment& env) : env_(env) {}
    void Install() override { InstallButtonClick(env_); }
    void Update() override { UpdateButtonClick(env_); }
    void OpenPage(std::string_view address) override { env_.shell.OpenWebPage(address); }

private:
    DesktopEnvironment& env_;
};

int RunInstaller() {
    // The payloads are entered before COM, the application object and any window.
    RegisterInstallerPayloads();
    // The very file that runs is the one a copy for all users is started from: until
    // this process ends, nobody renames or replaces it under the window.
    UniqueFile ownFile = HoldFileUnchanged(OwnProgramPath());
    ElevationAnswer elevation = QueryElevation();
    if (elevation.elevated) GuardAgainstUserLinks();
    ComApartment com(::CoInitialize(nullptr));
    Application app;
    MainWindow form(app, Form1Description());
    std::vector<std::string> args = CommandLineArguments();
    Session session = ThisSession();
    session.copyOfFirstProcess = IsCopyOfLiveFirstProcess(args);
    DesktopEnvironment env(form, elevation, session);

    ButtonActions actions(env);
    form.actions = &actions;

    StartupOutcome outcome = CreateMainForm(env, args);
    switch (outcome.end) {
        case StartupEnd::ExitProcess:
            return outcome.exitCode;
        case StartupEnd::EndApplication:
            env.waiting.ProcessPendingMessages();  // what is already waiting, once
            return 0;
        case StartupEnd::ShowWindow:
            form.ShowAsMainWindow();
            app.Run(form.handle(), form.Keyboard());
            return 0;
    }
    return 0;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    LimitDllSearchToSystemFolder();  // before anything can load a DLL by name
    try {
        return RunInstaller();
    } catch (const std::exception& error) {
        // Only setting up the window itself can fail here (a service desktop's heap
        // exhausted, say); handlers catch their own errors.
        SessionReporting reporting(nullptr, SomebodyCanSeeThisSession());
        return FailUnattended(reporting, error.what());
    }
}
