// Whole files where this build knows no safe way to replace one: every
// write is refused, and nothing the user has is touched.

#include "base/WholeFile.h"

#include "base/NotSupported.h"

namespace {

template <typename T>
T Refused(QString* reason, T result)
{
    if (reason)
        *reason = NotSupportedHere();
    return result;
}

} // namespace

bool WriteWholeFile(const QString&, const QByteArray&, QString*, QString* reason)
{
    return Refused(reason, false);
}

int OpenGrowingFile(const QString&, const QByteArray&, QString*, QString* reason)
{
    return Refused(reason, -1);
}

int CloseGrowingFile(int)
{
    return kNotSupportedErrno;
}

int AppendRows(int, qint64&, const QByteArray&)
{
    return kNotSupportedErrno;
}

WholeFileRead ReadWholeFile(const QString&, qint64)
{
    WholeFileRead read;
    read.reason = NotSupportedHere();
    return read;
}
