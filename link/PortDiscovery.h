#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

#include <cstdint>

// Finding the serial ports of this machine and telling the evaluation
// module's ports apart from the others.
//
// Three steps read the system, one file per system (PortDiscovery_linux.cpp
// reads sysfs and /dev; PortDiscovery_none.cpp finds nothing): SerialPortMap,
// ProbePorts and UsbSerialPorts below. The rest is the same everywhere.
//
// Everything is read below a root folder (normally "/"), so a fake system
// tree in a temporary folder stands in for the machine. On Linux symbolic
// links inside <root>/sys are followed as the kernel would if <root> were
// "/": absolute targets start again at <root>, and ".." never leaves it.
// Device nodes under <root>/dev are opened through the real file system, so
// a link there may lead to a real terminal.

// The n-th field (counted from 1) of text split at separator. Two separators
// in a row give an empty field, as do fields past the end.
QString GetField(const QString& text, QChar separator, int n);

// Whether a USB device instance id ("USB\VID_vvvv&PID_pppp\serial") names one
// of the evaluation module's devices. Letter case is ignored.
bool IsEvalModuleDevice(const QString& instanceId);

// One serial port as discovery finds it.
struct TPortInfo
{
    QString name;                  // tty name, e.g. "ttyACM0"
    QString path;                  // the device to open, "/dev/" and the name
    bool usb = false;              // the fields below come from a USB device
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    QString serial;                // the USB serial number; empty when it has none
    QString description;           // the USB product string, else the interface's name
    bool module = false;           // one of the evaluation module's own ports

    // The menu entry: the name, and for the module's ports one space and the
    // description behind it.
    QString Caption() const;
    bool operator==(const TPortInfo& o) const;
    bool operator!=(const TPortInfo& o) const { return !(*this == o); }
};

// The ports in menu order. A module device names the first port of its name
// not yet claimed by another module device; other USB devices only add their
// ids, serial number and description to a port.
QVector<TPortInfo> DiscoverPortList(const QString& root = QStringLiteral("/"));

// The port-list entries in menu order: plain port names ("ttyACM0") and, for
// the module's ports, the port name, one space and the device's description.
QStringList DiscoverPorts(const QString& root = QStringLiteral("/"));

// The device to open for a port-list entry: "/dev/" followed by its first field.
// Sysfs writes a '/' of a device name as '!', so that is turned back.
QString PortDevicePath(const QString& menuCaption);

// The single steps of DiscoverPorts, for whoever needs one of them alone.
// The three that read the system give empty lists where this build cannot.

// Names of the tty entries with real serial hardware behind them, unsorted.
// A serial8250 port is a placeholder unless its "type" attribute is non-zero
// or, where that attribute cannot be read, TIOCGSERIAL on <root>/dev/NAME
// reports a UART type other than PORT_UNKNOWN.
QStringList SerialPortMap(const QString& root = QStringLiteral("/"));

// Opens <root>/dev/ttyS0..ttyS254, then every ttyUSB* and ttyACM* there, once
// each and closes at once. A port is listed when it opens, or when the open
// fails with EBUSY (held by another program) or EACCES (exists, not ours).
QStringList ProbePorts(const QString& root = QStringLiteral("/"));

// Whether a probe's open failure (an errno value, 0 for success) lists the port.
bool ProbeListsPort(int openError);

// Text order ignoring letter case, equal entries kept in their order
// (so ttyACM10 comes before ttyACM2).
void SortPortList(QStringList& ports);

struct UsbSerialPort
{
    QString port;         // tty name, e.g. "ttyACM0"
    QString instanceId;   // "USB\VID_vvvv&PID_pppp\serial", hex in upper case
    QString description;  // the device's product string, else the interface's name
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    QString serial;       // empty when the device has none
};

// Every tty entry that sits below a USB device, in the order of the entry names.
QVector<UsbSerialPort> UsbSerialPorts(const QString& root = QStringLiteral("/"));

// The ports named `names`, in that order, each with the device to open.
QVector<TPortInfo> PortsNamed(const QStringList& names);

// Gives the ports their USB data. Each module device, in order, claims the
// first port of its name (letter case ignored) that no module device has
// claimed yet; a device whose port is not listed shows nowhere. The other
// devices then fill in the first port of their name still without USB data.
void AttachUsbDevices(QVector<TPortInfo>& ports, const QVector<UsbSerialPort>& devices);
