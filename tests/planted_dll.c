/* Stands for a DLL planted beside the installer: when anything loads it, it writes
   its own path to the file that KOLVARA_PLANTED_LOG names. */
#include <windows.h>

BOOL WINAPI DllMain(HINSTANCE self, DWORD reason, LPVOID reserved) {
    (void)reserved;
    if (reason != DLL_PROCESS_ATTACH) return TRUE;
    wchar_t log[MAX_PATH], path[MAX_PATH];
    if (!GetEnvironmentVariableW(L"KOLVARA_PLANTED_LOG", log, MAX_PATH)) return TRUE;
    DWORD length = GetModuleFileNameW(self, path, MAX_PATH);
    char line[3 * MAX_PATH + 2];
    int bytes = WideCharToMultiByte(CP_UTF8, 0, path, (int)length, line, sizeof(line) - 2, NULL, NULL);
    line[bytes++] = '\r';
    line[bytes++] = '\n';
    HANDLE file = CreateFileW(log, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_ALWAYS, 0, NULL);
    if (file != INVALID_HANDLE_VALUE) {
        DWORD written;
        WriteFile(file, line, (DWORD)bytes, &written, NULL);
        CloseHandle(file);
    }
    return TRUE;
}
