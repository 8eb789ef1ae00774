/*
 * Turns an errno code into standard output's failure message.
 */
#include "cli/StandardOutput.h"

#include <cstring>

QString StandardOutputFailure(int error)
{
    return QStringLiteral("Cannot write to standard output: %1.").arg(QString::fromLocal8Bit(std::strerror(error)));
}
