/*
 * Works out an errno for a failed load or save by probing the path again with system calls.
 * LoadErrno opens and stats the file, then falls back to EISDIR, EFBIG and finally EINVAL.
 * SaveErrno checks the path, its folder and write access, then falls back to EIO.
 */
#include "python/FileErrno.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

int LoadErrno(const char* path, long long maxSize)
{
    // O_NONBLOCK keeps open from blocking on a FIFO or a device path.
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return errno;
    struct stat st {};
    const int statError = ::fstat(fd, &st) != 0 ? errno : 0;
    ::close(fd);
    if (statError)
        return statError;
    if (S_ISDIR(st.st_mode))
        return EISDIR;
    if (st.st_size > maxSize)
        return EFBIG;
    return EINVAL;  // read, but no configuration
}

int SaveErrno(const char* path, const char* folder)
{
    struct stat st {};
    if (::stat(path, &st) == 0 && S_ISDIR(st.st_mode))
        return EISDIR;
    if (::stat(folder, &st) != 0)
        return errno;
    if (!S_ISDIR(st.st_mode))
        return ENOTDIR;
    if (::access(folder, W_OK) != 0)
        return errno;
    if (::access(path, F_OK) == 0 && ::access(path, W_OK) != 0)
        return errno;
    return EIO;
}
