/*
 * Talks to a terminal device through plain POSIX calls, in raw non-blocking mode. Send writes a
 * nine-byte frame or raw bytes, and Receive polls until enough bytes arrive or time runs out,
 * logging the size of each read. Exchange pairs one send with one nine-byte reply. The object owns
 * the descriptor and closes it on destruction, and copying is disabled.
 */
#pragma once

// A bare POSIX client of a terminal device, so the simulated module is
// checked without the tool's own serial component in the way.

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>

#include <algorithm>
#include <cerrno>
#include <vector>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include "link/Frame.h"

class TPtyClient
{
public:
    explicit TPtyClient(const QString& path)
    {
        // O_NONBLOCK leaves all waiting to poll in Receive; if the open fails, fd_ stays -1 and
        // IsOpen reports false.
        fd_ = ::open(path.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd_ < 0)
            return;
        termios tio{};
        tcgetattr(fd_, &tio);
        // Raw mode passes binary frames through unchanged, with no echo or byte translation.
        cfmakeraw(&tio);
        tcsetattr(fd_, TCSANOW, &tio);
    }
    ~TPtyClient()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    TPtyClient(const TPtyClient&) = delete;
    TPtyClient& operator=(const TPtyClient&) = delete;

    bool IsOpen() const { return fd_ >= 0; }
    int Fd() const { return fd_; }

    bool Send(const ModuleCommand& frame) { return Send(QByteArray(reinterpret_cast<const char*>(frame.data()), 9)); }
    bool Send(const QByteArray& bytes)
    {
        return ::write(fd_, bytes.constData(), static_cast<size_t>(bytes.size())) == bytes.size();
    }

    // Whatever arrives within `timeoutMs`, stopping early once `want` bytes are in.
    QByteArray Receive(int want, int timeoutMs)
    {
        QByteArray got;
        QElapsedTimer clock;
        clock.start();
        while (got.size() < want) {
            // This is recomputed each round, so the whole call, not each poll, is bounded by
            // timeoutMs.
            const int left = timeoutMs - static_cast<int>(clock.elapsed());
            if (left <= 0)
                break;
            pollfd pfd{fd_, POLLIN, 0};
            if (::poll(&pfd, 1, left) <= 0)
                break;
            if (!(pfd.revents & POLLIN))
                break;  // hang-up
            char buffer[64];
            // A read takes up to 64 bytes, so the result can hold more than want.
            const ssize_t n = ::read(fd_, buffer, sizeof buffer);
            if (n <= 0)
                break;
            got.append(buffer, static_cast<int>(n));
            chunks_.push_back(static_cast<int>(n));
        }
        return got;
    }

    // Sizes of the reads that made up the data received so far.
    const std::vector<int>& Chunks() const { return chunks_; }

    ModuleReply Exchange(const ModuleCommand& frame, bool* ok = nullptr)
    {
        ModuleReply reply{};
        const bool sent = Send(frame);
        const QByteArray got = sent ? Receive(9, 2000) : QByteArray();
        if (ok)
            *ok = got.size() == 9;
        if (got.size() >= 9)
            std::copy_n(reinterpret_cast<const uint8_t*>(got.constData()), 9, reply.begin());
        return reply;
    }

private:
    int fd_ = -1;
    std::vector<int> chunks_;
};
