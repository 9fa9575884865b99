// Measures the installer from another process under Wine, for make bench. Private
// memory is the pagefile usage, which Wine reports.
//   window <exe>            ms from process start to the visible main window, and the
//                           installer's private bytes at that moment
//   run <exe> [args...]     wall ms, processor ms, peak private bytes and exit code of a run
//   wait <ms>               wall ms and processor ms of one WaitWithMessages
//   stop                    ends the stand-ins that a run started

#include <windows.h>
#include <psapi.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "engine/install_layout.h"
#include "system/process_control.h"
#include "system/waiting.h"

namespace {

double Now() {
    LARGE_INTEGER frequency, counter;
    ::QueryPerformanceFrequency(&frequency);
    ::QueryPerformanceCounter(&counter);
    return 1000.0 * counter.QuadPart / frequency.QuadPart;
}

double ProcessorMs(HANDLE process) {
    FILETIME created, ended, kernel, user;
    ::GetProcessTimes(process, &created, &ended, &kernel, &user);
    auto ms = [](FILETIME t) { return (double(t.dwHighDateTime) * 4294967296.0 + t.dwLowDateTime) / 10000.0; };
    return ms(kernel) + ms(user);
}

PROCESS_INFORMATION Start(int argc, char** argv) {
    std::string line = std::string("\"") + argv[2] + "\"";
    for (int i = 3; i < argc; ++i) line += std::string(" ") + argv[i];
    STARTUPINFOA startup{sizeof(startup)};
    PROCESS_INFORMATION info{};
    if (!::CreateProcessA(argv[2], line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info)) {
        std::fprintf(stderr, "cannot start %s: %lu\n", argv[2], ::GetLastError());
        std::exit(2);
    }
    return info;
}

struct Search {
    DWORD process;
    HWND found;
};

BOOL CALLBACK Match(HWND window, LPARAM context) {
    auto* search = reinterpret_cast<Search*>(context);
    DWORD owner = 0;
    ::GetWindowThreadProcessId(window, &owner);
    wchar_t cls[16] = {};
    ::GetClassNameW(window, cls, 16);
    if (owner == search->process && ::IsWindowVisible(window) && std::wstring(cls) == L"TForm1") {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 3 && std::strcmp(argv[1], "window") == 0) {
        double start = Now();
        PROCESS_INFORMATION info = Start(argc, argv);
        Search search{info.dwProcessId, nullptr};
        while (!search.found && ::WaitForSingleObject(info.hProcess, 1) == WAIT_TIMEOUT)
            ::EnumWindows(Match, reinterpret_cast<LPARAM>(&search));
        double shown = Now() - start;
        PROCESS_MEMORY_COUNTERS memory{};
        memory.cb = sizeof(memory);
        ::GetProcessMemoryInfo(info.hProcess, &memory, sizeof(memory));
        if (search.found) ::PostMessageW(search.found, WM_CLOSE, 0, 0);
        ::WaitForSingleObject(info.hProcess, 30000);
        std::printf("%.1f %lu\n", shown, static_cast<unsigned long>(memory.PagefileUsage));
        return search.found ? 0 : 1;
    }
    if (argc >= 3 && std::strcmp(argv[1], "run") == 0) {
        double start = Now();
        PROCESS_INFORMATION info = Start(argc, argv);
        PROCESS_MEMORY_COUNTERS memory{};
        memory.cb = sizeof(memory);
        SIZE_T peak = 0;
        // The peak is read while the run goes on, in case the system forgets it at the end.
        while (::WaitForSingleObject(info.hProcess, 5) == WAIT_TIMEOUT)
            if (::GetProcessMemoryInfo(info.hProcess, &memory, sizeof(memory)))
                peak = memory.PeakPagefileUsage > peak ? memory.PeakPagefileUsage : peak;
        double wall = Now() - start;
        if (::GetProcessMemoryInfo(info.hProcess, &memory, sizeof(memory)) && memory.PeakPagefileUsage > peak)
            peak = memory.PeakPagefileUsage;
        DWORD code = 0;
        ::GetExitCodeProcess(info.hProcess, &code);
        std::printf("%.1f %.1f %lu %lu\n", wall, ProcessorMs(info.hProcess), static_cast<unsigned long>(peak), code);
        return 0;
    }
    if (argc >= 3 && std::strcmp(argv[1], "wait") == 0) {
        double before = ProcessorMs(::GetCurrentProcess()), start = Now();
        kolvara::system::WaitWithMessages(std::atoi(argv[2]));
        std::printf("%.1f %.1f\n", Now() - start, ProcessorMs(::GetCurrentProcess()) - before);
        return 0;
    }
    if (argc >= 2 && std::strcmp(argv[1], "stop") == 0) {
        // The product and its tools, as the installers leave them running.
        for (std::string_view name : kolvara::InstallLayout::StopList) kolvara::system::KillProcessesByName(name);
        for (int i = 0; i < 100; ++i) {
            bool any = false;
            for (std::string_view name : kolvara::InstallLayout::StopList)
                any = any || kolvara::system::IsProcessRunning(name);
            if (!any) break;
            ::Sleep(20);
        }
        return 0;
    }
    std::fprintf(stderr, "usage: bench_probe window|run <exe> [args] | wait <ms> | stop\n");
    return 2;
}
