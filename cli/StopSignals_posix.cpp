/*
 * SIGINT, SIGTERM and SIGHUP share one handler. It sets a flag that Requested reads and writes the
 * signal number into a non-blocking pipe, whose read end is the WakeHandle that poll-based waits
 * watch. Listen later hangs a socket notifier on that same end, so Drain emits Raised from the
 * event loop. SIGPIPE and SIGXFSZ are ignored while an instance lives, and the destructor restores
 * every saved action.
 */
#include "cli/StopSignals.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int kHandled = sizeof kStopSignals / sizeof kStopSignals[0];
int g_pipe[2] = {-1, -1};
// volatile sig_atomic_t is the type a handler may set and normal code may then read reliably.
volatile sig_atomic_t g_requested = 0;
struct sigaction g_previous[kHandled];
struct sigaction g_previousPipe;
struct sigaction g_previousFileSize;

extern "C" void OnStopSignal(int signalNumber)
{
    const int savedErrno = errno;
    g_requested = 1;
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    // A full pipe already holds a pending stop; losing this byte loses nothing.
    [[maybe_unused]] const ssize_t written = ::write(g_pipe[1], &byte, 1);
    errno = savedErrno;
}

} // namespace

TStopSignals::TStopSignals(QObject* parent)
    : QObject(parent)
{
    if (g_pipe[0] >= 0 || ::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;  // one instance at a time
    installed_ = true;
    // Reset so that a request from an earlier instance does not end this run.
    g_requested = 0;
    struct sigaction action = {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART lets system calls that the handler interrupts resume instead of failing with
    // EINTR wherever the system restarts them.
    action.sa_flags = SA_RESTART;
    for (int i = 0; i < kHandled; ++i)
        sigaction(kStopSignals[i], &action, &g_previous[i]);
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, &g_previousPipe);
    sigaction(SIGXFSZ, &ignore, &g_previousFileSize);
}

TStopSignals::~TStopSignals()
{
    if (!installed_)
        return;
    // Actions come back in the reverse order of installing them.
    sigaction(SIGXFSZ, &g_previousFileSize, nullptr);
    sigaction(SIGPIPE, &g_previousPipe, nullptr);
    for (int i = 0; i < kHandled; ++i)
        sigaction(kStopSignals[i], &g_previous[i], nullptr);
    delete notifier_;
    ::close(g_pipe[0]);
    ::close(g_pipe[1]);
    g_pipe[0] = g_pipe[1] = -1;
}

void TStopSignals::Listen()
{
    // Does nothing without handlers or when already listening. A byte written before Listen is
    // still in the pipe, so the new notifier fires at once and that request is delivered too.
    if (!installed_ || notifier_)
        return;
    notifier_ = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &TStopSignals::Drain);
}

bool TStopSignals::Requested()
{
    return g_requested != 0;
}

int TStopSignals::WakeHandle()
{
    // g_pipe[0] is reset to -1 by the destructor, so this is -1 whenever no instance is installed.
    return g_pipe[0];
}

void TStopSignals::Drain()
{
    unsigned char byte = 0;
    int last = 0;
    // Drain leaves g_requested set, so Requested stays true after Raised has been delivered.
    while (::read(g_pipe[0], &byte, 1) == 1)
        last = byte;
    if (last != 0)
        emit Raised(last);
}
