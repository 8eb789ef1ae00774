#pragma once

#include <QString>

#include <cerrno>

// What a part of the system this build has no implementation for says
// when it is asked to act: a failure the callers report as any other.
inline QString NotSupportedHere()
{
    return QStringLiteral("not supported here");
}

// The errno that goes with it, for interfaces that speak in errno values.
inline constexpr int kNotSupportedErrno = ENOTSUP;
