// The physical limit for make bench: writes the four program files it carries, as the
// installer does, with one WriteFile each and nothing else. With "--window" it first
// makes a hidden window, as every program with a window pays for under Wine.

#include <windows.h>

#include <cstring>

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int) {
    if (std::strstr(commandLine, "--window")) {
        HWND window = ::CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, instance, nullptr);
        ::DestroyWindow(window);
    }
    const char* names[] = {"kolvara", "refresher", "unsetup", "hushbox"};
    const wchar_t* targets[] = {L"C:\\Zentrovia\\Kolvara\\kolvara.exe", L"C:\\Zentrovia\\Kolvara\\refresher.exe",
                                L"C:\\Zentrovia\\Kolvara\\unsetup.exe", L"C:\\Zentrovia\\Kolvara\\Tools\\hushbox.exe"};
    for (int i = 0; i < 4; ++i) {
        HRSRC found = ::FindResourceA(nullptr, names[i], "EXE");
        const void* data = found ? ::LockResource(::LoadResource(nullptr, found)) : nullptr;
        if (!data) return 1;
        HANDLE file = ::CreateFileW(targets[i], GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) return 2;
        DWORD written = 0;
        ::WriteFile(file, data, ::SizeofResource(nullptr, found), &written, nullptr);
        ::CloseHandle(file);
    }
    return 0;
}
