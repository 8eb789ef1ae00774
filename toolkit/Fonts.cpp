#include "toolkit/Fonts.h"

#include <QFile>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>

namespace {

// The pages are laid out in fixed places for Tahoma 11 px. A wider
// stand-in face is made smaller until the longest status caption fits the
// room Tahoma gives it, so no caption runs into its lamp or value box.
constexpr int kReferenceRoom = 140;
const char* const kReferenceText = "OTPW - Overtemp. pre-warn.";

QFont FitToLayout(QFont font)
{
    for (int px = 11; px >= 9; --px) {
        font.setPixelSize(px);
        if (QFontMetrics(font).horizontalAdvance(QString::fromLatin1(kReferenceText)) <= kReferenceRoom)
            break;
    }
    return font;
}

} // namespace

QFont SetupWindowFont()
{
    static QString family;
    static bool tahoma = false;
    if (family.isEmpty()) {
        // fontconfig does not scan the wine folder, so register the file ourselves.
        const QString path = QStringLiteral("/usr/share/wine/fonts/tahoma.ttf");
        int id = -1;
        if (QFile::exists(path))
            id = QFontDatabase::addApplicationFont(path);
        const QStringList families = id >= 0 ? QFontDatabase::applicationFontFamilies(id) : QStringList();
        tahoma = !families.isEmpty();
        family = tahoma ? families.first() : QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    }
    QFont font(family);
    font.setPixelSize(11);
    return tahoma ? font : FitToLayout(font);
}
