#include "link/PortDiscovery.h"

#include "app/AppConfig.h"

#include <algorithm>
#include <cerrno>

// What discovery decides from names and ids, the same on every system; the
// reading of this machine's ports is in the system's own file.

namespace {

QString Hex4(std::uint16_t value)
{
    return QStringLiteral("%1").arg(value, 4, 16, QLatin1Char('0')).toUpper();
}

} // namespace

QString GetField(const QString& text, QChar separator, int n)
{
    QString rest = text;
    QString field;
    for (int i = 0; i < n; ++i) {
        qsizetype p = rest.indexOf(separator);
        if (p < 0)
            p = rest.size();
        field = rest.left(p);
        rest = rest.mid(p + 1);
    }
    return field;
}

bool IsEvalModuleDevice(const QString& instanceId)
{
    const QString id = instanceId.toUpper();
    if (!id.contains(QStringLiteral("VID_") + Hex4(AppConfig::kModuleVendorId)))
        return false;
    for (const std::uint16_t product : AppConfig::kModuleProductIds) {
        if (id.contains(QStringLiteral("PID_") + Hex4(product)))
            return true;
    }
    return false;
}

bool ProbeListsPort(int openError)
{
    return openError == 0 || openError == EBUSY || openError == EACCES;
}

QString PortDevicePath(const QString& menuCaption)
{
    QString name = GetField(menuCaption, u' ', 1);
    name.replace(u'!', u'/');
    return QStringLiteral("/dev/") + name;
}

void SortPortList(QStringList& ports)
{
    std::stable_sort(ports.begin(), ports.end(), [](const QString& a, const QString& b) {
        return QString::compare(a, b, Qt::CaseInsensitive) < 0;
    });
}

QStringList ModuleEntries(const QVector<UsbSerialPort>& devices)
{
    QStringList entries;
    for (const UsbSerialPort& device : devices) {
        if (IsEvalModuleDevice(device.instanceId))
            entries.append(device.port + u' ' + device.description);
    }
    return entries;
}

void MergeModuleEntries(QStringList& ports, const QStringList& moduleEntries)
{
    for (const QString& entry : moduleEntries) {
        const QString port = GetField(entry, u' ', 1);
        for (QString& listed : ports) {
            if (QString::compare(listed, port, Qt::CaseInsensitive) == 0) {
                listed = entry;
                break;
            }
        }
    }
}

QStringList DiscoverPorts(const QString& root)
{
    QStringList ports = SerialPortMap(root);
    if (ports.isEmpty())
        ports = ProbePorts(root);
    SortPortList(ports);
    MergeModuleEntries(ports, ModuleEntries(UsbSerialPorts(root)));
    return ports;
}
