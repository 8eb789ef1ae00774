/*
 * Where libraries cannot be loaded, no folder is known and each load fails as not supported.
 */
#include "base/LoadableModule.h"

#include "base/NotSupported.h"

std::string ProgramFolder()
{
    return ".";
}

std::string ModuleFolderOf(const void*)
{
    return std::string();
}

TModuleEntry LoadModuleEntry(const std::string&, const char*, std::string& error)
{
    error = NotSupportedHere().toStdString();
    return nullptr;
}
