#include "app/ProgramIcon.h"

#include <QDir>

QIcon ProgramIcon()
{
    // One folder per size, named as in hicolor ("16x16", "256x256", ...).
    const QString root = QStringLiteral(":/qrxm/icons");
    QIcon icon;
    const QStringList sizes = QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& size : sizes)
        icon.addFile(root + u'/' + size + QStringLiteral("/qrxm-db718.png"));
    return icon;
}
