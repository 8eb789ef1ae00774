#pragma once

#include <string>

// The folder of the running program, whatever name or link started it;
// "." where the system cannot tell.
std::string ProgramFolder();

// The folder of the shared library (or program) that holds `address`, a
// function of its own: where the libraries it loads on demand sit beside
// it. Empty where the system cannot tell.
std::string ModuleFolderOf(const void* address);

// Loads the shared library at `path` for good (its objects live until the
// process ends) and finds its function `entry`. Null with `error` set when
// either fails.
using TModuleEntry = int (*)(int, char**);
TModuleEntry LoadModuleEntry(const std::string& path, const char* entry, std::string& error);
