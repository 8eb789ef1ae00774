/*
 * Gives one blocking get-parameter exchange over a raw 115200-baud terminal: the constructor
 * configures the line and drops stale input, and each Get writes one command frame, then waits in
 * poll() and read() until kFrameSize reply bytes arrive or the reply time limit runs out. The
 * reply bytes are collected but not checked, and every failure throws std::runtime_error.
 */
#include "bench/FloorClient.h"

#include <QFile>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include "link/Frame.h"

namespace {

// Called right after the failing system call, so errno still holds its cause.
std::runtime_error Failure(const char* what)
{
    return std::runtime_error(std::string("floor client: ") + what + ": " + std::strerror(errno));
}

}  // namespace

TFloorClient::TFloorClient(const QString& device)
{
    // O_NOCTTY keeps the terminal from becoming the controlling terminal, and O_CLOEXEC keeps it
    // out of child processes.
    FFd = ::open(QFile::encodeName(device).constData(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (FFd < 0)
        throw Failure("open");
    termios t{};
    if (::tcgetattr(FFd, &t) != 0) {
        ::close(FFd);
        throw Failure("tcgetattr");
    }
    ::cfmakeraw(&t);
    t.c_cflag |= CREAD | CLOCAL;
    // With VMIN 1 and VTIME 0, a read waits for at least one byte and returns whatever has
    // arrived.
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    ::cfsetispeed(&t, B115200);
    ::cfsetospeed(&t, B115200);
    if (::tcsetattr(FFd, TCSANOW, &t) != 0) {
        ::close(FFd);
        throw Failure("tcsetattr");
    }
    ::tcflush(FFd, TCIOFLUSH);
}

TFloorClient::~TFloorClient()
{
    ::close(FFd);
}

void TFloorClient::Get(std::uint8_t parameter)
{
    const ModuleCommand frame = BuildModuleCommand(kModuleAddress, kCmdGetParameter, parameter, kMotor, 0);
    if (::write(FFd, frame.data(), kFrameSize) != kFrameSize)
        throw Failure("write");
    std::uint8_t reply[kFrameSize];
    std::size_t have = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kReplyTimeoutMs);
    // A reply may come in several partial reads, so `have` grows until the frame is full.
    while (have < kFrameSize) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                                std::chrono::steady_clock::now());
        if (left.count() < 0)
            throw std::runtime_error("floor client: no reply");
        pollfd pfd{FFd, POLLIN, 0};
        // The remainder is truncated to whole milliseconds, so +1 rounds it up. For example, 0.4
        // ms left becomes 0, and poll waits 1 ms instead of returning at once.
        const int r = ::poll(&pfd, 1, static_cast<int>(left.count()) + 1);
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0)
            throw Failure("poll");
        // A poll timeout loops back, where the spent deadline throws "no reply".
        if (r == 0)
            continue;
        const ssize_t n = ::read(FFd, reply + have, kFrameSize - have);
        if (n < 0 && errno == EINTR)
            continue;
        // Zero bytes read counts as a failure like an error.
        if (n <= 0)
            throw Failure("read");
        have += static_cast<std::size_t>(n);
    }
}
