/* A stand-in for one of the product's programs: a small window that names it. When
   KOLVARA_SAMPLE_LOG names a file, it appends its name, process id and command line
   there as it starts, so that tests can see it was started and stopped. */

#include <windows.h>

#ifndef SAMPLE_NAME
#error "SAMPLE_NAME must name the program, such as L\"kolvara.exe\""
#endif

static void AppendToLog(void) {
    wchar_t path[MAX_PATH];
    DWORD length = GetEnvironmentVariableW(L"KOLVARA_SAMPLE_LOG", path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return;

    wchar_t line[4096];
    int count = wsprintfW(line, L"%s %lu ", SAMPLE_NAME, GetCurrentProcessId());
    lstrcpynW(line + count, GetCommandLineW(), (int)(sizeof(line) / sizeof(line[0])) - count - 2);
    lstrcatW(line, L"\r\n");
    char utf8[3 * 4096];
    int bytes = WideCharToMultiByte(CP_UTF8, 0, line, -1, utf8, sizeof(utf8), NULL, NULL) - 1;

    /* Appends are atomic, so several programs can share one log. */
    HANDLE log = CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, NULL,
                             OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (log == INVALID_HANDLE_VALUE) return;
    DWORD written;
    WriteFile(log, utf8, (DWORD)bytes, &written, NULL);
    CloseHandle(log);
}

static LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int show) {
    (void)previous;
    (void)commandLine;
    AppendToLog();
    WNDCLASSW cls = {0};
    cls.lpfnWndProc = WindowProcedure;
    cls.hInstance = instance;
    cls.hbrBackground = (HBRUSH)(COLOR_WINDOW + 1);
    cls.lpszClassName = L"KolvaraSample";
    RegisterClassW(&cls);
    HWND window = CreateWindowW(L"KolvaraSample", SAMPLE_TITLE, WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT, 360,
                                120, NULL, NULL, instance, NULL);
    CreateWindowW(L"STATIC", SAMPLE_TITLE, WS_CHILD | WS_VISIBLE | SS_CENTER, 10, 30, 320, 20, window, NULL, instance,
                  NULL);
    ShowWindow(window, show);
    MSG message;
    while (GetMessageW(&message, NULL, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return 0;
}
