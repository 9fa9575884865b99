// The physical limit for make bench: writes the four program files it carries, as the
// installer does, with one WriteFile each and nothing else. With "--apartment" it first
// enters the single-threaded COM apartment that making shortcuts needs, as the
// installer does; under Wine that makes a hidden window.

#include <windows.h>

#include <cstring>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR commandLine, int) {
    if (std::strstr(commandLine, "--apartment")) {
        // Loaded here, so that the plain baseline does not pay for loading COM.
        HMODULE ole = ::LoadLibraryW(L"ole32.dll");
        auto initialize = reinterpret_cast<HRESULT(WINAPI*)(void*)>(
            reinterpret_cast<void*>(::GetProcAddress(ole, "CoInitialize")));
        if (!initialize || FAILED(initialize(nullptr))) return 3;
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
