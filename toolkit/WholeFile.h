#pragma once

#include <QByteArray>
#include <QString>

// Writes the bytes to a new file beside the target and puts it in the
// target's place once every byte is on disk; a replaced file keeps its
// permission bits. False on any failure, with the target as it was and no
// new file left behind. A target that exists but is no regular file (a
// pipe, a device, a socket) is refused without being opened.
bool WriteWholeFile(const QString& fileName, const QByteArray& bytes);
