// The end-to-end suites: the installer and its files are given on the command line.

#include "e2e_support.h"

int main(int argc, char** argv) {
    if (int held = kolvara::testing::HoldFileIfAsked(argc, argv); held >= 0) return held;
    ::testing::InitGoogleTest(&argc, argv);
    if (argc < 9) {
        std::fprintf(stderr,
                     "usage: e2e_tests <KolvaraSetup.exe> <drive_c> <browser log> <programs log> "
                     "<planted dll> <dll loader> <deployment service> <samples folder>\n");
        return 2;
    }
    using namespace kolvara::testing;
    g_installer = WindowsPath(argv[1]);
    g_unixDriveC = argv[2];
    g_pagesLog = WindowsPath(argv[3]);
    g_programsLog = WindowsPath(argv[4]);
    g_plantedDll = WindowsPath(argv[5]);
    g_dllLoader = WindowsPath(argv[6]);
    g_deploymentService = WindowsPath(argv[7]);
    for (const std::string& target : kProgramFiles)
        g_payloads.push_back(ReadFileBytes(
            kolvara::WideToUtf8(WindowsPath(std::string(argv[8]) + "/" + target.substr(target.rfind('\\') + 1)))));
    ::SetEnvironmentVariableW(L"KOLVARA_SAMPLE_LOG", g_programsLog.c_str());
    // One apartment for the whole run: the shortcuts are read through the shell-link object.
    kolvara::ComApartment com(::CoInitialize(nullptr));
    return RUN_ALL_TESTS();
}
