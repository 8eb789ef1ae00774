#include "cli/StandardOutput.h"

#include <cerrno>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include "cli/StopSignals.h"

namespace {

// A file (a full disk) keeps no part of what failed to go out whole: it
// ends with the last whole row, as a reader of the file expects.
void TakeBackPart(std::size_t written)
{
    struct stat st {};
    if (written == 0 || ::fstat(STDOUT_FILENO, &st) != 0 || !S_ISREG(st.st_mode))
        return;
    const off_t end = ::lseek(STDOUT_FILENO, 0, SEEK_CUR);
    if (end < off_t(written))
        return;
    if (::ftruncate(STDOUT_FILENO, end - off_t(written)) == 0)
        ::lseek(STDOUT_FILENO, end - off_t(written), SEEK_SET);
}

} // namespace

TOutputResult WriteStandardOutput(const QByteArray& bytes, int* error)
{
    const char* data = bytes.constData();
    std::size_t left = static_cast<std::size_t>(bytes.size());
    const auto failed = [&](int code) {
        TakeBackPart(static_cast<std::size_t>(data - bytes.constData()));
        if (error)
            *error = code;
        return TOutputResult::Failed;
    };
    while (left > 0) {
        if (TStopSignals::Requested())
            return TOutputResult::Stopped;
        const int wake = TStopSignals::WakeHandle();
        pollfd fds[2] = {{STDOUT_FILENO, POLLOUT, 0}, {wake, POLLIN, 0}};
        if (::poll(fds, wake >= 0 ? 2 : 1, -1) < 0) {
            if (errno == EINTR)
                continue;
            return failed(errno);
        }
        if (fds[0].revents & POLLNVAL)
            return failed(EBADF);
        if (!(fds[0].revents & (POLLOUT | POLLERR | POLLHUP)))
            continue;  // woken by a stop signal: checked above
        const ssize_t n = ::write(STDOUT_FILENO, data, left);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN)
                continue;
            if (errno == EPIPE)
                return TOutputResult::ReaderGone;
            return failed(errno);
        }
        data += n;
        left -= static_cast<std::size_t>(n);
    }
    return TOutputResult::Written;
}
