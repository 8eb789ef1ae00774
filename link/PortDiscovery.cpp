/*
 * Decides from names and ids alone which serial ports to list and which belong to the evaluation
 * module, on top of the three system-reading steps. DiscoverPortList takes the names from
 * SerialPortMap, or from ProbePorts when that finds none, sorts them, and makes one TPortInfo with
 * its device path per name. It then lets the USB devices fill in their data, and DiscoverPorts
 * turns the result into menu captions.
 */
#include "link/PortDiscovery.h"

#include "link/ModuleIdentity.h"

#include <algorithm>
#include <cerrno>

// What discovery decides from names and ids, the same on every system; the
// reading of this machine's ports is in the system's own file.

namespace {

// Zero-padded upper-case hex, so 0x718 gives "0718" and matches the "VID_vvvv&PID_pppp" form.
QString Hex4(std::uint16_t value)
{
    return QStringLiteral("%1").arg(value, 4, 16, QLatin1Char('0')).toUpper();
}

} // namespace

QString GetField(const QString& text, QChar separator, int n)
{
    QString rest = text;
    QString field;
    // Each pass cuts one field off rest. With no separator left, the whole rest becomes the field
    // and rest turns empty, so later passes give empty fields. For "a,,b" and n=2 the passes give
    // "a", then "". An n below 1 gives an empty string.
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
    // Matched as substrings: the vendor id and any one product id may stand anywhere in the id.
    if (!id.contains(QStringLiteral("VID_") + Hex4(ModuleIdentity::kVendorId)))
        return false;
    for (const std::uint16_t product : ModuleIdentity::kProductIds) {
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
    // A caption of "ttyACM0", a space and a description gives "/dev/ttyACM0".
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

QString TPortInfo::Caption() const
{
    return module ? name + u' ' + description : name;
}

bool TPortInfo::operator==(const TPortInfo& o) const
{
    return name == o.name && path == o.path && usb == o.usb && vendorId == o.vendorId && productId == o.productId
           && serial == o.serial && description == o.description && module == o.module;
}

namespace {

void TakeUsbData(TPortInfo& port, const UsbSerialPort& device, bool module)
{
    port.usb = true;
    port.vendorId = device.vendorId;
    port.productId = device.productId;
    port.serial = device.serial;
    port.description = device.description;
    port.module = module;
}

// The first port called `name` (letter case ignored) that `free` accepts.
TPortInfo* FirstPort(QVector<TPortInfo>& ports, const QString& name, bool (*free)(const TPortInfo&))
{
    for (TPortInfo& port : ports) {
        if (free(port) && QString::compare(port.name, name, Qt::CaseInsensitive) == 0)
            return &port;
    }
    return nullptr;
}

} // namespace

QVector<TPortInfo> PortsNamed(const QStringList& names)
{
    QVector<TPortInfo> ports;
    for (const QString& name : names) {
        TPortInfo port;
        port.name = name;
        port.path = PortDevicePath(name);
        ports.append(port);
    }
    return ports;
}

void AttachUsbDevices(QVector<TPortInfo>& ports, const QVector<UsbSerialPort>& devices)
{
    // Module devices get a pass of their own first, so no other device can take their ports before
    // them.
    for (const UsbSerialPort& device : devices) {
        if (!IsEvalModuleDevice(device.instanceId))
            continue;
        if (TPortInfo* port = FirstPort(ports, device.port, [](const TPortInfo& p) { return !p.module; }))
            TakeUsbData(*port, device, true);
    }
    // Only ports still without USB data are filled, so a module's claim is never overwritten.
    for (const UsbSerialPort& device : devices) {
        if (IsEvalModuleDevice(device.instanceId))
            continue;
        if (TPortInfo* port = FirstPort(ports, device.port, [](const TPortInfo& p) { return !p.usb; }))
            TakeUsbData(*port, device, false);
    }
}

QVector<TPortInfo> DiscoverPortList(const QString& root)
{
    QStringList names = SerialPortMap(root);
    // The probe runs only when the system map lists nothing.
    if (names.isEmpty())
        names = ProbePorts(root);
    SortPortList(names);
    QVector<TPortInfo> ports = PortsNamed(names);
    AttachUsbDevices(ports, UsbSerialPorts(root));
    return ports;
}

QStringList DiscoverPorts(const QString& root)
{
    QStringList captions;
    for (const TPortInfo& port : DiscoverPortList(root))
        captions.append(port.Caption());
    return captions;
}
