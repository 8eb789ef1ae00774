#include "toolkit/Fonts.h"

#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>

QFont SetupWindowFont()
{
    static QString family;
    if (family.isEmpty()) {
        // fontconfig does not scan the wine folder, so register the file ourselves.
        const QString path = QStringLiteral("/usr/share/wine/fonts/tahoma.ttf");
        int id = -1;
        if (QFile::exists(path))
            id = QFontDatabase::addApplicationFont(path);
        const QStringList families = id >= 0 ? QFontDatabase::applicationFontFamilies(id) : QStringList();
        family = families.isEmpty() ? QFontDatabase::systemFont(QFontDatabase::GeneralFont).family()
                                    : families.first();
    }
    QFont font(family);
    font.setPixelSize(11);
    return font;
}
