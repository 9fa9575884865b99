/* A Windows service of the tests' own, which runs a program as a deployment tool does:
   in the service's window station, which nobody sees, reading nothing but its exit code.
   Each start reads request.txt beside the service (the program's command line, then the
   value of KOLVARA_SAMPLE_LOG for it, then a limit in milliseconds) and, once the
   program has ended or the limit has passed, writes result.txt there:
   "exit=<code> windows=<most visible windows of the program at once>", where a program
   that was still running at the limit (and was then ended) reports exit=timeout. The
   program's standard error goes to stderr.txt there, as a tool's log would take it. */

#include <windows.h>

#include <stdio.h>
#include <string.h>

static SERVICE_STATUS_HANDLE g_status;

static void Report(DWORD state) {
    SERVICE_STATUS status = {0};
    status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
    status.dwCurrentState = state;
    status.dwControlsAccepted = state == SERVICE_RUNNING ? SERVICE_ACCEPT_STOP : 0;
    SetServiceStatus(g_status, &status);
}

static DWORD WINAPI Control(DWORD control, DWORD type, LPVOID data, LPVOID context) {
    (void)type, (void)data, (void)context;
    return control == SERVICE_CONTROL_INTERROGATE ? NO_ERROR : ERROR_CALL_NOT_IMPLEMENTED;
}

/* The file beside this program. */
static void Beside(const wchar_t* name, wchar_t* path) {
    GetModuleFileNameW(NULL, path, MAX_PATH);
    wchar_t* cut = wcsrchr(path, L'\\');
    lstrcpyW(cut ? cut + 1 : path, name);
}

/* One line of UTF-8 text into wide characters, without its line break. */
static wchar_t* NextLine(char** at, wchar_t* out, int size) {
    char* end = strchr(*at, '\n');
    if (!end) end = *at + strlen(*at);
    int length = (int)(end - *at);
    if (length > 0 && (*at)[length - 1] == '\r') --length;
    int count = MultiByteToWideChar(CP_UTF8, 0, *at, length, out, size - 1);
    out[count] = 0;
    *at = *end ? end + 1 : end;
    return out;
}

struct Count {
    DWORD process;
    int visible;
};

static BOOL CALLBACK CountWindow(HWND window, LPARAM context) {
    struct Count* count = (struct Count*)context;
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner == count->process && IsWindowVisible(window)) ++count->visible;
    return TRUE;
}

static void WINAPI ServiceMain(DWORD argc, LPWSTR* argv) {
    (void)argc, (void)argv;
    g_status = RegisterServiceCtrlHandlerExW(L"KolvaraDeploy", Control, NULL);
    Report(SERVICE_RUNNING);

    wchar_t path[MAX_PATH], resultPath[MAX_PATH];
    Beside(L"request.txt", path);
    Beside(L"result.txt", resultPath);
    char request[8192] = {0};
    DWORD read = 0;
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
    if (file != INVALID_HANDLE_VALUE) {
        ReadFile(file, request, sizeof(request) - 1, &read, NULL);
        CloseHandle(file);
    }
    static wchar_t commandLine[4096], log[MAX_PATH], limit[32];
    char* at = request;
    NextLine(&at, commandLine, 4096);
    NextLine(&at, log, MAX_PATH);
    NextLine(&at, limit, 32);
    if (log[0]) SetEnvironmentVariableW(L"KOLVARA_SAMPLE_LOG", log);

    char result[128];
    STARTUPINFOW startup = {sizeof(startup)}; /* the window station and desktop are inherited */
    wchar_t errorPath[MAX_PATH];
    Beside(L"stderr.txt", errorPath);
    SECURITY_ATTRIBUTES inherited = {sizeof(inherited), NULL, TRUE};
    HANDLE errors = CreateFileW(errorPath, GENERIC_WRITE, FILE_SHARE_READ, &inherited, CREATE_ALWAYS, 0, NULL);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdError = errors;
    PROCESS_INFORMATION info = {0};
    BOOL started = CreateProcessW(NULL, commandLine, NULL, NULL, TRUE, 0, NULL, NULL, &startup, &info);
    if (errors != INVALID_HANDLE_VALUE) CloseHandle(errors);
    if (!started) {
        sprintf(result, "exit=cannot-start-%lu windows=0", GetLastError());
    } else {
        struct Count most = {info.dwProcessId, 0};
        DWORD start = GetTickCount(), waited = (DWORD)_wtoi(limit);
        BOOL ended = FALSE;
        while (!ended && GetTickCount() - start < waited) {
            ended = WaitForSingleObject(info.hProcess, 50) == WAIT_OBJECT_0;
            struct Count now = {info.dwProcessId, 0};
            EnumDesktopWindows(GetThreadDesktop(GetCurrentThreadId()), CountWindow, (LPARAM)&now);
            if (now.visible > most.visible) most.visible = now.visible;
        }
        DWORD code = 0;
        if (ended && GetExitCodeProcess(info.hProcess, &code)) {
            sprintf(result, "exit=%lu windows=%d", code, most.visible);
        } else {
            TerminateProcess(info.hProcess, 99);
            WaitForSingleObject(info.hProcess, 10000);
            sprintf(result, "exit=timeout windows=%d", most.visible);
        }
        CloseHandle(info.hThread);
        CloseHandle(info.hProcess);
    }
    /* Whole or not at all: written beside, then moved into place. */
    wchar_t partial[MAX_PATH];
    Beside(L"result.part", partial);
    file = CreateFileW(partial, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL);
    if (file != INVALID_HANDLE_VALUE) {
        DWORD written = 0;
        WriteFile(file, result, (DWORD)strlen(result), &written, NULL);
        CloseHandle(file);
        MoveFileExW(partial, resultPath, MOVEFILE_REPLACE_EXISTING);
    }
    Report(SERVICE_STOPPED);
}

int main(void) {
    SERVICE_TABLE_ENTRYW table[] = {{L"KolvaraDeploy", ServiceMain}, {NULL, NULL}};
    return StartServiceCtrlDispatcherW(table) ? 0 : 1;
}
