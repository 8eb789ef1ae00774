#pragma once

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "link/ModuleIdentity.h"

#include <unistd.h>

// A machine in a temporary folder: real directories, attribute files and
// symbolic links laid out as the kernel lays out sysfs.
class FakeSysfs
{
public:
    enum class LinkKind { Relative, Absolute };

    FakeSysfs() { EXPECT_TRUE(dir_.isValid()); }

    QString Root() const { return dir_.path(); }
    QString Abs(const QString& rel) const { return dir_.path() + u'/' + rel; }

    void MakeDir(const QString& rel) { EXPECT_TRUE(QDir().mkpath(Abs(rel))) << rel.toStdString(); }

    void WriteFile(const QString& rel, const QByteArray& content)
    {
        MakeDir(rel.section(u'/', 0, -2));
        QFile file(Abs(rel));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << rel.toStdString();
        file.write(content);
    }

    // A link at rel leading to target (a path below the root); relative links
    // are spelt the kernel's way ("../../devices/...").
    void Link(const QString& rel, const QString& target, LinkKind kind = LinkKind::Relative)
    {
        const QString linkDir = rel.section(u'/', 0, -2);
        MakeDir(linkDir);
        const QString spelt = kind == LinkKind::Absolute
                                  ? u'/' + target
                                  : QDir(Abs(linkDir)).relativeFilePath(Abs(target));
        MakeSymlink(spelt, rel);
    }

    // Link to a path outside the tree, e.g. a real terminal.
    void LinkOutside(const QString& rel, const QString& absoluteTarget)
    {
        MakeDir(rel.section(u'/', 0, -2));
        MakeSymlink(absoluteTarget, rel);
    }

    // A tty with no hardware behind it (tty0, console, ptmx).
    void AddVirtualTty(const QString& name)
    {
        const QString dev = QStringLiteral("sys/devices/virtual/tty/") + name;
        WriteFile(dev + QStringLiteral("/dev"), "4:0\n");
        Link(QStringLiteral("sys/class/tty/") + name, dev);
    }

    struct Usb
    {
        QString busPort = QStringLiteral("1-1");  // the USB device's sysfs name
        QString vendor;                           // idVendor as the kernel writes it
        QString product;                          // idProduct
        QString serial;                           // empty: no serial attribute
        QString productName;                      // empty: no product attribute
        QString interfaceName;                    // empty: no interface attribute
    };

    // The evaluation module as the kernel shows it (ids in lower-case hex).
    static Usb Module(const QString& productName, const QString& serial = QString())
    {
        Usb usb;
        usb.vendor = QStringLiteral("%1").arg(ModuleIdentity::kVendorId, 4, 16, QLatin1Char('0'));
        usb.product = QStringLiteral("%1").arg(ModuleIdentity::kProductIds[0], 4, 16, QLatin1Char('0'));
        usb.serial = serial;
        usb.productName = productName;
        return usb;
    }

    // A CDC ACM port: the tty's device is the USB interface.
    void AddAcm(const QString& name, const Usb& usb, LinkKind kind = LinkKind::Relative)
    {
        const QString iface = UsbDevice(usb) + u'/' + usb.busPort + QStringLiteral(":1.0");
        if (!usb.interfaceName.isEmpty())
            WriteFile(iface + QStringLiteral("/interface"), usb.interfaceName.toUtf8() + '\n');
        const QString tty = iface + QStringLiteral("/tty/") + name;
        MakeDir(tty);
        Link(tty + QStringLiteral("/device"), iface, kind);
        Link(QStringLiteral("sys/class/tty/") + name, tty, kind);
    }

    // A USB serial converter port: the tty's device is the converter's port
    // device, one level below the interface.
    void AddUsbSerial(const QString& name, const Usb& usb)
    {
        const QString iface = UsbDevice(usb) + u'/' + usb.busPort + QStringLiteral(":1.0");
        if (!usb.interfaceName.isEmpty())
            WriteFile(iface + QStringLiteral("/interface"), usb.interfaceName.toUtf8() + '\n');
        const QString port = iface + u'/' + name;
        const QString tty = port + QStringLiteral("/tty/") + name;
        MakeDir(tty);
        Link(tty + QStringLiteral("/device"), port);
        Link(QStringLiteral("sys/class/tty/") + name, tty);
    }

    enum class Uart8250Layout { Classic, SerialBase };

    // A port of the serial8250 driver. type < 0 leaves the type attribute out.
    void Add8250(const QString& name, int type, Uart8250Layout layout)
    {
        const QString platform = QStringLiteral("sys/devices/platform/serial8250");
        MakeDir(QStringLiteral("sys/bus/platform/drivers/serial8250"));
        if (!QFileInfo(Abs(platform + QStringLiteral("/driver"))).isSymLink())
            Link(platform + QStringLiteral("/driver"), QStringLiteral("sys/bus/platform/drivers/serial8250"));
        QString device = platform;
        if (layout == Uart8250Layout::SerialBase) {
            const QString ctrl = platform + QStringLiteral("/serial8250:0");
            device = ctrl + QStringLiteral("/serial8250:0.") + name.mid(4);
            SerialBase(ctrl, QStringLiteral("ctrl"));
            SerialBase(device, QStringLiteral("port"));
        }
        AddUartTty(name, device, type);
    }

    // A UART found through the firmware tables, driven by the "serial" driver.
    void AddPnpUart(const QString& name, int type)
    {
        const QString device = QStringLiteral("sys/devices/pnp0/00:01");
        MakeDir(QStringLiteral("sys/bus/pnp/drivers/serial"));
        Link(device + QStringLiteral("/driver"), QStringLiteral("sys/bus/pnp/drivers/serial"));
        AddUartTty(name, device, type);
    }

private:
    void MakeSymlink(const QString& spelt, const QString& rel)
    {
        ASSERT_EQ(::symlink(QFile::encodeName(spelt).constData(), QFile::encodeName(Abs(rel)).constData()), 0)
            << rel.toStdString();
    }

    QString UsbDevice(const Usb& usb)
    {
        const QString device = QStringLiteral("sys/devices/pci0000:00/0000:00:14.0/usb1/") + usb.busPort;
        WriteFile(device + QStringLiteral("/idVendor"), usb.vendor.toUtf8() + '\n');
        WriteFile(device + QStringLiteral("/idProduct"), usb.product.toUtf8() + '\n');
        if (!usb.serial.isEmpty())
            WriteFile(device + QStringLiteral("/serial"), usb.serial.toUtf8() + '\n');
        if (!usb.productName.isEmpty())
            WriteFile(device + QStringLiteral("/product"), usb.productName.toUtf8() + '\n');
        return device;
    }

    void SerialBase(const QString& device, const QString& driver)
    {
        const QString bus = QStringLiteral("sys/bus/serial-base");
        MakeDir(bus + QStringLiteral("/drivers/") + driver);
        if (!QFileInfo::exists(Abs(device + QStringLiteral("/driver")))) {
            MakeDir(device);
            Link(device + QStringLiteral("/driver"), bus + QStringLiteral("/drivers/") + driver);
            Link(device + QStringLiteral("/subsystem"), bus);
        }
    }

    void AddUartTty(const QString& name, const QString& device, int type)
    {
        const QString tty = device + QStringLiteral("/tty/") + name;
        MakeDir(tty);
        if (type >= 0)
            WriteFile(tty + QStringLiteral("/type"), QByteArray::number(type) + '\n');
        Link(tty + QStringLiteral("/device"), device);
        Link(QStringLiteral("sys/class/tty/") + name, tty);
    }

    QTemporaryDir dir_;
};
