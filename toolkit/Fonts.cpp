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
    static QString tahomaFamily;
    static bool registered = false;
    if (!registered) {
        registered = true;
        // fontconfig does not scan the wine folder, so register the file ourselves.
        const QString path = QStringLiteral("/usr/share/wine/fonts/tahoma.ttf");
        const int id = QFile::exists(path) ? QFontDatabase::addApplicationFont(path) : -1;
        const QStringList families = id >= 0 ? QFontDatabase::applicationFontFamilies(id) : QStringList();
        if (!families.isEmpty())
            tahomaFamily = families.first();
    }
    // QRXM_STANDIN_FONT=1 shows the window as a machine without Tahoma sees
    // it, for screenshots and the tests that check both faces. Read on every
    // call so one test process can build a window with each.
    const bool tahoma = !tahomaFamily.isEmpty() && !qEnvironmentVariableIsSet("QRXM_STANDIN_FONT");
    QFont font(tahoma ? tahomaFamily : QFontDatabase::systemFont(QFontDatabase::GeneralFont).family());
    font.setPixelSize(11);
    return tahoma ? font : FitToLayout(font);
}
