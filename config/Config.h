#pragma once

// A configuration as the .953 file holds it: the register fields and the
// "Special" values, each as the window's control would hold it after a load.
// The window, the command line and the Python module load, save and export
// through this.

#include <QByteArray>
#include <QString>

#include "config/FieldTable.h"

class TIniFile;

struct TSpecialValues {
    double rsense = SpecialKeys::RsenseDefault;  // ohms, 0 to 1000
    QString fullsteps = QString::fromLatin1(SpecialKeys::FullstepsDefault);  // as typed
    int velocity = 0;      // pps, -131000 to 131000
    int acceleration = 0;  // pps/s, 0 to 131000
};

// The ranges of the "Special" controls.
inline constexpr double kRsenseMin = 0.0;
inline constexpr double kRsenseMax = 1000.0;
inline constexpr int kVelocityMin = -131000;
inline constexpr int kVelocityMax = 131000;
inline constexpr int kAccelerationMin = 0;
inline constexpr int kAccelerationMax = 131000;

double RsenseAfterSet(double ohms);  // clamped; not a number gives the minimum
int VelocityAfterSet(int pps);
int AccelerationAfterSet(int pps2);

class TConfig
{
public:
    RegisterValues registers = StartValues();
    TSpecialValues special;

    // The file's values over these, field by field as the window's load
    // puts them into its controls; TST, which the file does not store,
    // keeps its value. Raises std::runtime_error with the message to show
    // when the file cannot be read or holds no configuration.
    void Load(const QString& path);
    static TConfig FromFile(const QString& path);
    void ReadFrom(const TIniFile& ini);

    // Writes the file as File > Save does; raises std::runtime_error when it
    // cannot be written.
    void Save(const QString& path) const;
    void WriteTo(TIniFile& ini) const;

    // The C source text File > Export writes, dated now in the user's locale.
    QByteArray ExportC() const;
};
