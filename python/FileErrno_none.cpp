// Where this build knows none of the system's calls, a failed file is
// reported with the generic errno.

#include "python/FileErrno.h"

#include <cerrno>

int LoadErrno(const char*, long long)
{
    return EIO;
}

int SaveErrno(const char*, const char*)
{
    return EIO;
}
