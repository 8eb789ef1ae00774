/*
 * Sets and reads any baud rate through the termios2 ioctls on the listed architectures; elsewhere
 * AnySpeedSupported is false, SetAnySpeed gives EINVAL and AnySpeed gives 0.
 */
#include "link/serial/Termios2_linux.h"

#include <algorithm>
#include <cerrno>
#include <iterator>

#include <sys/ioctl.h>

#if defined(__x86_64__) || defined(__i386__) || defined(__aarch64__) || defined(__arm__) || defined(__riscv)
#define QRXM_HAVE_TERMIOS2 1
namespace {
struct TTermios2
{
    tcflag_t c_iflag;
    tcflag_t c_oflag;
    tcflag_t c_cflag;
    tcflag_t c_lflag;
    cc_t c_line;
    cc_t c_cc[19];
    speed_t c_ispeed;
    speed_t c_ospeed;
};
constexpr unsigned long kTcGets2 = _IOR('T', 0x2A, TTermios2);
constexpr unsigned long kTcSets2 = _IOW('T', 0x2B, TTermios2);
constexpr tcflag_t kBOther = 0010000;
}  // namespace
#endif

namespace C32Os {

bool AnySpeedSupported()
{
#if defined(QRXM_HAVE_TERMIOS2)
    return true;
#else
    return false;
#endif
}

int SetAnySpeed(int fd, const termios& t, std::uint32_t rate)
{
#if defined(QRXM_HAVE_TERMIOS2)
    TTermios2 t2{};
    // Current settings are read first, so fields not copied from t, such as c_line, keep the
    // kernel's values.
    if (::ioctl(fd, kTcGets2, &t2) != 0)
        return errno;
    t2.c_iflag = t.c_iflag;
    t2.c_oflag = t.c_oflag;
    // Clearing the speed codes and setting BOTHER makes the kernel take c_ispeed and c_ospeed, so
    // a rate like 250000 lands in both.
    t2.c_cflag = t.c_cflag & ~(CBAUD | CIBAUD);
    t2.c_cflag |= kBOther;  // input speed 0: the same as the output's
    t2.c_lflag = t.c_lflag;
    // Copies only min(19, NCCS) control characters so neither array is overrun.
    std::copy_n(t.c_cc, std::min<std::size_t>(std::size(t2.c_cc), NCCS), t2.c_cc);
    t2.c_ispeed = rate;
    t2.c_ospeed = rate;
    return ::ioctl(fd, kTcSets2, &t2) != 0 ? errno : 0;
#else
    (void)fd;
    (void)t;
    (void)rate;
    return EINVAL;
#endif
}

std::uint32_t AnySpeed(int fd)
{
#if defined(QRXM_HAVE_TERMIOS2)
    TTermios2 t2{};
    if (::ioctl(fd, kTcGets2, &t2) == 0)
        return t2.c_ospeed;
#else
    (void)fd;
#endif
    return 0;
}

}  // namespace C32Os
