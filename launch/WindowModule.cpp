#include "launch/WindowModule.h"

#include <cstdio>
#include <dlfcn.h>
#include <limits.h>
#include <string>
#include <unistd.h>

namespace {

constexpr const char* kModuleName = "qrxm-db718-window.so";
constexpr const char* kEntry = "qrxm_window_main";

// The folder of the running program, whatever name or link started it.
std::string ProgramDir()
{
    char path[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0)
        return ".";
    const std::string exe(path, static_cast<std::size_t>(n));
    const std::size_t slash = exe.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : exe.substr(0, slash);
}

}  // namespace

int RunWindowModule(int argc, char** argv)
{
    const std::string dir = ProgramDir();
    std::string tried;
    // QRXM_WINDOW_MODULE: the installed library, relative to the program's folder.
    const std::string installed = dir + "/" + QRXM_WINDOW_MODULE;
    for (const std::string& path : {dir + "/" + kModuleName, installed}) {
        if (::access(path.c_str(), F_OK) != 0)
            continue;
        // Never unloaded: the window's objects live until the process ends.
        void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!module) {
            std::fprintf(stderr, "qrxm-db718: cannot load the window: %s\n", ::dlerror());
            return 1;
        }
        using Entry = int (*)(int, char**);
        auto entry = reinterpret_cast<Entry>(::dlsym(module, kEntry));
        if (!entry) {
            std::fprintf(stderr, "qrxm-db718: cannot load the window: %s has no %s\n", path.c_str(), kEntry);
            return 1;
        }
        return entry(argc, argv);
    }
    std::fprintf(stderr, "qrxm-db718: cannot load the window: %s not found\n", installed.c_str());
    return 1;
}
