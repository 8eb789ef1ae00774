/*
 * Finds the window's library and hands control to its entry function. The name beside the program
 * is tried before the installed path, and the first path that exists is loaded. A failure to load
 * it returns 1 without trying the other path.
 */
#include "launch/WindowModule.h"

#include "base/LoadableModule.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

namespace {

constexpr const char* kModuleName = "qrxm-db718-window.so";
constexpr const char* kEntry = "qrxm_window_main";

} // namespace

int RunWindowModule(int argc, char** argv)
{
    const std::string dir = ProgramFolder();
    // QRXM_WINDOW_MODULE: the installed library, relative to the program's folder.
    const std::string installed = dir + "/" + QRXM_WINDOW_MODULE;
    for (const std::string& path : {dir + "/" + kModuleName, installed}) {
        std::error_code ignored;
        // A filesystem error counts as absent, so the next path is tried.
        if (!std::filesystem::exists(path, ignored))
            continue;
        std::string error;
        const TModuleEntry entry = LoadModuleEntry(path, kEntry, error);
        if (!entry) {
            std::fprintf(stderr, "qrxm-db718: cannot load the window: %s\n", error.c_str());
            return 1;
        }
        return entry(argc, argv);
    }
    std::fprintf(stderr, "qrxm-db718: cannot load the window: %s not found\n", installed.c_str());
    return 1;
}
