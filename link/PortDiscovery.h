#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

// Finding the serial ports of this machine and telling the evaluation
// module's ports apart from the others.
//
// Everything is read below a root folder (normally "/"), so a fake sysfs tree
// in a temporary folder stands in for the machine. Symbolic links inside
// <root>/sys are followed as the kernel would if <root> were "/": absolute
// targets start again at <root>, and ".." never leaves it. Device nodes under
// <root>/dev are opened through the real file system, so a link there may
// lead to a real terminal.

// The n-th field (counted from 1) of text split at separator. Two separators
// in a row give an empty field, as do fields past the end.
QString GetField(const QString& text, QChar separator, int n);

// Whether a USB device instance id ("USB\VID_vvvv&PID_pppp\serial") names one
// of the evaluation module's devices. Letter case is ignored.
bool IsEvalModuleDevice(const QString& instanceId);

// The port-list entries in menu order: plain port names ("ttyACM0") and, for
// the module's ports, the port name, one space and the device's description.
QStringList DiscoverPorts(const QString& root = QStringLiteral("/"));

// The device to open for a port-list entry: "/dev/" followed by its first field.
// Sysfs writes a '/' of a device name as '!', so that is turned back.
QString PortDevicePath(const QString& menuCaption);

// The single steps of DiscoverPorts, for whoever needs one of them alone.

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
};

// Every tty entry that sits below a USB device, in the order of the entry names.
QVector<UsbSerialPort> UsbSerialPorts(const QString& root = QStringLiteral("/"));

// The module's ports as composed entries "port description", in order.
QStringList ModuleEntries(const QVector<UsbSerialPort>& devices);

// Replaces, for each module entry in order, the first port-list entry equal to
// its first field (letter case ignored) by the module entry itself.
void MergeModuleEntries(QStringList& ports, const QStringList& moduleEntries);
