#pragma once

// The C source text of the SPI datagram export.

#include "config/FieldTable.h"

#include <QByteArray>
#include <QDateTime>
#include <QLocale>
#include <QString>

// The seventeen lines, each ending in CR LF. The fixed text is ASCII; the
// date text is converted to the local 8-bit encoding (UTF-8 on Linux).
QByteArray ExportText(const RegisterValues& values, const QString& dateText);

// The text of an export made now, dated in the user's locale.
QByteArray ExportTextNow(const RegisterValues& values);

// The locale's short date, a blank and its long time without its time zone;
// the blank and the time are left out at midnight (hours, minutes and
// seconds all zero).
QString ExportDateText(const QDateTime& when, const QLocale& locale);

// A time format with its time-zone fields ("t" and its longer forms), the
// brackets round them and the blanks that set them apart taken out; quoted
// text is kept.
QString TimeFormatWithoutZone(const QString& format);

