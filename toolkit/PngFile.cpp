/*
 * Encodes the picture into memory and only then writes it, so a failed encoding touches no file.
 */
#include "toolkit/PngFile.h"

#include <QBuffer>

#include "base/WholeFile.h"

bool WritePngFile(const QImage& picture, const QString& fileName, QString* refusal)
{
    QByteArray png;
    QBuffer buffer(&png);
    return buffer.open(QIODevice::WriteOnly) && picture.save(&buffer, "PNG") &&
           WriteWholeFile(fileName, png, refusal);
}
