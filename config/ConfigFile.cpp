/*
 * Reads a configuration file whole, within TIniFile's size limit, and decides whether it can be
 * loaded. A failed read gives the read's reason. A text that parses but holds none of the format's
 * keys is refused too, so it cannot load as all defaults.
 */
#include "config/ConfigFile.h"

#include <QDir>

#include "config/FieldTable.h"
#include "base/WholeFile.h"

QString ConfigReadFailure(const QString& path, const QString& reason)
{
    return QStringLiteral("Cannot read configuration file %1: %2").arg(QDir::toNativeSeparators(path), reason);
}

bool HoldsConfiguration(const TIniFile& ini)
{
    using namespace SpecialKeys;
    for (FieldId id : FileOrder()) {
        const FieldDef& f = Field(id);
        // Fields without a section, such as TST, are skipped.
        if (f.iniSection && ini.ValueExists(QString::fromLatin1(f.iniSection), QString::fromLatin1(f.iniKey)))
            return true;
    }
    for (const char* key : {Rsense, Fullsteps, Velocity, Acceleration}) {
        if (ini.ValueExists(QString::fromLatin1(Section), QString::fromLatin1(key)))
            return true;
    }
    return false;
}

ConfigFileRead ReadConfigFile(const QString& path)
{
    ConfigFileRead file;
    const WholeFileRead read = ReadWholeFile(path, TIniFile::kMaxFileSize);
    if (read.outcome != WholeFileRead::Outcome::Read) {
        file.failure = ConfigReadFailure(path, read.reason);
        return file;
    }
    file.ini = TIniFile::FromText(read.bytes);
    if (!HoldsConfiguration(file.ini))
        file.failure = QStringLiteral("%1 is not a configuration file.").arg(QDir::toNativeSeparators(path));
    return file;
}
