#include "config/ExportText.h"

#include "config/Datagram.h"

#include <QFile>

namespace {

const char* const kLineEnd = "\r\n";

QByteArray HexByte(std::uint8_t b)
{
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

QString ExportDateText(const QDateTime& when, const QLocale& locale)
{
    QString text = locale.toString(when.date(), QLocale::ShortFormat);
    const QTime t = when.time();
    if (t.hour() != 0 || t.minute() != 0 || t.second() != 0)
        text += u' ' + locale.toString(when, locale.timeFormat(QLocale::LongFormat));
    return text;
}

bool WriteExportFile(const QString& fileName, const QByteArray& text)
{
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    bool ok = file.write(text) == text.size();
    ok = file.flush() && ok;
    file.close();
    return ok && file.error() == QFileDevice::NoError;
}
