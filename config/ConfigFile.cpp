#include "config/ConfigFile.h"

#include <QDir>
#include <QFileInfo>

#include "config/IniFile.h"

QString ConfigReadFailure(const QString& path, const QString& reason)
{
    return QStringLiteral("Cannot read configuration file %1: %2").arg(QDir::toNativeSeparators(path), reason);
}

QString ConfigFileProblem(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return QStringLiteral("No such file");
    if (!info.isFile())
        return QStringLiteral("Not a regular file");
    return TIniFile(path).ReadError();
}
