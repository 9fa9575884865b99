# Cross build for 32-bit Windows with Debian's MinGW-w64.
# Everything, the tests included, is compiled and linked by the Win32-threads variant:
# one thread model for headers and runtime, and no POSIX thread library (some 30 KB)
# in the installer. It has no std::thread or std::mutex; googletest gets the one
# class it would take from them from tests/gtest_notification.h. With -static nothing
# needs a MinGW DLL.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)

set(CMAKE_C_COMPILER i686-w64-mingw32-gcc-win32)
set(CMAKE_CXX_COMPILER i686-w64-mingw32-g++-win32)
set(CMAKE_RC_COMPILER i686-w64-mingw32-windres)

set(CMAKE_FIND_ROOT_PATH /usr/i686-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
