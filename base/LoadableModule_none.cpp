#include "base/LoadableModule.h"

#include "base/NotSupported.h"

std::string ProgramFolder()
{
    return ".";
}

TModuleEntry LoadModuleEntry(const std::string&, const char*, std::string& error)
{
    error = NotSupportedHere().toStdString();
    return nullptr;
}
