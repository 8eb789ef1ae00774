/*
 * Loads, saves and exports a TConfig without the window. A load reads the file through
 * ReadConfigFile, which refuses a file it cannot use, and then passes each stored field and each
 * Special value through the same after-set rules the window's controls apply. A save writes the
 * same keys, in file order, through TIniFile. An export packs only the register fields into
 * datagram text.
 */
#include "config/Config.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "config/ConfigFile.h"
#include "config/ExportText.h"
#include "config/IniFile.h"

double RsenseAfterSet(double ohms)
{
    // std::clamp would pass NaN through unchanged, so any value that is not finite gives the
    // minimum, 0 ohms. This includes +infinity, which does not become 1000.
    if (!std::isfinite(ohms))
        return kRsenseMin;
    return std::clamp(ohms, kRsenseMin, kRsenseMax);
}

int VelocityAfterSet(int pps)
{
    return std::clamp(pps, kVelocityMin, kVelocityMax);
}

int AccelerationAfterSet(int pps2)
{
    // A negative acceleration becomes 0.
    return std::clamp(pps2, kAccelerationMin, kAccelerationMax);
}

void TConfig::Load(const QString& path)
{
    // Loading nothing would put the start settings everywhere: refuse.
    const ConfigFileRead file = ReadConfigFile(path);
    // The throw comes before ReadFrom, so a refused file leaves this configuration unchanged.
    if (!file.failure.isEmpty())
        throw std::runtime_error(file.failure.toStdString());
    ReadFrom(file.ini);
}

TConfig TConfig::FromFile(const QString& path)
{
    TConfig config;
    config.Load(path);
    return config;
}

void TConfig::ReadFrom(const TIniFile& ini)
{
    using namespace SpecialKeys;
    // A list index outside its items becomes -1, a spin value is clamped and a check becomes 0 or
    // 1. TST has no key, so it is not in FileOrder and keeps its value.
    for (FieldId id : FileOrder())
        registers[id] = FieldValueAfterSet(id, ReadFieldFromIni(ini, id));
    special.rsense = RsenseAfterSet(ini.ReadFloat(Section, Rsense, RsenseDefault));
    special.fullsteps = ini.ReadString(Section, Fullsteps, QString::fromLatin1(FullstepsDefault));
    special.velocity = VelocityAfterSet(ini.ReadInteger(Section, Velocity, VelocityDefault));
    special.acceleration = AccelerationAfterSet(ini.ReadInteger(Section, Acceleration, AccelerationDefault));
}

void TConfig::Save(const QString& path) const
{
    TIniFile ini(path);
    WriteTo(ini);
    ini.UpdateFile();
}

void TConfig::WriteTo(TIniFile& ini) const
{
    using namespace SpecialKeys;
    for (FieldId id : FileOrder())
        WriteFieldToIni(ini, id, registers[id]);
    ini.WriteFloat(Section, Rsense, special.rsense);
    ini.WriteString(Section, Fullsteps, special.fullsteps);
    ini.WriteInteger(Section, Velocity, special.velocity);
    ini.WriteInteger(Section, Acceleration, special.acceleration);
}

QByteArray TConfig::ExportC() const
{
    // The Special values are not part of the export.
    return ExportTextNow(registers);
}
