/*
 * Renders the discovered ports in two ways. As text, each column is padded to its widest cell and
 * the module's ports are starred. As indented JSON, missing strings become null. Both functions
 * keep the order of the given vector.
 */
#include "cli/PortsListing.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <algorithm>
#include <array>

namespace {

QString Hex4(std::uint16_t value)
{
    return QStringLiteral("%1").arg(value, 4, 16, QLatin1Char('0'));
}

QString OrDash(const QString& text)
{
    return text.isEmpty() ? QStringLiteral("-") : text;
}

QJsonValue OrNull(const QString& text)
{
    return text.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(text);
}

} // namespace

QByteArray PortsText(const QVector<TPortInfo>& ports)
{
    using Row = std::array<QString, 4>;
    QVector<Row> rows;
    // A first pass measures every cell, so the second pass can pad every row to the same widths.
    std::array<qsizetype, 4> widths{};
    for (const TPortInfo& port : ports) {
        const Row row = {port.path, port.usb ? Hex4(port.vendorId) + u':' + Hex4(port.productId) : QStringLiteral("-"),
                         OrDash(port.serial), OrDash(port.description)};
        for (std::size_t i = 0; i < row.size(); ++i)
            widths[i] = std::max(widths[i], row[i].size());
        rows.append(row);
    }
    QString text;
    for (qsizetype r = 0; r < rows.size(); ++r) {
        QStringList columns;
        for (std::size_t i = 0; i < rows[r].size(); ++i)
            columns << (i + 1 < rows[r].size() ? rows[r][i].leftJustified(widths[i]) : rows[r][i]);
        // rows has one entry per port in the same order, so ports[r] is the port that row r came
        // from.
        text += (ports[r].module ? QStringLiteral("* ") : QStringLiteral("  ")) + columns.join(QStringLiteral("  "))
                + u'\n';
    }
    return text.toUtf8();
}

QByteArray PortsJson(const QVector<TPortInfo>& ports)
{
    QJsonArray list;
    for (const TPortInfo& port : ports) {
        QJsonObject object;
        object.insert(QStringLiteral("path"), port.path);
        object.insert(QStringLiteral("name"), port.name);
        object.insert(QStringLiteral("description"), OrNull(port.description));
        // A default QJsonValue is null, so a port that is not a USB device gets null ids rather
        // than "0000".
        object.insert(QStringLiteral("vendorId"), port.usb ? QJsonValue(Hex4(port.vendorId)) : QJsonValue());
        object.insert(QStringLiteral("productId"), port.usb ? QJsonValue(Hex4(port.productId)) : QJsonValue());
        object.insert(QStringLiteral("serial"), OrNull(port.serial));
        object.insert(QStringLiteral("module"), port.module);
        list.append(object);
    }
    return QJsonDocument(list).toJson(QJsonDocument::Indented);
}
