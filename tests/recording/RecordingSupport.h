/*
 * Reads a whole file, or gives an empty array when it cannot be opened, and splits recorded text
 * into the rows after its header line.
 */
#pragma once

#include <QFile>
#include <QList>
#include <QByteArray>

#include "support/FileFixtures.h"

inline QByteArray FileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The rows of a record after its header.
inline QList<QByteArray> RecordRows(const QByteArray& text)
{
    QList<QByteArray> lines = text.split('\n');
    // A final newline leaves one empty last piece, and dropping it keeps row counts exact.
    if (!lines.isEmpty() && lines.back().isEmpty())
        lines.removeLast();
    if (!lines.isEmpty())
        lines.removeFirst();
    return lines;
}
