/*
 * Gives the simulated module a Linux pseudo-terminal. Open creates the master, keeps its own slave
 * descriptor open, sets the line raw at 115200 baud, makes the master non-blocking and adds an
 * eventfd for wake-ups. The worker waits with WaitReadable or Sleep, both of which poll that
 * eventfd beside their own wait, and takes bytes with Read. Any thread may call WriteAll, which
 * shares the io mutex with Close around the master. Close and the start of Open reset every
 * descriptor to -1, so both may be called again and again.
 */
#include "sim/SimTerminal.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <mutex>

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/prctl.h>
#include <termios.h>
#include <unistd.h>

namespace {

constexpr std::int64_t kNsPerSecond = 1'000'000'000;

QString ErrnoText(const char* what)
{
    return QStringLiteral("%1: %2").arg(QString::fromLatin1(what), QString::fromLocal8Bit(std::strerror(errno)));
}

void CloseFd(int& fd)
{
    // -1 marks a closed descriptor, so a second Close, or the destructor after Close, closes
    // nothing twice.
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

} // namespace

struct TSimTerminal::TState {
    std::mutex io;  // one writer on the master at a time, and none while it closes
    int master = -1;
    int slaveKeeper = -1;
    int wake = -1;  // an eventfd, readable once woken
    QString device;
};

TSimTerminal::TSimTerminal()
    : state_(std::make_unique<TState>())
{
}

TSimTerminal::~TSimTerminal()
{
    Close();
}

bool TSimTerminal::Open(QString* error)
{
    Close();
    TState& s = *state_;
    // Takes the text from errno before Close runs, since its close calls could overwrite errno,
    // and then leaves no descriptor half open.
    auto fail = [&](const char* what) {
        if (error)
            *error = ErrnoText(what);
        Close();
        return false;
    };
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0)
        return fail("posix_openpt");
    {
        // Stored under the lock because WriteAll, on another thread, reads master under the same
        // lock.
        std::lock_guard<std::mutex> io(s.io);
        s.master = master;
    }
    if (grantpt(master) != 0)
        return fail("grantpt");
    if (unlockpt(master) != 0)
        return fail("unlockpt");
    char name[128] = {};
    if (ptsname_r(master, name, sizeof name) != 0)
        return fail("ptsname_r");

    // Holding the slave open ourselves keeps the master from reporting a
    // hang-up (and poll from returning at once) while no tool is attached.
    s.slaveKeeper = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (s.slaveKeeper < 0)
        return fail("open slave");
    // Raw mode and speed are set through the slave, which is the side the tool opens, so the
    // tool's port starts with these settings.
    termios tio{};
    if (tcgetattr(s.slaveKeeper, &tio) != 0)
        return fail("tcgetattr");
    cfmakeraw(&tio);
    cfsetispeed(&tio, B115200);
    cfsetospeed(&tio, B115200);
    if (tcsetattr(s.slaveKeeper, TCSANOW, &tio) != 0)
        return fail("tcsetattr");

    // Non-blocking, so Read returns 0 at once on an empty line and WriteAll fails with EAGAIN
    // instead of hanging when the tool stops reading.
    const int flags = fcntl(master, F_GETFL);
    if (flags < 0 || fcntl(master, F_SETFL, flags | O_NONBLOCK) != 0)
        return fail("fcntl");
    s.wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (s.wake < 0)
        return fail("eventfd");
    s.device = QString::fromLocal8Bit(name);
    return true;
}

void TSimTerminal::Close()
{
    TState& s = *state_;
    {
        std::lock_guard<std::mutex> io(s.io);
        // Closed under the lock, so a WriteAll on another thread either finishes first or then
        // sees master as -1 and returns false.
        CloseFd(s.master);
    }
    CloseFd(s.slaveKeeper);
    CloseFd(s.wake);
}

QString TSimTerminal::DevicePath() const
{
    return state_->device;
}

TSimTerminal::TWait TSimTerminal::WaitReadable(int timeoutMs)
{
    TState& s = *state_;
    pollfd fds[2] = {{s.wake, POLLIN, 0}, {s.master, POLLIN, 0}};
    const int r = ::poll(fds, 2, timeoutMs);
    // A signal that interrupts poll counts as Timeout, so the caller simply waits again.
    if (r < 0)
        return errno == EINTR ? TWait::Timeout : TWait::Failed;
    // The eventfd is checked first and is never read, so after one Wake every later wait returns
    // Woken, even when bytes are waiting.
    if (fds[0].revents)
        return TWait::Woken;
    if (r == 0)
        return TWait::Timeout;
    if (fds[1].revents & POLLIN)
        return TWait::Readable;
    if (fds[1].revents & (POLLHUP | POLLERR | POLLNVAL))
        return TWait::HungUp;
    return TWait::Timeout;
}

bool TSimTerminal::Sleep(std::int64_t ns)
{
    pollfd pfd{state_->wake, POLLIN, 0};
    // Splits the nanoseconds, for example 1'500'000'000 into {1 s, 500'000'000 ns}. ppoll returns
    // 1 only when the eventfd is readable, which gives false; a timeout of 0, or any failure,
    // counts as a full sleep.
    const timespec ts{static_cast<time_t>(ns / kNsPerSecond), static_cast<long>(ns % kNsPerSecond)};
    return ppoll(&pfd, 1, &ts, nullptr) <= 0;
}

std::size_t TSimTerminal::Read(std::uint8_t* data, std::size_t size)
{
    const ssize_t n = ::read(state_->master, data, size);
    // Read errors, EAGAIN on an empty line included, count as nothing read.
    return n > 0 ? static_cast<std::size_t>(n) : 0;
}

bool TSimTerminal::WriteAll(const std::uint8_t* data, std::size_t size)
{
    TState& s = *state_;
    std::lock_guard<std::mutex> io(s.io);
    while (size > 0) {
        if (s.master < 0)
            return false;
        const ssize_t done = ::write(s.master, data, size);
        if (done < 0) {
            // A write cut short by a signal is tried again; a partial write moves data on and
            // writes the rest.
            if (errno == EINTR)
                continue;
            return false;  // nobody reads the replies (EAGAIN) or the line is gone
        }
        data += done;
        size -= static_cast<std::size_t>(done);
    }
    return true;
}

void TSimTerminal::Wake()
{
    const std::uint64_t one = 1;
    // Adds 1 to the eventfd counter, which makes it readable for every later poll until the next
    // Open creates a new one.
    [[maybe_unused]] const ssize_t n = ::write(state_->wake, &one, sizeof one);
}

void TSimTerminal::SharpenTimers()
{
    // Timer slack of 1000 ns, that is 1 µs, for the calling thread only.
    prctl(PR_SET_TIMERSLACK, 1000UL, 0UL, 0UL, 0UL);
}

bool TSimTerminal::MakeLink(const QString& target, const QString& path)
{
    return ::symlink(QFile::encodeName(target).constData(), QFile::encodeName(path).constData()) == 0;
}
