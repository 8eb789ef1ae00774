// No pseudo-terminal known to this build: the simulated module cannot
// start, and says so.

#include "sim/SimTerminal.h"

#include "base/NotSupported.h"

#include <cerrno>

// Empty: no member in this file touches state_, which the defaulted constructor leaves null.
struct TSimTerminal::TState {
};

TSimTerminal::TSimTerminal() = default;
TSimTerminal::~TSimTerminal() = default;

bool TSimTerminal::Open(QString* error)
{
    // Every Open fails with NotSupportedHere's text, so the module never gets a terminal.
    if (error)
        *error = NotSupportedHere();
    return false;
}

void TSimTerminal::Close() {}
QString TSimTerminal::DevicePath() const { return QString(); }
TSimTerminal::TWait TSimTerminal::WaitReadable(int) { return TWait::Failed; }
bool TSimTerminal::Sleep(std::int64_t) { return false; }
std::size_t TSimTerminal::Read(std::uint8_t*, std::size_t) { return 0; }
bool TSimTerminal::WriteAll(const std::uint8_t*, std::size_t) { return false; }
void TSimTerminal::Wake() {}
void TSimTerminal::SharpenTimers() {}

bool TSimTerminal::MakeLink(const QString&, const QString&)
{
    // Sets errno because callers report a failed link with strerror(errno), as the simulator's
    // main does.
    errno = kNotSupportedErrno;
    return false;
}
