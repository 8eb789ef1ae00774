#pragma once

#include <QByteArray>
#include <QString>

// File names as the system holds them: bytes, which need not be UTF-8.
// Qt's own conversion turns bytes that are no UTF-8 into U+FFFD, so such a
// name given on the command line would reach another file. These two
// round-trip every byte string: valid UTF-8 decodes as usual, and each byte
// that is not part of it becomes the unpaired U+DC80..U+DCFF and back.
QString DecodeFileName(const QByteArray& bytes);
QByteArray EncodeFileName(const QString& name);
