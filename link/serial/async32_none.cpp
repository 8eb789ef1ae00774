// The serial component where this build knows no serial device: every open
// fails with ENOTSUP ("not supported here"), which the component reports
// as any other failed open.

#include "link/serial/async32_backend.h"

#include "base/NotSupported.h"

namespace C32Os {

namespace {

thread_local int t_lastError = 0;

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

TSignal::TSignal() = default;
TSignal::~TSignal() = default;

bool TSignal::Valid() const
{
    return false;
}

void TSignal::Set()
{
}

std::unique_ptr<TCommDevice> TCommDevice::Open(const QString&)
{
    SetLastError(kNotSupportedErrno);
    return nullptr;
}

}  // namespace C32Os
