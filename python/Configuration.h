#pragma once

// A configuration as a .953 file holds it, without a window: the register
// fields and the "Special" values, loaded, saved and exported exactly as
// File > Load..., File > Save... and File > Export... do.

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <vector>

#include "config/FieldTable.h"

struct TConfiguration {
    RegisterValues registers = StartValues();
    // What a new window shows, and what `read` saves beside the registers.
    double rsense = SpecialKeys::RsenseDefault;
    QString fullsteps = QString::fromLatin1(SpecialKeys::FullstepsDefault);
    std::int32_t velocity = 0;
    std::int32_t acceleration = 0;

    bool operator==(const TConfiguration& o) const
    {
        return registers == o.registers && rsense == o.rsense && fullsteps == o.fullsteps && velocity == o.velocity
               && acceleration == o.acceleration;
    }
};

// The ranges the window's boxes clamp the Special values into.
inline constexpr double kRsenseMin = 0.0;
inline constexpr double kRsenseMax = 1000.0;
inline constexpr std::int32_t kVelocityMin = -131000;
inline constexpr std::int32_t kVelocityMax = 131000;
inline constexpr std::int32_t kAccelerationMin = 0;
inline constexpr std::int32_t kAccelerationMax = 131000;

// "Cannot read configuration file PATH: REASON"; `missing` when there is no file.
class EConfigUnreadable : public std::runtime_error
{
public:
    EConfigUnreadable(const QString& message, bool missing)
        : std::runtime_error(message.toStdString()), missing(missing)
    {
    }
    bool missing;
};

// Each value as the field it is loaded into leaves it: clamped, a list index
// outside the list as no selection (-1), a sense resistor that is no
// number as 0. Missing keys take the file's defaults. A file that cannot be
// loaded (missing, unreadable, too large) raises EConfigUnreadable.
TConfiguration LoadConfiguration(const QString& path);

// Updates the file's keys in place; its other content stays. Throws
// std::runtime_error naming the file when a key cannot be written.
void SaveConfiguration(const TConfiguration& config, const QString& path);

// The C source File > Export... writes, dated `when` in the user's locale.
QByteArray ExportConfiguration(const TConfiguration& config, const QDateTime& when);

// --- Names -------------------------------------------------------------------

// Section and key names match without regard to case, as in the file; the
// page caption LWCSCONF names the LWSCONF group too.
std::optional<RegisterGroup> GroupByName(const QString& name);
std::optional<FieldId> FieldByKey(RegisterGroup group, const QString& key);
// The group's fields that the file stores, in file order (TST is not stored).
std::vector<FieldId> FileFields(RegisterGroup group);
