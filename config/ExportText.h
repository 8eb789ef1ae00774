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

// The locale's short date, a blank and its long time; the blank and the time
// are left out at midnight (hours, minutes and seconds all zero).
QString ExportDateText(const QDateTime& when, const QLocale& locale);

// Creates or empties the file and writes the text. False on any failure while
// creating, writing or closing; the file is then closed and left as it is.
bool WriteExportFile(const QString& fileName, const QByteArray& text);
