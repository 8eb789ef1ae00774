/*
 * The POSIX versions of the hang-up check and the wake-up pipe, built on poll with a zero timeout,
 * pipe2 and a non-blocking read loop.
 */
#include "python/SignalWaits.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

bool PortHungUp(int handle)
{
    if (handle < 0)
        return false;
    pollfd p{handle, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

bool MakeWakePipe(int& readEnd, int& writeEnd)
{
    int fds[2];
    if (::pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0)
        return false;
    readEnd = fds[0];
    writeEnd = fds[1];
    return true;
}

void DrainWakePipe(int readEnd)
{
    char bytes[64];
    // The loop ends when read returns 0 or -1; on this non-blocking end, -1 includes EAGAIN once
    // the pipe is empty.
    while (::read(readEnd, bytes, sizeof bytes) > 0) {
    }
}
