#pragma once
// The shell and registry's part: the Run values there are, an autostart value that
// cannot be written, a shortcut not made.

#include "call_log.h"
#include "engine/shell_and_registry.h"
#include "payloads/payload_errors.h"

namespace kolvara::testing {

class RecordedShell final : public ShellAndRegistry {
public:
    explicit RecordedShell(CallLog& log) : log_(log) {}

    bool autostartFails = false;  // RegisterAutostart raises

    void DeleteUserSettings() override { log_.Record("DeleteUserSettings"); }
    void DeleteUserAutostart() override { log_.Record("DeleteUserAutostart"); }
    bool machineAutostart = false, userAutostart = false;  // the Run values there are
    bool machineAutostartKept = false;                     // this account may not delete the machine's
    std::string shortcutNotMade;                           // the line for each shortcut not made

    std::string CreateDesktopShortcut(const ShortcutEntry& s) override {
        log_.Record("CreateDesktopShortcut(" + std::string(s.linkName) + ")");
        return shortcutNotMade;
    }
    bool HasAutostart(InstallScope s) override {
        log_.Record(std::string("HasAutostart(") + ScopeName(s) + ")");
        return s == InstallScope::AllUsers ? machineAutostart : userAutostart;
    }
    bool MayDeleteMachineAutostart() override {
        log_.Record("MayDeleteMachineAutostart");
        return !machineAutostartKept;
    }
    void DeleteMachineAutostart() override { log_.Record("DeleteMachineAutostart"); }
    void RegisterAutostart(InstallScope s) override {
        log_.Record(std::string("RegisterAutostart(") + ScopeName(s) + ")");
        if (autostartFails) throw RegistryWriteError("Failed to set data for value \"kolvara\"");
    }
    void FlushAutostart(InstallScope s) override { log_.Record(std::string("FlushAutostart(") + ScopeName(s) + ")"); }
    bool OpenWebPage(std::string_view address) override {
        log_.Record("OpenWebPage(" + std::string(address) + ")");
        return true;
    }
    void LaunchProduct() override { log_.Record("LaunchProduct"); }

private:
    CallLog& log_;
};

}  // namespace kolvara::testing
