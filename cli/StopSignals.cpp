/*
 * On Unix, SIGINT and SIGTERM get a handler that writes the signal number as one byte into a
 * non-blocking pipe. A socket notifier on the read end calls Drain in the event loop, which
 * empties the pipe and emits Raised with the last number read. The destructor puts the previous
 * handlers back and closes the pipe. Elsewhere, every member does nothing.
 */
#include "cli/StopSignals.h"

#include <QSocketNotifier>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM};
int g_pipe[2] = {-1, -1};
struct sigaction g_previous[2];

extern "C" void OnStopSignal(int signalNumber)
{
    // errno is saved and restored because write may change it while the interrupted code is in the
    // middle of reading it.
    const int savedErrno = errno;
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    // A full pipe already holds a pending stop; losing this byte loses nothing.
    [[maybe_unused]] const ssize_t written = ::write(g_pipe[1], &byte, 1);
    errno = savedErrno;
}

} // namespace

TStopSignals::TStopSignals(QObject* parent)
    : QObject(parent)
{
    // An open pipe means another instance holds the handlers. This object then installs nothing
    // and keeps notifier_ null, so its destructor leaves the handlers alone.
    if (g_pipe[0] >= 0 || ::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;  // one instance at a time
    notifier_ = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &TStopSignals::Drain);
    struct sigaction action = {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int i = 0; i < 2; ++i)
        sigaction(kSignals[i], &action, &g_previous[i]);
}

TStopSignals::~TStopSignals()
{
    if (!notifier_)
        return;
    for (int i = 0; i < 2; ++i)
        sigaction(kSignals[i], &g_previous[i], nullptr);
    delete notifier_;
    ::close(g_pipe[0]);
    ::close(g_pipe[1]);
    g_pipe[0] = g_pipe[1] = -1;
}

void TStopSignals::Drain()
{
    unsigned char byte = 0;
    int last = 0;
    // The read end is non-blocking, so the loop stops once the pipe is empty instead of waiting.
    while (::read(g_pipe[0], &byte, 1) == 1)
        last = byte;
    // last stays 0 only when no byte was read, since signal numbers are never 0. Several signals
    // that piled up give a single Raised.
    if (last != 0)
        emit Raised(last);
}

#else

TStopSignals::TStopSignals(QObject* parent) : QObject(parent) {}
TStopSignals::~TStopSignals() = default;
void TStopSignals::Drain() {}

#endif
