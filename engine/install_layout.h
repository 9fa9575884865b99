#pragma once
// Every fixed fact of an installation. Nothing here is read from a file, the
// registry or the environment, and nothing depends on the scope of the install.

#include <array>
#include <cstdint>
#include <string_view>

namespace kolvara {

enum class InstallScope { AllUsers, CurrentUser };

struct PayloadEntry {
    std::string_view resourceName;
    std::string_view targetFile;
};

struct ShortcutEntry {
    std::string_view target;
    std::string_view linkName;  // begins with a backslash; appended to the desktop path as it stands
};

inline constexpr auto kProgramFiles = std::to_array<PayloadEntry>({
#define PROGRAM_FILE(name, target, standInTitle) {#name, target},
#include "program_files.def"
#undef PROGRAM_FILE
});

// The target of the program file of that resource name; a name without a row does not compile.
consteval std::string_view ProgramFileTarget(std::string_view resourceName) {
    for (const PayloadEntry& row : kProgramFiles)
        if (row.resourceName == resourceName) return row.targetFile;
    throw "no program file of that name in program_files.def";
}

struct InstallLayout {
    static constexpr std::string_view MakerFolder = "C:\\Zentrovia";
    static constexpr std::string_view ProductFolder = "C:\\Zentrovia\\Kolvara";
    static constexpr std::string_view ToolsFolder = "C:\\Zentrovia\\Kolvara\\Tools";

    // In the order the fresh install creates them, one level at a time.
    static constexpr std::array<std::string_view, 3> Folders{MakerFolder, ProductFolder, ToolsFolder};

    // In the order both procedures write them: the rows of program_files.def.
    static constexpr auto Payloads = kProgramFiles;

    // The product program, which the shortcut, the autostart value and the end of every
    // procedure start, and the tool that has the second shortcut.
    static constexpr std::string_view ProductProgram = ProgramFileTarget("kolvara");
    static constexpr std::string_view ToolProgram = ProgramFileTarget("hushbox");

    // Image names stopped before any file is written, in this order: the program files'
    // own names.
    static constexpr auto StopList = [] {
        std::array<std::string_view, Payloads.size()> names{};
        for (size_t i = 0; i < names.size(); ++i)
            names[i] = Payloads[i].targetFile.substr(Payloads[i].targetFile.rfind('\\') + 1);
        return names;
    }();

    static constexpr std::array<ShortcutEntry, 2> Shortcuts{{
        {ProductProgram, "\\Kolvara.lnk"},
        {ToolProgram, "\\Hushbox.lnk"},
    }};

    // Key paths start with a backslash: absolute below the root key.
    static constexpr std::string_view RunKey = "\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
    static constexpr std::string_view AutostartValueName = "kolvara";
    static constexpr std::string_view AutostartData = "\"C:\\Zentrovia\\Kolvara\\kolvara.exe\"";
    static constexpr std::string_view SettingsKey = "\\SOFTWARE\\Zentrovia";
    static constexpr std::string_view SettingsSubkey = "Kolvara Plus";

    static constexpr std::string_view HomePage = "https://www.zentrovia.com/";
    static constexpr std::string_view ProductPage = "https://www.zentrovia.com/kolvara/";
    static constexpr std::string_view SocialPage = "https://www.zentrovia.com/comunidad/";
    // What the link labels show for the two addresses.
    static constexpr std::string_view ProductPageText = "www.zentrovia.com/kolvara";
    static constexpr std::string_view HomePageText = "www.zentrovia.com";
    // What a screen reader calls the picture that links to the social page.
    static constexpr std::string_view SocialPageText = "www.zentrovia.com/comunidad";

    static constexpr std::int32_t WaitAfterStop = 2000;
    static constexpr std::int32_t WaitAfterFolderRemoval = 2000;
    static constexpr std::int32_t WaitAfterSettingsRemoval = 1000;

    // One installer at a time on the machine: every run takes this lock, which every
    // session and account sees, before it stops any program, and lets it go only once it
    // has started its page and product (or failed), so that the next run's stop phase
    // finds that product. A run with several switches holds it from its first procedure
    // to its last. Besides the run's own work (the stop phase's 2 s a name, the 3 s of
    // waits, at most 5 s for each file another program holds), what is waited for while
    // it is held, with no bound but a person: the consent prompt for the copy for all
    // users (from the window, or "-all" where a person sees it) and the copy's own run,
    // whose error prompt waits for its user. An unattended run's own error prompt comes
    // after the lock is let go. A run that finds it held past the bound by what may be
    // another installer fails with 1618, having changed nothing.
    static constexpr std::string_view InstallLockName = "Global\\Zentrovia.Kolvara.Instalador";
    // Held by whoever changes the machine, after the installer lock: the run itself, or
    // the copy for all users whose first process holds the installer lock. Earlier
    // versions know only the installer lock.
    static constexpr std::string_view ChangeLockName = "Global\\Zentrovia.Kolvara.Instalador.Cambios";
    static constexpr std::int32_t InstallLockWait = 120000;
    static constexpr std::string_view AnotherInstallationRunning = "Another installation of Kolvara is still running";
    static constexpr std::string_view InstallLockHeldByAnotherProgram =
        "The installation lock of Kolvara is held by another program";
    // Standard error's line where a fresh install for this account finds the machine's
    // Run value and may not delete it.
    static constexpr std::string_view MachineAutostartKeptLine =
        "Kolvara keeps starting at each logon from the machine's Run value, which this account may not change: "
        "no Run value of this account's was added.";
    static constexpr std::string_view ClosedWhileWaiting = "The window was closed while it waited for the lock";
    // What deployment tools take for "another installation is running, try again later".
    static constexpr int ExitCodeInstallInProgress = 1618;

    static constexpr std::string_view ScopeLabelInstalled = "Instalación Nueva para:";
    static constexpr std::string_view ScopeLabelAbsent = "Instalar para:";

    static constexpr std::string_view SwitchInstall = "-s";
    static constexpr std::string_view SwitchUpdate = "-u";
    static constexpr std::string_view SwitchAllUsers = "-all";
    // Follows "-all" on the command line of the copy started for elevation, as
    // "--copia-elevada=" and a number the first process makes up for it: a copy that
    // still is not elevated starts no other one, and a copy whose number names a live
    // first process of ours leaves the lock, the page and the product to it.
    static constexpr std::string_view RelaunchMarker = "--copia-elevada";
    // The object by which that first process vouches for the number while it runs: in
    // the session's own namespace, where the copy it starts runs too.
    static constexpr std::string_view CopyMarkerObjectPrefix = "Local\\Zentrovia.Kolvara.Copia.";
    // Followed, on a line of its own, by the system's words when the copy could not start
    // for another reason than consent.
    static constexpr std::string_view ElevationRefused =
        "La instalación para todos los usuarios necesita derechos de administrador. "
        "No se ha instalado nada.";
    // The same for standard error, which like every line there is English: log rules
    // are keyed on them.
    static constexpr std::string_view ElevationRefusedLine =
        "The installation for all users needs administrator rights. Nothing was installed.";
    // Standard error's line where nobody can see a window and no switch was given.
    static constexpr std::string_view NoSwitchLine =
        "No switch to run: the installer takes -s (install for this account), -u (update) or -all "
        "(install for all users).";
};

}  // namespace kolvara
