/*
 * Moves a TConfiguration between a .953 INI file, the C export text and user-supplied names.
 * Loading first checks the file with ConfigFileProblem, then reads each register field in
 * FileOrder and the four Special keys, bringing each value into the range the window would hold.
 * Saving writes the same keys in the same order and then calls UpdateFile. GroupByName and
 * FieldByKey resolve section and key names; FieldByKey searches only the fields FileFields
 * returns, so a field the file does not store is never found.
 */
#include "python/Configuration.h"

#include <QFileInfo>
#include <QLocale>

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "config/ConfigFile.h"
#include "config/ExportText.h"
#include "config/IniFile.h"

TConfiguration LoadConfiguration(const QString& path)
{
    using namespace SpecialKeys;
    const QString problem = ConfigFileProblem(path);
    if (!problem.isEmpty())
        throw EConfigUnreadable(ConfigReadFailure(path, problem), !QFileInfo::exists(path));
    const TIniFile ini(path);
    TConfiguration c;
    for (FieldId id : FileOrder())
        c.registers[id] = FieldValueAfterSet(id, ReadFieldFromIni(ini, id));
    const double rsense = ini.ReadFloat(Section, Rsense, RsenseDefault);
    // A value that is not finite, such as NaN from a malformed entry, becomes kRsenseMin (0); any
    // other value is clamped, so 2500 reads as 1000.
    c.rsense = std::isfinite(rsense) ? std::clamp(rsense, kRsenseMin, kRsenseMax) : kRsenseMin;
    c.fullsteps = ini.ReadString(Section, Fullsteps, QString::fromLatin1(FullstepsDefault));
    c.velocity = std::clamp(ini.ReadInteger(Section, Velocity, VelocityDefault), kVelocityMin, kVelocityMax);
    c.acceleration =
        std::clamp(ini.ReadInteger(Section, Acceleration, AccelerationDefault), kAccelerationMin, kAccelerationMax);
    return c;
}

void SaveConfiguration(const TConfiguration& c, const QString& path)
{
    using namespace SpecialKeys;
    TIniFile ini(path);
    for (FieldId id : FileOrder())
        WriteFieldToIni(ini, id, c.registers[id]);
    ini.WriteFloat(Section, Rsense, c.rsense);
    ini.WriteString(Section, Fullsteps, c.fullsteps);
    ini.WriteInteger(Section, Velocity, c.velocity);
    ini.WriteInteger(Section, Acceleration, c.acceleration);
    // The file is written only here, once every key has been set in the INI object.
    ini.UpdateFile();
}

QByteArray ExportConfiguration(const TConfiguration& c, const QDateTime& when)
{
    return ExportText(c.registers, ExportDateText(when, QLocale::system()));
}

std::optional<RegisterGroup> GroupByName(const QString& name)
{
    for (RegisterGroup g : kRegisterGroups) {
        if (name.compare(QLatin1String(GroupName(g)), Qt::CaseInsensitive) == 0
            || name.compare(QLatin1String(TabCaption(g)), Qt::CaseInsensitive) == 0)
            return g;
    }
    return std::nullopt;
}

std::optional<FieldId> FieldByKey(RegisterGroup group, const QString& key)
{
    for (FieldId id : FileFields(group)) {
        if (key.compare(QLatin1String(Field(id).iniKey), Qt::CaseInsensitive) == 0)
            return id;
    }
    return std::nullopt;
}

std::vector<FieldId> FileFields(RegisterGroup group)
{
    std::vector<FieldId> out;
    for (FieldId id : FileOrder()) {
        if (Field(id).group == group)
            out.push_back(id);
    }
    return out;
}
