#include "toolkit/WholeFile.h"

#include <QFileInfo>
#include <QSaveFile>

bool WriteWholeFile(const QString& fileName, const QByteArray& bytes)
{
    // Opening a pipe without a reader would block; a device or a socket
    // cannot be replaced by a file.
    const QFileInfo info(fileName);
    if (info.exists() && !info.isFile())
        return false;
    QSaveFile file(fileName);
    // Unbuffered: a failure of a buffered write would only show at the
    // commit's own flush, which does not stop the rename.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return false;
    const bool written = file.write(bytes) == bytes.size() && file.flush();
    if (!written)
        file.cancelWriting();  // the commit then only removes the new file
    return file.commit() && written;
}
