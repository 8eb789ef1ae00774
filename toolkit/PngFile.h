#pragma once

#include <QImage>
#include <QString>

// Encodes the picture as PNG first and then writes it with the one
// whole-file writer: a picture the user already has is replaced only by a
// complete new one. False on any failure; `refusal` as WriteWholeFile gives it.
bool WritePngFile(const QImage& picture, const QString& fileName, QString* refusal = nullptr);
