#include "link/DirectExchange.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "link/serial/async32.h"

namespace {

bool MeansDeviceGone(int error)
{
    return error == EIO || error == ENXIO || error == ENODEV;
}

// Without a wake-up pipe a cancel is seen at the next look, this often.
constexpr int kNoWakeSliceMs = 25;

} // namespace

TDirectExchange::TDirectExchange(TComm32& comm)
    : comm_(comm)
{
    int fds[2];
    if (::pipe2(fds, O_NONBLOCK | O_CLOEXEC) == 0) {
        wakeRead_ = fds[0];
        wakeWrite_ = fds[1];
    }
}

TDirectExchange::~TDirectExchange()
{
    if (wakeRead_ >= 0)
        ::close(wakeRead_);
    if (wakeWrite_ >= 0)
        ::close(wakeWrite_);
}

void TDirectExchange::Wake(int reason)
{
    // Async-signal-safe: atomics and write() only.
    if (!busy_.load() && !pausing_.load())
        return;
    endRequest_.store(reason);
    if (wakeWrite_ >= 0) {
        const char byte = 1;
        [[maybe_unused]] const ssize_t n = ::write(wakeWrite_, &byte, 1);
    }
}

void TDirectExchange::DrainWake()
{
    if (wakeRead_ < 0)
        return;
    char bytes[64];
    while (::read(wakeRead_, bytes, sizeof bytes) > 0) {
    }
}

void TDirectExchange::Cancel()
{
    Wake(static_cast<int>(TWake::Cancelled));
}

void TDirectExchange::EndWaitDeviceLost()
{
    gone_ = true;
    Wake(static_cast<int>(TWake::Lost));
}

bool TDirectExchange::ReadAvailable(int fd)
{
    uint8_t bytes[256];
    for (;;) {
        const ssize_t n = ::read(fd, bytes, sizeof bytes);
        if (n > 0) {
            // What follows the reply in the same read is dropped: the purge
            // before the next request would drop it anyway.
            ssize_t at = 0;
            while (at < n) {
                const int take = static_cast<int>(std::min<ssize_t>(finder_.Wanted(), n - at));
                const bool complete = finder_.Add(bytes + at, take);
                at += take;
                if (complete) {
                    std::memcpy(RxData, finder_.Reply().data(), sizeof RxData);
                    ReplyReady = true;
                    return true;
                }
            }
            // A short read emptied the queue; poll tells when more comes.
            if (static_cast<size_t>(n) < sizeof bytes)
                return false;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return false;
        // 0 is a hang-up (VMIN 1 gives EAGAIN when merely empty); EIO and
        // the like a device that went away.
        if (n == 0 || MeansDeviceGone(errno))
            gone_ = true;
        return false;
    }
}

bool TDirectExchange::WriteFrame(int fd, const uint8_t* frame, uint32_t start)
{
    int at = 0;
    while (at < kFrameSize) {
        const ssize_t n = ::write(fd, frame + at, static_cast<size_t>(kFrameSize - at));
        if (n > 0) {
            at += static_cast<int>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // A full output queue (flow control held by the far end): the
            // frame goes out as room comes, within the reply's limit.
            const uint32_t elapsed = TickDiffAbs(TickCount(), start);
            if (elapsed > replyLimitMs_)
                return false;
            pollfd out{fd, POLLOUT, 0};
            if (::poll(&out, 1, static_cast<int>(replyLimitMs_ + 1 - elapsed)) < 0 && errno != EINTR)
                return false;
            if (out.revents & (POLLHUP | POLLERR | POLLNVAL)) {
                gone_ = true;
                return false;
            }
            continue;
        }
        if (n < 0 && MeansDeviceGone(errno))
            gone_ = true;
        return false;
    }
    return true;
}

TDirectExchange::TWake TDirectExchange::Wait(uint32_t start, uint32_t limitMs, bool reading,
                                             const std::function<TWaitVerdict()>& check)
{
    const int fd = static_cast<int>(comm_.Handle());
    const auto judged = [](TWaitVerdict verdict) {
        switch (verdict) {
        case TWaitVerdict::Interrupt: return TWake::Interrupted;
        case TWaitVerdict::Lost: return TWake::Lost;
        case TWaitVerdict::Stop: return TWake::Stopped;
        case TWaitVerdict::Closed: return TWake::Closed;
        case TWaitVerdict::Go: break;
        }
        return TWake::Deadline;
    };
    // A handle that stays readable after a check let the wait go on (a stop
    // signal's pipe while the Stop's own frames go out) is not asked again
    // in this wait; one the check drained is watched on.
    bool watchInterrupt = interruptFd_ >= 0 && check;
    for (;;) {
        if (const int request = endRequest_.load())
            return static_cast<TWake>(request);
        if (gone_)
            return TWake::Lost;
        const uint32_t elapsed = TickDiffAbs(TickCount(), start);
        if (elapsed >= limitMs) {
            // A reply that came as the limit ran out still counts.
            if (reading && fd >= 0 && ReadAvailable(fd))
                return TWake::Reply;
            return TWake::Deadline;
        }
        int timeout = static_cast<int>(limitMs - elapsed);
        if (wakeRead_ < 0)
            timeout = std::min(timeout, kNoWakeSliceMs);
        // The port is watched for its end also while nothing is read: a
        // hang-up is reported whatever the events asked for.
        pollfd fds[3] = {{fd, static_cast<short>(reading ? POLLIN : 0), 0},
                         {wakeRead_, POLLIN, 0},
                         {watchInterrupt ? interruptFd_ : -1, POLLIN, 0}};
        const int ready = ::poll(fds, 3, timeout);
        if (ready < 0) {
            if (errno == EINTR && check) {
                const TWaitVerdict verdict = check();
                if (verdict != TWaitVerdict::Go)
                    return judged(verdict);
            }
            continue;
        }
        if (ready == 0)
            continue;
        if (fds[2].revents != 0) {
            const TWaitVerdict verdict = check();
            if (verdict != TWaitVerdict::Go)
                return judged(verdict);
            pollfd again{interruptFd_, POLLIN, 0};
            watchInterrupt = ::poll(&again, 1, 0) == 0;
        }
        const short port = fds[0].revents;
        if (reading && (port & POLLIN) && ReadAvailable(fd))
            return TWake::Reply;
        if (port & (POLLHUP | POLLERR | POLLNVAL))
            gone_ = true;
    }
}

bool TDirectExchange::ExecuteCommand(uint16_t address, uint8_t command, uint8_t type, uint8_t motor, int32_t value,
                                     bool wait, bool fail)
{
    if (busy_.load() || pausing_.load())
        throw std::logic_error("A module command was started while another one waits for its reply.");
    // Cleared before the exchange counts as busy, so that a cancel from now
    // on is this exchange's.
    DrainWake();
    endRequest_ = 0;
    busy_ = true;
    struct Idle {
        std::atomic<bool>& busy;
        ~Idle() { busy = false; }
    } idle{busy_};

    ReplyReady = false;
    NoiseSkipped = 0;
    const ModuleCommand frame = BuildModuleCommand(address, command, type, motor, value);
    const std::function<TWaitVerdict()> check = ReplyWaitCheck();
    bool written = false;
    const auto ended = [&](TWake wake) {
        busy_ = false;
        if (written)
            NoiseSkipped = finder_.Skipped();
        switch (wake) {
        case TWake::Reply: return Finish(TReplyEnd::Answered, command, type, fail);
        case TWake::Cancelled: return Finish(TReplyEnd::Cancelled, command, type, fail);
        case TWake::Interrupted: return Finish(TReplyEnd::Interrupted, command, type, fail);
        case TWake::Lost: return Finish(TReplyEnd::Lost, command, type, fail);
        default: break;
        }
        return Finish(TReplyEnd::TimeUp, command, type, fail);
    };

    if (!gone_ && MustDrainBefore(command)) {
        // Nothing is sent while the abandoned request's reply may still come.
        const TWake drained = DrainLateReply(check);
        if (drained != TWake::Reply && drained != TWake::Deadline)
            return ended(drained);
    }

    const int fd = static_cast<int>(comm_.Handle());
    if (fd >= 0)
        ::tcflush(fd, TCIFLUSH);
    finder_.Expect(frame[0], command);
    // A frame the port did not take is found out by the reply's limit, as
    // on the window's path.
    if (fd >= 0 && !gone_) {
        WriteFrame(fd, frame.data(), TickCount());
        written = true;
        ++Written;
    }
    // The limit runs from the write.
    const uint32_t start = TickCount();
    if (!wait) {
        Abandon(frame[0], command, start);
        return true;
    }
    const TWake wake = gone_ ? TWake::Lost : Wait(start, replyLimitMs_ + 1, true, check);
    if (wake == TWake::Deadline || wake == TWake::Interrupted || wake == TWake::Cancelled)
        Abandon(frame[0], command, start);
    return ended(wake);
}

TDirectExchange::TWake TDirectExchange::DrainLateReply(const std::function<TWaitVerdict()>& check)
{
    finder_.Expect(abandoned_.address, abandoned_.command);
    const TWake wake = Wait(abandoned_.sentAt, LateReplyBoundMs(), true, check);
    ReplyReady = false;
    if (wake == TWake::Reply || wake == TWake::Deadline)
        ForgetAbandoned();
    return wake;
}

void TDirectExchange::WaitOutAbandoned()
{
    if (!abandoned_.pending || gone_ || busy_.load() || pausing_.load())
        return;
    if (TickDiffAbs(TickCount(), abandoned_.sentAt) >= LateReplyBoundMs()) {
        ForgetAbandoned();
        return;
    }
    DrainWake();
    endRequest_ = 0;
    busy_ = true;
    DrainLateReply(nullptr);
    busy_ = false;
}

TExchange::TPauseEnd TDirectExchange::Pause(int ms, const std::function<TWaitVerdict()>& check)
{
    if (busy_.load() || pausing_.load())
        throw std::logic_error("A pause was started while the module's line is in use.");
    DrainWake();
    endRequest_ = 0;
    pausing_ = true;
    const TWake wake = Wait(TickCount(), static_cast<uint32_t>(std::max(ms, 0)), false, check);
    pausing_ = false;
    switch (wake) {
    case TWake::Stopped: return TPauseEnd::Stopped;
    case TWake::Interrupted: return TPauseEnd::Interrupted;
    case TWake::Lost: return TPauseEnd::Lost;
    case TWake::Cancelled:
    case TWake::Closed: return TPauseEnd::Cancelled;
    default: break;
    }
    return TPauseEnd::Time;
}
