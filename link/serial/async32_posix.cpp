// POSIX backend of the serial component: termios, poll and ioctl.

#include "link/serial/async32_backend.h"

#include "base/FileNames.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <mutex>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#if defined(__linux__)
#include <linux/serial.h>
#include <sys/eventfd.h>
#endif

#include "link/serial/Termios2_linux.h"

namespace C32Os {

namespace {

thread_local int t_lastError = 0;

int Fail(int code)
{
    t_lastError = code;
    return code;
}

// The slave side of a pseudo-terminal (/dev/pts/N): devices of the
// character majors 136 to 143.
bool IsPseudoTerminal(int fd)
{
#if defined(__linux__)
    struct stat st{};
    return ::fstat(fd, &st) == 0 && S_ISCHR(st.st_mode) && major(st.st_rdev) >= 136 && major(st.st_rdev) <= 143;
#else
    (void)fd;
    return false;
#endif
}

void CloseFd(int& fd)
{
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

// A wake-up channel: a readable descriptor and one to write to.
bool MakeWakePair(int& readFd, int& writeFd)
{
#if defined(__linux__)
    readFd = writeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    return readFd >= 0;
#else
    int fds[2];
    if (::pipe(fds) != 0)
        return false;
    for (int fd : fds) {
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    }
    readFd = fds[0];
    writeFd = fds[1];
    return true;
#endif
}

// Write failures that say the device itself is gone, not the one write.
bool MeansDeviceGone(int error)
{
    return error == EIO || error == ENXIO || error == ENODEV;
}

void Wake(int writeFd)
{
#if defined(__linux__)
    const std::uint64_t one = 1;
#else
    const std::uint8_t one = 1;
#endif
    ssize_t r;
    do
        r = ::write(writeFd, &one, sizeof one);
    while (r < 0 && errno == EINTR);
}

void DrainWake(int readFd)
{
    std::uint8_t scratch[64];
    while (::read(readFd, scratch, sizeof scratch) > 0) {
    }
}

struct TSpeed
{
    speed_t code;
    std::uint32_t rate;
};

constexpr TSpeed kSpeeds[] = {
    {B50, 50},         {B75, 75},         {B110, 110},         {B134, 134},         {B150, 150},
    {B200, 200},       {B300, 300},       {B600, 600},         {B1200, 1200},       {B1800, 1800},
    {B2400, 2400},     {B4800, 4800},     {B9600, 9600},       {B19200, 19200},     {B38400, 38400},
    {B57600, 57600},   {B115200, 115200}, {B230400, 230400},
#ifdef B460800
    {B460800, 460800}, {B921600, 921600},
#endif
};

bool SpeedCode(std::uint32_t rate, speed_t& code)
{
    for (const TSpeed& s : kSpeeds)
        if (s.rate == rate) {
            code = s.code;
            return true;
        }
    return false;
}

std::uint32_t SpeedRate(speed_t code)
{
    for (const TSpeed& s : kSpeeds)
        if (s.code == code)
            return s.rate;
    return 0;
}

// Every byte value passes unchanged: no translation, echo, line editing or
// signal characters; VMIN 1 keeps poll() waking on the first byte.
void MakeRaw(termios& t)
{
    ::cfmakeraw(&t);
    t.c_cflag |= CREAD | CLOCAL;
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
}

// Whether this system can carry out a line-settings record.
bool LineSettingsValid(const TDCB& dcb, bool standardRate)
{
    if (dcb.ByteSize < 5 || dcb.ByteSize > 8 || dcb.Parity > C32::kSpaceParity || dcb.StopBits > C32::kTwoStopBits ||
        (dcb.StopBits == C32::kOne5StopBits && dcb.ByteSize != 5))
        return false;
#if !defined(CMSPAR)
    if (dcb.Parity == C32::kMarkParity || dcb.Parity == C32::kSpaceParity)
        return false;
#endif
    if (!standardRate && !AnySpeedSupported())
        return false;
    return dcb.BaudRate != 0;
}

// Character size, parity, stop bits, flow control and the XON/XOFF characters.
void SetLineBits(termios& t, const TDCB& dcb)
{
    t.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
#if defined(CMSPAR)
    t.c_cflag &= ~CMSPAR;
#endif
    static constexpr tcflag_t sizes[4] = {CS5, CS6, CS7, CS8};
    t.c_cflag |= sizes[dcb.ByteSize - 5];
    switch (dcb.Parity) {
    case C32::kOddParity:
        t.c_cflag |= PARENB | PARODD;
        break;
    case C32::kEvenParity:
        t.c_cflag |= PARENB;
        break;
#if defined(CMSPAR)
    case C32::kMarkParity:
        t.c_cflag |= PARENB | CMSPAR | PARODD;
        break;
    case C32::kSpaceParity:
        t.c_cflag |= PARENB | CMSPAR;
        break;
#endif
    default:
        break;
    }
    if (dcb.StopBits != C32::kOneStopBit)
        t.c_cflag |= CSTOPB;
    t.c_iflag &= ~(INPCK | IXON | IXOFF | IXANY);
    if (dcb.Flags & C32::kDcbParity)
        t.c_iflag |= INPCK;
    if (dcb.Flags & C32::kDcbOutX)
        t.c_iflag |= IXON;
    if (dcb.Flags & C32::kDcbInX)
        t.c_iflag |= IXOFF;
    const std::uint32_t rts = (dcb.Flags & C32::kDcbRtsControlMask) >> C32::kDcbRtsControlShift;
    if ((dcb.Flags & C32::kDcbOutxCtsFlow) || rts == C32::kControlHandshake)
        t.c_cflag |= CRTSCTS;
    t.c_cc[VSTART] = cc_t(dcb.XonChar);
    t.c_cc[VSTOP] = cc_t(dcb.XoffChar);
}

// Applies the settings with a standard rate; returns 0 or the errno value.
int SetStandardSpeed(int fd, termios& t, speed_t code)
{
    ::cfsetispeed(&t, code);
    ::cfsetospeed(&t, code);
    return ::tcsetattr(fd, TCSANOW, &t) != 0 ? errno : 0;
}

// DTR and RTS set on or off follow the record; the handshake and toggle
// modes have no POSIX meaning and are kept only. A line without modem
// control (a pseudo-terminal) is not a failure of the settings.
void SetModemLines(int fd, const TDCB& dcb)
{
    const std::uint32_t rts = (dcb.Flags & C32::kDcbRtsControlMask) >> C32::kDcbRtsControlShift;
    const std::uint32_t dtr = (dcb.Flags & C32::kDcbDtrControlMask) >> C32::kDcbDtrControlShift;
    int bits = TIOCM_DTR;
    if (dtr == C32::kControlOn || dtr == C32::kControlOff)
        ::ioctl(fd, dtr == C32::kControlOn ? TIOCMBIS : TIOCMBIC, &bits);
    bits = TIOCM_RTS;
    if (rts == C32::kControlOn || rts == C32::kControlOff)
        ::ioctl(fd, rts == C32::kControlOn ? TIOCMBIS : TIOCMBIC, &bits);
}

class TPosixDevice final : public TCommDevice
{
public:
    TPosixDevice(int fd, bool exclusive, int wakeRead, int wakeWrite, const termios& t)
        : FFd(fd)
        , FExclusive(exclusive)
        , FWakeRead(wakeRead)
        , FWakeWrite(wakeWrite)
    {
        // What the line settings hold beyond termios starts out as a plain
        // line would report it: DTR and RTS on, no extra handshakes.
        FKept.Flags = C32::kDcbBinary | (C32::kControlOn << C32::kDcbDtrControlShift) |
                      (C32::kControlOn << C32::kDcbRtsControlShift);
        FKept.XonLim = 2048;
        FKept.XoffLim = 512;
        FKept.XonChar = char(t.c_cc[VSTART]);
        FKept.XoffChar = char(t.c_cc[VSTOP]);
    }

    ~TPosixDevice() override
    {
        if (FExclusive)
            ::ioctl(FFd, TIOCNXCL);
        ::close(FFd);  // also drops the flock
        if (FWakeWrite != FWakeRead)
            ::close(FWakeWrite);
        ::close(FWakeRead);
    }

    C32::THandle NativeHandle() const override { return FFd; }

    bool GetCommConfig(TCommConfig& config) override
    {
        // No provider defaults here: the device's current settings serve.
        if (!GetCommState(config.dcb))
            return false;
        config.dwProviderSubType = C32::kProviderRs232;
        return true;
    }

    bool SetupComm(std::int32_t readSize, std::int32_t writeSize) override
    {
        if (readSize <= 0 || writeSize <= 0) {
            Fail(EINVAL);
            return false;
        }
        // The kernel sizes its own queues; ours only bounds what is kept.
        std::lock_guard<std::mutex> lock(FLock);
        FRxLimit = std::max<std::size_t>(std::size_t(readSize), kMinRxLimit);
        return true;
    }

    bool GetCommTimeouts(TCommTimeouts& timeouts) override
    {
        timeouts = FTimeouts;
        return true;
    }

    // Kept only: Read never waits, so no read or write time-out applies.
    bool SetCommTimeouts(const TCommTimeouts& timeouts) override
    {
        FTimeouts = timeouts;
        return true;
    }

    bool GetCommState(TDCB& dcb) override;
    bool SetCommState(const TDCB& dcb) override;

    bool SetCommMask(std::uint32_t mask) override
    {
        std::lock_guard<std::mutex> lock(FLock);
        FMask = mask;
        FEvents = 0;
        FSampleLines = false;
        if (mask & kLineEvents) {
            FLastSample = SampleLines();
            FSampleLines = FLastSample.haveCounts || FLastSample.haveModem;
        }
        Wake(FWakeWrite);  // the monitor picks up the new timing
        return true;
    }

    bool ClearCommError(std::uint32_t* errors, TComStat* stat) override
    {
        std::lock_guard<std::mutex> lock(FLock);
        PumpWrite();
        if (errors)
            *errors = FErrors;
        FErrors = 0;
        if (stat) {
            int inKernel = 0;
            if (::ioctl(FFd, FIONREAD, &inKernel) != 0 || inKernel < 0)
                inKernel = 0;  // hung up: only what we hold counts
            int outKernel = 0;
            if (::ioctl(FFd, TIOCOUTQ, &outKernel) != 0 || outKernel < 0)
                outKernel = 0;
            stat->Flags = 0;
            stat->cbInQue = std::uint32_t(RxSize() + std::size_t(inKernel));
            stat->cbOutQue = std::uint32_t(FTx.size() - FTxHead + std::size_t(outKernel));
        }
        return true;
    }

    bool ClearCommErrorHeld(std::uint32_t* errors, TComStat* stat) override
    {
        std::lock_guard<std::mutex> lock(FLock);
        PumpWrite();
        if (errors)
            *errors = FErrors;
        FErrors = 0;
        if (stat) {
            stat->Flags = 0;
            stat->cbInQue = std::uint32_t(RxSize());
            stat->cbOutQue = std::uint32_t(FTx.size() - FTxHead);
        }
        return true;
    }

    bool PurgeComm(std::uint32_t flags) override
    {
        std::lock_guard<std::mutex> lock(FLock);
        bool ok = true;
        if (flags & C32::kPurgeRxClear) {
            FRx.clear();
            FRxHead = 0;
            if (::tcflush(FFd, TCIFLUSH) != 0) {
                Fail(errno);
                ok = false;
            }
        }
        if ((flags & C32::kPurgeTxAbort) && FTxState == TTx::Running) {
            FTx.clear();
            FTxHead = 0;
            FTxState = TTx::Aborted;
        }
        if (flags & C32::kPurgeTxClear) {
            if (::tcflush(FFd, TCOFLUSH) != 0) {
                Fail(errno);
                ok = false;
            }
        }
        return ok;
    }

    bool EscapeCommFunction(std::uint32_t code) override
    {
        int r;
        int bits;
        switch (code) {
        case C32::kSetXoff:
            r = ::tcflow(FFd, TCOOFF);
            break;
        case C32::kSetXon:
            r = ::tcflow(FFd, TCOON);
            break;
        case C32::kSetRts:
        case C32::kClrRts:
            bits = TIOCM_RTS;
            r = ::ioctl(FFd, code == C32::kSetRts ? TIOCMBIS : TIOCMBIC, &bits);
            break;
        case C32::kSetDtr:
        case C32::kClrDtr:
            bits = TIOCM_DTR;
            r = ::ioctl(FFd, code == C32::kSetDtr ? TIOCMBIS : TIOCMBIC, &bits);
            break;
        case C32::kSetBreak:
            r = ::ioctl(FFd, TIOCSBRK);
            break;
        case C32::kClrBreak:
            r = ::ioctl(FFd, TIOCCBRK);
            break;
        default:
            Fail(EINVAL);
            return false;
        }
        if (r != 0) {
            Fail(errno);  // ENOTTY on a pseudo-terminal for the modem lines
            return false;
        }
        return true;
    }

    bool GetCommModemStatus(std::uint32_t& status) override
    {
        int bits = 0;
        if (::ioctl(FFd, TIOCMGET, &bits) != 0) {
            Fail(errno);
            return false;
        }
        status = ModemBits(bits);
        return true;
    }

    bool ReadQueued(void* buf, std::int32_t count) override;
    TWriteResult Write(const void* buf, std::int32_t count, std::int32_t& written) override;

    bool WriteRunning() override
    {
        std::lock_guard<std::mutex> lock(FLock);
        PumpWrite();
        return FTxState == TTx::Running;
    }

    TWaitResult WaitCommEvent(const TSignal& close, std::uint32_t& status) override;

private:
    enum class TTx { Idle, Running, Done, Failed, Aborted };

    static constexpr std::size_t kMinRxLimit = 64 * 1024;
    static constexpr std::size_t kChunk = 4096;
    static constexpr std::uint32_t kLineEvents =
        C32::kEvBreak | C32::kEvCTS | C32::kEvDSR | C32::kEvError | C32::kEvRing | C32::kEvRlsd;
    // Lines without an event of their own are sampled at this interval.
    static constexpr int kLineSampleMs = 50;
    static constexpr int kTxEmptySampleMs = 10;

    static std::uint32_t ModemBits(int bits)
    {
        std::uint32_t status = 0;
        if (bits & TIOCM_CTS)
            status |= C32::kMsCTS;
        if (bits & TIOCM_DSR)
            status |= C32::kMsDSR;
        if (bits & TIOCM_RNG)
            status |= C32::kMsRing;
        if (bits & TIOCM_CAR)
            status |= C32::kMsRlsd;
        return status;
    }

    std::size_t RxSize() const { return FRx.size() - FRxHead; }

    void RxTake(void* buf, std::size_t count)
    {
        std::memcpy(buf, FRx.data() + FRxHead, count);
        FRxHead += count;
        if (FRxHead == FRx.size()) {
            FRx.clear();
            FRxHead = 0;
        } else if (FRxHead > FRx.size() / 2) {
            FRx.erase(FRx.begin(), FRx.begin() + std::ptrdiff_t(FRxHead));
            FRxHead = 0;
        }
    }

    TLineSample SampleLines() const
    {
        TLineSample sample;
#if defined(TIOCGICOUNT)
        serial_icounter_struct counts{};
        if (::ioctl(FFd, TIOCGICOUNT, &counts) == 0) {
            sample.haveCounts = true;
            sample.cts = std::uint32_t(counts.cts);
            sample.dsr = std::uint32_t(counts.dsr);
            sample.rng = std::uint32_t(counts.rng);
            sample.dcd = std::uint32_t(counts.dcd);
            sample.brk = std::uint32_t(counts.brk);
            sample.frame = std::uint32_t(counts.frame);
            sample.overrun = std::uint32_t(counts.overrun);
            sample.parity = std::uint32_t(counts.parity);
            sample.bufOverrun = std::uint32_t(counts.buf_overrun);
        }
#endif
        int bits = 0;
        if (::ioctl(FFd, TIOCMGET, &bits) == 0) {
            sample.haveModem = true;
            sample.modem = ModemBits(bits);
        }
        return sample;
    }

    // Moves what the device has received into our queue; called with FLock held.
    void Receive(bool hungUp);
    // Sends more of a pending write; called with FLock held.
    void PumpWrite();

    const int FFd;
    const bool FExclusive;  // TIOCEXCL set by us
    const int FWakeRead;
    const int FWakeWrite;
    TCommTimeouts FTimeouts;  // user-interface thread only

    std::mutex FLock;  // everything below
    TDCB FKept;        // members termios has no place for
    std::vector<std::uint8_t> FRx;
    std::size_t FRxHead = 0;
    std::size_t FRxLimit = kMinRxLimit;
    std::uint32_t FErrors = 0;
    std::uint32_t FMask = 0;
    std::uint32_t FEvents = 0;  // occurred, not yet reported
    bool FGone = false;
    std::vector<std::uint8_t> FTx;
    std::size_t FTxHead = 0;
    TTx FTxState = TTx::Idle;
    bool FTxWatch = false;  // bytes went out since the last evTxEmpty
    bool FSampleLines = false;
    TLineSample FLastSample;
};

bool TPosixDevice::GetCommState(TDCB& dcb)
{
    termios t{};
    if (::tcgetattr(FFd, &t) != 0) {
        Fail(errno);
        return false;
    }
    std::lock_guard<std::mutex> lock(FLock);
    dcb = FKept;
    const speed_t code = ::cfgetospeed(&t);
    dcb.BaudRate = SpeedRate(code);
    if (dcb.BaudRate == 0)
        dcb.BaudRate = AnySpeed(FFd);
    switch (t.c_cflag & CSIZE) {
    case CS5:
        dcb.ByteSize = 5;
        break;
    case CS6:
        dcb.ByteSize = 6;
        break;
    case CS7:
        dcb.ByteSize = 7;
        break;
    default:
        dcb.ByteSize = 8;
        break;
    }
    if (!(t.c_cflag & PARENB))
        dcb.Parity = C32::kNoParity;
#if defined(CMSPAR)
    else if (t.c_cflag & CMSPAR)
        dcb.Parity = (t.c_cflag & PARODD) ? C32::kMarkParity : C32::kSpaceParity;
#endif
    else
        dcb.Parity = (t.c_cflag & PARODD) ? C32::kOddParity : C32::kEvenParity;
    if (!(t.c_cflag & CSTOPB))
        dcb.StopBits = C32::kOneStopBit;
    else
        dcb.StopBits = (dcb.ByteSize == 5 && FKept.StopBits == C32::kOne5StopBits) ? C32::kOne5StopBits
                                                                                  : C32::kTwoStopBits;
    auto setFlag = [&dcb](std::uint32_t flag, bool on) { dcb.Flags = on ? dcb.Flags | flag : dcb.Flags & ~flag; };
    setFlag(C32::kDcbBinary, true);
    setFlag(C32::kDcbParity, t.c_iflag & INPCK);
    setFlag(C32::kDcbOutX, t.c_iflag & IXON);
    setFlag(C32::kDcbInX, t.c_iflag & IXOFF);
    // CRTSCTS stands for both the CTS output handshake and RTS handshake;
    // the kept members say which, unless someone else changed the line.
    const std::uint32_t rts = (dcb.Flags & C32::kDcbRtsControlMask) >> C32::kDcbRtsControlShift;
    const bool keptHardware = (dcb.Flags & C32::kDcbOutxCtsFlow) || rts == C32::kControlHandshake;
    const bool hardware = (t.c_cflag & CRTSCTS) != 0;
    if (hardware != keptHardware) {
        setFlag(C32::kDcbOutxCtsFlow, hardware);
        const std::uint32_t newRts = hardware ? C32::kControlHandshake
                                              : (rts == C32::kControlHandshake ? C32::kControlOn : rts);
        dcb.Flags = (dcb.Flags & ~C32::kDcbRtsControlMask) | (newRts << C32::kDcbRtsControlShift);
    }
    dcb.XonChar = char(t.c_cc[VSTART]);
    dcb.XoffChar = char(t.c_cc[VSTOP]);
    return true;
}

bool TPosixDevice::SetCommState(const TDCB& dcb)
{
    // All or nothing, as a line-settings record is: check before changing.
    speed_t code = B0;
    const bool standardRate = SpeedCode(dcb.BaudRate, code);
    if (!LineSettingsValid(dcb, standardRate)) {
        Fail(EINVAL);
        return false;
    }
    termios t{};
    if (::tcgetattr(FFd, &t) != 0) {
        Fail(errno);
        return false;
    }
    MakeRaw(t);
    SetLineBits(t, dcb);
    const int error = standardRate ? SetStandardSpeed(FFd, t, code) : SetAnySpeed(FFd, t, dcb.BaudRate);
    if (error != 0) {
        Fail(error);
        return false;
    }
    SetModemLines(FFd, dcb);

    std::lock_guard<std::mutex> lock(FLock);
    FKept = dcb;
    return true;
}

void TPosixDevice::Receive(bool hungUp)
{
    std::uint8_t scratch[kChunk];
    // Bounded, so a flood cannot hold the lock for long; poll comes back.
    for (int round = 0; round < 16; ++round) {
        const std::size_t room = FRxLimit > RxSize() ? FRxLimit - RxSize() : 0;
        const std::size_t want = room > 0 ? std::min(room, kChunk) : kChunk;
        const ssize_t n = ::read(FFd, scratch, want);
        if (n > 0) {
            if (room == 0) {
                // Our queue is full: the bytes are lost, as on a full driver queue.
                FErrors |= C32::kCeRxOver;
                FEvents |= C32::kEvError;
                continue;
            }
            FRx.insert(FRx.end(), scratch, scratch + n);
            FEvents |= C32::kEvRxChar;
            if ((FMask & C32::kEvRxFlag) && std::memchr(scratch, static_cast<unsigned char>(FKept.EvtChar), std::size_t(n)))
                FEvents |= C32::kEvRxFlag;
            if (std::size_t(n) < want)
                return;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (hungUp)
                FGone = true;
            return;
        }
        // 0 is end of file (hung up; VMIN 1 gives EAGAIN when merely
        // empty), EIO a device that went away.
        FGone = true;
        return;
    }
}

void TPosixDevice::PumpWrite()
{
    while (FTxState == TTx::Running && FTxHead < FTx.size()) {
        const ssize_t n = ::write(FFd, FTx.data() + FTxHead, FTx.size() - FTxHead);
        if (n > 0) {
            FTxHead += std::size_t(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return;
        if (n < 0 && MeansDeviceGone(errno))
            FGone = true;
        FTxState = TTx::Failed;
    }
    if (FTxState == TTx::Running) {
        FTxState = TTx::Done;
        FTxWatch = true;
    }
    if (FTxState != TTx::Running) {
        FTx.clear();
        FTx.shrink_to_fit();
        FTxHead = 0;
    }
}

bool TPosixDevice::ReadQueued(void* buf, std::int32_t count)
{
    std::lock_guard<std::mutex> lock(FLock);
    if (count == 0)
        return true;
    // Top up from the device only as far as asked, so that what stays in
    // the kernel queue is still reported as an arrival by the monitor.
    std::uint8_t scratch[kChunk];
    while (RxSize() < std::size_t(count)) {
        const std::size_t want = std::min(std::size_t(count) - RxSize(), kChunk);
        const ssize_t n = ::read(FFd, scratch, want);
        if (n > 0) {
            FRx.insert(FRx.end(), scratch, scratch + n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        break;
    }
    if (RxSize() < std::size_t(count)) {
        Fail(EAGAIN);
        return false;
    }
    RxTake(buf, std::size_t(count));
    return true;
}

TWriteResult TPosixDevice::Write(const void* buf, std::int32_t count, std::int32_t& written)
{
    std::lock_guard<std::mutex> lock(FLock);
    written = 0;
    if (FTxState == TTx::Running) {
        Fail(EBUSY);
        return TWriteResult::Failed;
    }
    ssize_t n;
    do
        n = ::write(FFd, buf, std::size_t(count));
    while (n < 0 && errno == EINTR);
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
        const int error = errno;
        if (MeansDeviceGone(error)) {
            // The monitor may not have seen the hang-up yet: it ends now.
            FGone = true;
            Wake(FWakeWrite);
        }
        Fail(error);
        return TWriteResult::Failed;
    }
    if (n < 0)
        n = 0;
    if (n == count) {
        written = count;
        FTxWatch = true;
        if (FMask & C32::kEvTxEmpty)
            Wake(FWakeWrite);
        return TWriteResult::Done;
    }
    // The caller may reuse its buffer at once: keep the rest ourselves and
    // let the monitor send it as the device takes it.
    const auto* bytes = static_cast<const std::uint8_t*>(buf);
    FTx.assign(bytes + n, bytes + count);
    FTxHead = 0;
    FTxState = TTx::Running;
    written = std::int32_t(n);
    Wake(FWakeWrite);
    return TWriteResult::Pending;
}

TWaitResult TPosixDevice::WaitCommEvent(const TSignal& close, std::uint32_t& status)
{
    for (;;) {
        int timeout = -1;
        bool wantOut = false;
        {
            std::lock_guard<std::mutex> lock(FLock);
            const std::uint32_t events = FEvents & FMask;
            FEvents = 0;  // events outside the mask are not reported, now or later
            if (events) {
                status = events;
                return TWaitResult::Events;
            }
            if (FGone)
                return TWaitResult::DeviceLost;
            wantOut = FTxState == TTx::Running;
            if (FSampleLines)
                timeout = kLineSampleMs;
            if ((FMask & C32::kEvTxEmpty) && FTxWatch)
                timeout = timeout < 0 ? kTxEmptySampleMs : std::min(timeout, kTxEmptySampleMs);
        }

        pollfd fds[3] = {};
        fds[0].fd = int(close.NativeHandle());
        fds[0].events = POLLIN;
        fds[1].fd = FFd;
        fds[1].events = short(POLLIN | (wantOut ? POLLOUT : 0));
        fds[2].fd = FWakeRead;
        fds[2].events = POLLIN;
        const int r = ::poll(fds, 3, timeout);
        if (r < 0) {
            if (errno == EINTR)
                continue;
            Fail(errno);
            return TWaitResult::Failed;
        }
        if (fds[0].revents)
            return TWaitResult::Closed;  // the close signal wins over everything else
        if (fds[2].revents & POLLIN)
            DrainWake(FWakeRead);
        if ((fds[1].revents | fds[2].revents) & POLLNVAL) {
            Fail(EBADF);
            return TWaitResult::Failed;
        }

        std::lock_guard<std::mutex> lock(FLock);
        const short re = fds[1].revents;
        const bool hungUp = (re & (POLLHUP | POLLERR)) != 0;
        if (re & (POLLIN | POLLHUP | POLLERR))
            Receive(hungUp);  // what is left before a hang-up is still delivered
        if (re & POLLOUT)
            PumpWrite();
        if (FSampleLines) {
            const TLineSample now = SampleLines();
            FEvents |= LineEvents(FLastSample, now, FErrors);
            FLastSample = now;
        }
        if ((FMask & C32::kEvTxEmpty) && FTxWatch && FTxState != TTx::Running) {
            int pending = 0;
            if (::ioctl(FFd, TIOCOUTQ, &pending) != 0 || pending <= 0) {
                FTxWatch = false;
                FEvents |= C32::kEvTxEmpty;
            }
        }
    }
}

}  // namespace

void SetLastError(int code)
{
    t_lastError = code;
}

int GetLastError()
{
    return t_lastError;
}

int BusyError()
{
    return EBUSY;
}

TSignal::TSignal()
{
    int readFd = -1;
    int writeFd = -1;
    if (MakeWakePair(readFd, writeFd)) {
        FHandle = readFd;
        FSetHandle = writeFd;
    } else {
        Fail(errno);
    }
}

TSignal::~TSignal()
{
    if (FSetHandle != FHandle && FSetHandle >= 0)
        ::close(int(FSetHandle));
    if (FHandle >= 0)
        ::close(int(FHandle));
}

bool TSignal::Valid() const
{
    return FHandle >= 0;
}

void TSignal::Set()
{
    // Never read back: the descriptor stays readable, so the signal stays set.
    if (FSetHandle >= 0)
        Wake(int(FSetHandle));
}

std::unique_ptr<TCommDevice> TCommDevice::Open(const QString& name)
{
    QString path = name;
    // Names in the other platform's device namespace.
    if (path.startsWith(QLatin1String("\\\\.\\")))
        path.remove(0, 4);
    const QByteArray local = EncodeFileName(path);
    if (local.isEmpty()) {
        Fail(ENOENT);
        return nullptr;
    }

    int fd;
    do
        fd = ::open(local.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        Fail(errno);
        return nullptr;
    }
    bool exclusive = false;
    auto failed = [&fd, &exclusive](int code) -> std::unique_ptr<TCommDevice> {
        if (exclusive)
            ::ioctl(fd, TIOCNXCL);
        CloseFd(fd);
        Fail(code);
        return nullptr;
    };

    termios t{};
    if (::tcgetattr(fd, &t) != 0)
        return failed(errno == EINVAL ? ENOTTY : errno);  // not a terminal line: a file, /dev/null, ...
    // Both, because TIOCEXCL alone races with another opener doing the same
    // and does not hold against root; flock does. A pseudo-terminal keeps
    // TIOCEXCL past its last close, so a run killed before it could clear
    // the flag would lock everyone but root out until the other side closes;
    // there the flock alone keeps our own instances apart.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
        return failed(errno == EWOULDBLOCK ? EBUSY : errno);
    if (!IsPseudoTerminal(fd)) {
        if (::ioctl(fd, TIOCEXCL) != 0)
            return failed(errno);
        exclusive = true;
    }

    // Raw at once: the frames carry every byte value, and a cooked line
    // would turn 0x0A into 0x0D 0x0A and echo what it receives.
    MakeRaw(t);
    if (::tcsetattr(fd, TCSANOW, &t) != 0)
        return failed(errno);

    int wakeRead = -1;
    int wakeWrite = -1;
    if (!MakeWakePair(wakeRead, wakeWrite))
        return failed(errno);
    return std::make_unique<TPosixDevice>(fd, exclusive, wakeRead, wakeWrite, t);
}

}  // namespace C32Os
