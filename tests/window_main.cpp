// The window's tests: the installer and its files are given on the command line.

#include <gtest/gtest.h>

#include <windows.h>
#include <objbase.h>

#include <cstdio>

#include "window_support.h"

int main(int argc, char** argv) {
    if (int held = kolvara::testing::HoldFileIfAsked(argc, argv); held >= 0) return held;  // a lock holder
    ::testing::InitGoogleTest(&argc, argv);
    if (argc < 6) {
        std::fprintf(stderr,
                     "usage: window_tests <KolvaraSetup.exe> <banner.png> <artifact folder> <browser log> "
                     "<stand-in program>\n");
        return 2;
    }
    using namespace kolvara::testing;
    g_installer = WindowsPath(argv[1]);
    g_bannerFile = std::string("Z:") + argv[2];
    for (char& c : g_bannerFile)
        if (c == '/') c = '\\';
    g_artifacts = WindowsPath(argv[3]);
    ::CreateDirectoryW(g_artifacts.c_str(), nullptr);
    g_pagesLog = WindowsPath(argv[4]);
    g_sample = WindowsPath(argv[5]);
    kolvara::ComApartment com(::CoInitialize(nullptr));  // for the accessibility clients
    return RUN_ALL_TESTS();
}
