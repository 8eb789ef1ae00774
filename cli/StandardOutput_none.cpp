// Standard output through the C library, where the system's own calls are
// not known to this build: every byte is still written and every failure
// reported, but a stop signal cannot cut a blocked write short and a
// failed write is not taken back from a file.

#include "cli/StandardOutput.h"

#include <cerrno>
#include <cstdio>

TOutputResult WriteStandardOutput(const QByteArray& bytes, int* error)
{
    errno = 0;
    const std::size_t size = static_cast<std::size_t>(bytes.size());
    if (std::fwrite(bytes.constData(), 1, size, stdout) == size && std::fflush(stdout) == 0)
        return TOutputResult::Written;
    if (error)
        *error = errno != 0 ? errno : EIO;
    std::clearerr(stdout);
    return TOutputResult::Failed;
}
