/*
 * Finds folders and loads libraries through /proc and the dynamic loader: the program's folder
 * comes from the link /proc/self/exe, and a module's folder from the file that dladdr names for an
 * address.
 */
#include "base/LoadableModule.h"

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

std::string ProgramFolder()
{
    char path[PATH_MAX];
    // readlink writes no terminator, so the length it returns bounds the string.
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0)
        return ".";
    const std::string exe(path, static_cast<std::size_t>(n));
    const std::size_t slash = exe.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : exe.substr(0, slash);
}

std::string ModuleFolderOf(const void* address)
{
    Dl_info info{};
    if (!::dladdr(address, &info) || !info.dli_fname)
        return std::string();
    const std::string file(info.dli_fname);
    const std::size_t slash = file.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : file.substr(0, slash);
}

TModuleEntry LoadModuleEntry(const std::string& path, const char* entry, std::string& error)
{
    // Never unloaded: the window's objects live until the process ends.
    void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        error = ::dlerror();
        return nullptr;
    }
    auto found = reinterpret_cast<TModuleEntry>(::dlsym(module, entry));
    if (!found)
        error = path + " has no " + entry;
    return found;
}
