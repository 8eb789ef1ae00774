/*
 * Builds the export text: two header lines, then, for each register group, a comment line, a
 * three-byte C array and a blank line, all ending in CR LF. The date comes from ExportDateText,
 * which uses the locale's short date and its long time with the zone fields removed by
 * TimeFormatWithoutZone.
 */
#include "config/ExportText.h"

#include "config/Datagram.h"


namespace {

const char* const kLineEnd = "\r\n";

QByteArray HexByte(std::uint8_t b)
{
    // For example, 0x0A gives "a", which is upper-cased and padded to "0A".
    return QByteArray::number(b, 16).toUpper().rightJustified(2, '0');
}

} // namespace

QByteArray ExportText(const RegisterValues& values, const QString& dateText)
{
    QByteArray out;
    out += "//SPI Datagrams for configuring the QRX953";
    out += kLineEnd;
    out += "//Creation date: " + dateText.toLocal8Bit();
    out += kLineEnd;
    for (RegisterGroup group : kRegisterGroups) {
        const QByteArray name(GroupName(group));
        const auto bytes = DatagramBytes(Datagram(group, values));
        out += "//" + name + " register";
        out += kLineEnd;
        out += "unsigned char " + name + "[3] = {0x" + HexByte(bytes[0]) + ", 0x" + HexByte(bytes[1]) + ", 0x"
               + HexByte(bytes[2]) + "};";
        out += kLineEnd;
        out += kLineEnd;
    }
    return out;
}

QString TimeFormatWithoutZone(const QString& format)
{
    QString out;
    bool quoted = false;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format.at(i);
        if (c == u'\'') {
            // Both quote marks are copied, so the locale still reads the text between them as
            // literal.
            quoted = !quoted;
            out += c;
        } else if (!quoted && c == u't') {
            // This skips a whole run such as "tttt". For example, with "HH:mm:ss t" the blank
            // already copied to out is chopped below, leaving "HH:mm:ss".
            while (i + 1 < format.size() && format.at(i + 1) == u't')
                ++i;
            // Brackets round the zone alone ("HH:mm:ss (t)") go with it.
            if (out.endsWith(u'(') && i + 1 < format.size() && format.at(i + 1) == u')') {
                out.chop(1);
                ++i;
            }
            // The blank that set the zone apart goes with it, before or after.
            if (!out.isEmpty() && out.back().isSpace())
                out.chop(1);
            else if (i + 1 < format.size() && format.at(i + 1).isSpace())
                ++i;
        } else {
            out += c;
        }
    }
    // trimmed removes a blank left at either end when the zone stood first or last.
    return out.trimmed();
}

QByteArray ExportTextNow(const RegisterValues& values)
{
    return ExportText(values, ExportDateText(QDateTime::currentDateTime(), QLocale::system()));
}

QString ExportDateText(const QDateTime& when, const QLocale& locale)
{
    QString text = locale.toString(when.date(), QLocale::ShortFormat);
    const QTime t = when.time();
    if (t.hour() != 0 || t.minute() != 0 || t.second() != 0)
        text += u' ' + locale.toString(t, TimeFormatWithoutZone(locale.timeFormat(QLocale::LongFormat)));
    return text;
}
