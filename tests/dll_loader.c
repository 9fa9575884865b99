/* Loads dwmapi.dll by name the way a careless program does, to show that a planted
   copy in the program's folder is loaded when nothing keeps that folder out. */
#include <windows.h>

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int show) {
    (void)instance;
    (void)previous;
    (void)commandLine;
    (void)show;
    return LoadLibraryA("dwmapi.dll") ? 0 : 1;
}
