// Port discovery from the Linux sysfs tree and the /dev nodes.

#include "link/PortDiscovery.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <array>
#include <cerrno>
#include <optional>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>
#include <linux/serial.h>

namespace {

// Bounds the links followed for one path, as the kernel's ELOOP limit does.
constexpr int kMaxSymlinks = 40;
constexpr int kProbeSerialPorts = 255;  // ttyS0 .. ttyS254

// A path below root, as a list of its components.
using RootPath = QStringList;

QString CleanRoot(const QString& root)
{
    const QString clean = QDir::cleanPath(root.isEmpty() ? QStringLiteral("/") : root);
    return clean == QLatin1String("/") ? QString() : clean;
}

QString Join(const QString& cleanRoot, const RootPath& path)
{
    if (path.isEmpty())
        return cleanRoot.isEmpty() ? QStringLiteral("/") : cleanRoot;
    return cleanRoot + u'/' + path.join(u'/');
}

std::optional<QString> ReadLink(const QString& path)
{
    std::array<char, 4096> buffer;
    const QByteArray native = QFile::encodeName(path);
    const ssize_t n = ::readlink(native.constData(), buffer.data(), buffer.size());
    if (n < 0 || static_cast<size_t>(n) >= buffer.size())
        return std::nullopt;
    return QFile::decodeName(QByteArray(buffer.data(), static_cast<int>(n)));
}

// Follows every link on the way to relative. The result need not exist.
// Returns nullopt on a link loop.
std::optional<RootPath> Resolve(const QString& cleanRoot, const RootPath& start, const QString& relative)
{
    RootPath done = start;
    QStringList todo = relative.split(u'/', Qt::SkipEmptyParts);
    int links = 0;
    while (!todo.isEmpty()) {
        const QString part = todo.takeFirst();
        if (part == QLatin1String("."))
            continue;
        if (part == QLatin1String("..")) {
            if (!done.isEmpty())
                done.removeLast();
            continue;
        }
        done.append(part);
        const std::optional<QString> target = ReadLink(Join(cleanRoot, done));
        if (!target)
            continue;
        if (++links > kMaxSymlinks)
            return std::nullopt;
        done.removeLast();
        if (target->startsWith(u'/'))
            done.clear();
        todo = target->split(u'/', Qt::SkipEmptyParts) + todo;
    }
    return done;
}

bool IsDir(const QString& cleanRoot, const std::optional<RootPath>& path)
{
    return path && QFileInfo(Join(cleanRoot, *path)).isDir();
}

// Sysfs attributes are one short line; a missing or unreadable file gives nullopt.
std::optional<QString> ReadSysfsText(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    // Non-blocking, so a stray pipe in a fake tree cannot hang discovery.
    const int fd = ::open(native.constData(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    QByteArray data;
    std::array<char, 4096> buffer;
    bool ok = true;
    while (data.size() < static_cast<qsizetype>(buffer.size())) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            ok = false;
        if (n <= 0)
            break;
        data.append(buffer.data(), n);
    }
    ::close(fd);
    if (!ok)
        return std::nullopt;
    return QString::fromUtf8(data).trimmed();
}

QString SysfsText(const QString& cleanRoot, const RootPath& dir, const char* name)
{
    return ReadSysfsText(Join(cleanRoot, dir) + u'/' + QLatin1String(name)).value_or(QString());
}

// Name of the directory a link inside dir leads to, e.g. the driver's name.
QString LinkedName(const QString& cleanRoot, const RootPath& dir, const char* link)
{
    const std::optional<RootPath> target = Resolve(cleanRoot, dir, QLatin1String(link));
    if (!IsDir(cleanRoot, target) || target->isEmpty())
        return QString();
    return target->last();
}

// Kernels since 6.5 put serial-base "port" and "ctrl" devices between the tty
// and the UART's own device, so the driver is looked up past them.
bool IsSerial8250Port(const QString& cleanRoot, RootPath device)
{
    for (int level = 0; level < 4 && !device.isEmpty(); ++level) {
        if (LinkedName(cleanRoot, device, "driver") == QLatin1String("serial8250"))
            return true;
        if (LinkedName(cleanRoot, device, "subsystem") != QLatin1String("serial-base"))
            return false;
        device.removeLast();
    }
    return false;
}

// The serial8250 driver registers a fixed number of ports whether or not a
// UART answers behind them; those report the type PORT_UNKNOWN (0).
bool HasUart(const QString& cleanRoot, const RootPath& ttyDir, const QString& name)
{
    bool ok = false;
    const int type = SysfsText(cleanRoot, ttyDir, "type").toInt(&ok);
    if (ok)
        return type != 0;
    const QByteArray node = QFile::encodeName(Join(cleanRoot, {QStringLiteral("dev"), name}));
    const int fd = ::open(node.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    serial_struct info{};
    const int result = ::ioctl(fd, TIOCGSERIAL, &info);
    ::close(fd);
    return result == 0 && info.type != PORT_UNKNOWN;
}

QStringList DirectoryEntries(const QString& path)
{
    // System keeps device nodes and dangling links in the listing.
    return QDir(path).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot,
                                QDir::Name);
}

struct TtyEntry
{
    QString name;
    RootPath dir;     // the entry's resolved class directory
    RootPath device;  // its resolved device directory
};

// Entries of <root>/sys/class/tty with a device behind them; virtual
// terminals, the console and pseudo-terminals have none.
QVector<TtyEntry> TtyEntriesWithDevice(const QString& cleanRoot)
{
    QVector<TtyEntry> entries;
    const std::optional<RootPath> classDir = Resolve(cleanRoot, {}, QStringLiteral("sys/class/tty"));
    if (!IsDir(cleanRoot, classDir))
        return entries;
    for (const QString& name : DirectoryEntries(Join(cleanRoot, *classDir))) {
        const std::optional<RootPath> dir = Resolve(cleanRoot, *classDir, name);
        if (!IsDir(cleanRoot, dir))
            continue;
        const std::optional<RootPath> device = Resolve(cleanRoot, *dir, QStringLiteral("device"));
        if (!IsDir(cleanRoot, device))
            continue;
        entries.append({name, *dir, *device});
    }
    return entries;
}

bool HasFile(const QString& cleanRoot, const RootPath& dir, const char* name)
{
    return QFileInfo(Join(cleanRoot, dir) + u'/' + QLatin1String(name)).isFile();
}

} // namespace

QStringList SerialPortMap(const QString& root)
{
    const QString cleanRoot = CleanRoot(root);
    QStringList ports;
    for (const TtyEntry& entry : TtyEntriesWithDevice(cleanRoot)) {
        if (IsSerial8250Port(cleanRoot, entry.device) && !HasUart(cleanRoot, entry.dir, entry.name))
            continue;
        ports.append(entry.name);
    }
    return ports;
}

QStringList ProbePorts(const QString& root)
{
    const QString devDir = Join(CleanRoot(root), {QStringLiteral("dev")});
    QStringList names;
    for (int n = 0; n < kProbeSerialPorts; ++n)
        names.append(QStringLiteral("ttyS%1").arg(n));
    static const QRegularExpression usbPort(QStringLiteral("^tty(USB|ACM)[0-9]+$"));
    const QStringList present = DirectoryEntries(devDir);
    for (const QString& prefix : {QStringLiteral("ttyUSB"), QStringLiteral("ttyACM")}) {
        for (const QString& name : present) {
            if (name.startsWith(prefix) && usbPort.match(name).hasMatch())
                names.append(name);
        }
    }

    QStringList ports;
    for (const QString& name : names) {
        const QByteArray node = QFile::encodeName(devDir + u'/' + name);
        int error = 0;
        int fd;
        do {
            fd = ::open(node.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        } while (fd < 0 && errno == EINTR);
        if (fd < 0)
            error = errno;
        else
            ::close(fd);
        if (ProbeListsPort(error))
            ports.append(name);
    }
    return ports;
}

QVector<UsbSerialPort> UsbSerialPorts(const QString& root)
{
    const QString cleanRoot = CleanRoot(root);
    QVector<UsbSerialPort> ports;
    for (const TtyEntry& entry : TtyEntriesWithDevice(cleanRoot)) {
        // Up from the tty's device to the USB device; the step below it is
        // the interface, whose name serves when the device has no product string.
        RootPath dir = entry.device;
        RootPath below;
        while (!dir.isEmpty() && !(HasFile(cleanRoot, dir, "idVendor") && HasFile(cleanRoot, dir, "idProduct"))) {
            below = dir;
            dir.removeLast();
        }
        if (dir.isEmpty())
            continue;

        UsbSerialPort port;
        port.port = entry.name;
        const QString vendor = SysfsText(cleanRoot, dir, "idVendor");
        const QString product = SysfsText(cleanRoot, dir, "idProduct");
        port.serial = SysfsText(cleanRoot, dir, "serial");
        port.vendorId = static_cast<std::uint16_t>(vendor.toUInt(nullptr, 16));
        port.productId = static_cast<std::uint16_t>(product.toUInt(nullptr, 16));
        port.instanceId = QStringLiteral("USB\\VID_") + vendor.toUpper() + QStringLiteral("&PID_") + product.toUpper()
                          + u'\\' + port.serial;
        port.description = SysfsText(cleanRoot, dir, "product");
        if (port.description.isEmpty() && !below.isEmpty())
            port.description = SysfsText(cleanRoot, below, "interface");
        ports.append(port);
    }
    return ports;
}
