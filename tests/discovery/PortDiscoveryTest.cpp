/*
 * Tests for serial port discovery, run against fake sysfs trees built in a temporary folder, plus
 * a few real ptys. The helpers turn ModuleIdentity's ids into hex text and build fake USB devices.
 * DiscoverPorts takes a root, reads the serial map from its sys/class/tty, and names the ports
 * that belong to module USB devices. It probes the device nodes under dev only when that map comes
 * out empty. Results are checked as sorted caption lists or as TPortInfo records. The last test
 * keeps the udev rule file in step with the configured ids.
 */
#include "link/PortDiscovery.h"

#include "link/ModuleIdentity.h"
#include "tests/discovery/FakeSysfs.h"

#include <QStringList>

#include <algorithm>

#include <cerrno>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

// Gives exactly four zero-padded hex digits in the chosen case, e.g. 0x2a gives "002a" or "002A".
// A value above 0xffff cannot occur because the parameter is uint16_t.
QString Hex4(std::uint16_t value, bool upper)
{
    const QString text = QStringLiteral("%1").arg(value, 4, 16, QLatin1Char('0'));
    return upper ? text.toUpper() : text.toLower();
}

// Upper-case forms, the spelling of the instance ids built below. Module() passes false to get the
// kernel's lower-case spelling instead.
const QString kVid = Hex4(ModuleIdentity::kVendorId, true);
const QString kPid0 = Hex4(ModuleIdentity::kProductIds[0], true);
const QString kPid1 = Hex4(ModuleIdentity::kProductIds[1], true);
const QString kPid2 = Hex4(ModuleIdentity::kProductIds[2], true);

// A product id that is not one of the module's.
QString OtherPid()
{
    // Returns the first value counting up from 1 that is not a module product id. A list of k ids
    // cannot cover k+1 consecutive values, so this ends within that many steps.
    for (std::uint16_t pid = 1;; ++pid) {
        if (std::find(ModuleIdentity::kProductIds.begin(), ModuleIdentity::kProductIds.end(), pid)
            == ModuleIdentity::kProductIds.end())
            return Hex4(pid, true);
    }
}

// The module as the kernel shows it: lower-case hex in idVendor and idProduct.
FakeSysfs::Usb Module(const QString& busPort, std::uint16_t pid, const QString& productName)
{
    // The serial is derived from the bus port, so "1-1" gives "DB718-1-1", as checked in
    // DiscoverPorts. The interface name becomes the description when productName is left empty.
    FakeSysfs::Usb usb;
    usb.busPort = busPort;
    usb.vendor = Hex4(ModuleIdentity::kVendorId, false);
    usb.product = Hex4(pid, false);
    usb.serial = QStringLiteral("DB718-") + busPort;
    usb.productName = productName;
    usb.interfaceName = QStringLiteral("CDC Abstract Control Model");
    return usb;
}

// Has no serial and no interface name. Its productName is what shows up as the port description.
FakeSysfs::Usb Foreign(const QString& busPort, const QString& vendor, const QString& product)
{
    FakeSysfs::Usb usb;
    usb.busPort = busPort;
    usb.vendor = vendor;
    usb.product = product;
    usb.productName = QStringLiteral("USB Serial Converter");
    return usb;
}

// Used only in failure messages, e.g. {"a","b"} prints as "[a | b]".
std::string Show(const QStringList& list)
{
    return ('[' + list.join(QStringLiteral(" | ")) + ']').toStdString();
}

// Evaluates `actual` once and builds the expected list from the remaining arguments. The
// do/while(false) makes the macro a single statement, so it behaves inside an unbraced if.
#define EXPECT_LIST(actual, ...)                                                                   \
    do {                                                                                           \
        const QStringList a_ = (actual);                                                           \
        const QStringList e_ = QStringList{__VA_ARGS__};                                           \
        EXPECT_EQ(a_, e_) << "got " << Show(a_) << "\nwant " << Show(e_);                           \
    } while (false)

// Fields are counted from 1, and only the given separator splits the text. Field 0, a field past
// the end and an empty text all give an empty string. Two separators in a row give an empty field
// between them.
TEST(GetField, SplitsAtTheSeparatorCountingFromOne)
{
    struct Row { const char* text; char separator; int n; const char* field; };
    const Row rows[] = {
        {"ttyACM0", ' ', 1, "ttyACM0"},                              // plain name used whole
        {"ttyACM0 QRXM-DB-718 Evaluation Module", ' ', 1, "ttyACM0"},  // text before the first space
        {"ttyACM0 QRXM-DB-718 Evaluation Module", ' ', 2, "QRXM-DB-718"},
        {"ttyACM0 QRXM-DB-718 Evaluation Module", ' ', 4, "Module"},
        {"a  b", ' ', 2, ""},                                        // two separators in a row
        {"a  b", ' ', 3, "b"},
        {" a", ' ', 1, ""},
        {"a ", ' ', 2, ""},
        {"a b", ' ', 3, ""},                                         // past the end
        {"a b", ' ', 9, ""},
        {"", ' ', 1, ""},
        {"a b", ' ', 0, ""},
        {"x,y z", ',', 2, "y z"},
    };
    for (const Row& row : rows) {
        const QString text = QString::fromUtf8(row.text);
        EXPECT_EQ(GetField(text, QLatin1Char(row.separator), row.n), QString::fromUtf8(row.field))
            << '"' << row.text << "\" field " << row.n;
        // GetField must not change its input.
        EXPECT_EQ(text, QString::fromUtf8(row.text));
    }
}

// Matching ignores case and the order of VID and PID. The vendor needs all four digits: the
// kVid.left(3) row lacks one and must fail.
TEST(IsEvalModuleDevice, NeedsTheVendorAndOneOfTheProducts)
{
    const QString other = OtherPid();
    struct Row { QString id; bool module; };
    const Row rows[] = {
        {QStringLiteral("USB\\VID_%1&PID_%2\\DB718-1").arg(kVid, kPid0), true},
        {QStringLiteral("USB\\VID_%1&PID_%2\\DB718-1").arg(kVid, kPid1), true},
        {QStringLiteral("USB\\VID_%1&PID_%2\\").arg(kVid, kPid2), true},
        {QStringLiteral("usb\\vid_%1&pid_%2\\db718-1").arg(kVid, kPid2).toLower(), true},  // case ignored
        {QStringLiteral("USB\\PID_%2&VID_%1").arg(kVid, kPid1), true},                     // anywhere
        {QStringLiteral("USB\\VID_%1&PID_%2\\DB718-1").arg(kVid, other), false},  // vendor, no product
        {QStringLiteral("USB\\VID_%1\\DB718-1").arg(kVid), false},
        {QStringLiteral("USB\\VID_0403&PID_%1\\FT1").arg(kPid0), false},          // product, no vendor
        {QStringLiteral("USB\\VID_%1&PID_%2").arg(kVid.left(3), kPid0), false},
        {QString(), false},
    };
    for (const Row& row : rows)
        EXPECT_EQ(IsEvalModuleDevice(row.id), row.module) << row.id.toStdString();
}

// Only the first space-separated field is used, and it is placed under /dev/.
TEST(PortDevicePath, UsesTheFirstFieldOfTheCaption)
{
    EXPECT_EQ(PortDevicePath(QStringLiteral("ttyACM0")), QStringLiteral("/dev/ttyACM0"));
    EXPECT_EQ(PortDevicePath(QStringLiteral("ttyACM10 QRXM-DB-718 Evaluation Module")),
              QStringLiteral("/dev/ttyACM10"));
    // Sysfs spells a '/' in a device name as '!'.
    EXPECT_EQ(PortDevicePath(QStringLiteral("ttyXR!0 Board")), QStringLiteral("/dev/ttyXR/0"));
}

// Plain case-insensitive text order, not numeric. "ttyACM10" sorts before "ttyACM2" because '1' <
// '2'. "ttyacm1" sorts before "ttyACM10" because it is a shorter prefix of it.
TEST(SortPortList, IgnoresCaseAndComparesDigitsAsText)
{
    QStringList ports{QStringLiteral("ttyS0"), QStringLiteral("ttyACM2"), QStringLiteral("ttyUSB0"),
                      QStringLiteral("ttyACM10"), QStringLiteral("rfcomm0"), QStringLiteral("ttyacm1"),
                      QStringLiteral("ttyAMA0")};
    SortPortList(ports);
    EXPECT_LIST(ports, QStringLiteral("rfcomm0"), QStringLiteral("ttyacm1"), QStringLiteral("ttyACM10"),
                QStringLiteral("ttyACM2"), QStringLiteral("ttyAMA0"), QStringLiteral("ttyS0"),
                QStringLiteral("ttyUSB0"));
}

// The vid and pid strings are parsed as hex, so "0403" gives 0x0403. The serial is fixed at "S",
// which the attach test checks.
UsbSerialPort Device(const QString& port, const QString& vid, const QString& pid, const QString& description)
{
    UsbSerialPort device;
    device.port = port;
    device.instanceId = QStringLiteral("USB\\VID_%1&PID_%2\\S").arg(vid, pid);
    device.vendorId = static_cast<std::uint16_t>(vid.toUInt(nullptr, 16));
    device.productId = static_cast<std::uint16_t>(pid.toUInt(nullptr, 16));
    device.serial = QStringLiteral("S");
    device.description = description;
    return device;
}

QStringList Captions(const QVector<TPortInfo>& ports)
{
    QStringList captions;
    for (const TPortInfo& port : ports)
        captions << port.Caption();
    return captions;
}

// Of the two devices naming ttyACM1, only the first gets the caption. A device whose port is not
// in the list is dropped. A non-module device leaves the caption plain, but its USB data is still
// copied into the port.
TEST(AttachUsbDevices, AModuleDeviceNamesTheFirstPortOfItsNameNotYetClaimed)
{
    QVector<TPortInfo> ports = PortsNamed({QStringLiteral("ttyACM0"), QStringLiteral("ttyACM1"), QStringLiteral("ttyS0")});
    AttachUsbDevices(ports, {Device(QStringLiteral("TTYACM1"), kVid, kPid0, QStringLiteral("Module A")),  // case ignored
                             Device(QStringLiteral("ttyACM1"), kVid, kPid1, QStringLiteral("Module B")),  // the first won
                             Device(QStringLiteral("ttyACM7"), kVid, kPid2, QStringLiteral("Module C")),  // not listed
                             Device(QStringLiteral("ttyACM0"), QStringLiteral("0403"), kPid0, QStringLiteral("Converter"))});
    EXPECT_LIST(Captions(ports), QStringLiteral("ttyACM0"), QStringLiteral("ttyACM1 Module A"), QStringLiteral("ttyS0"));
    EXPECT_TRUE(ports[1].module);
    EXPECT_EQ(ports[1].path, QStringLiteral("/dev/ttyACM1"));
    // Another vendor's device keeps the plain caption but gives its data.
    EXPECT_FALSE(ports[0].module);
    EXPECT_TRUE(ports[0].usb);
    EXPECT_EQ(ports[0].vendorId, 0x0403);
    EXPECT_EQ(ports[0].productId, ModuleIdentity::kProductIds[0]);
    EXPECT_EQ(ports[0].serial, QStringLiteral("S"));
    EXPECT_EQ(ports[0].description, QStringLiteral("Converter"));
    EXPECT_FALSE(ports[2].usb);

    // Only the first of two equal plain entries.
    QVector<TPortInfo> twice = PortsNamed({QStringLiteral("ttyS0"), QStringLiteral("TTYS0")});
    AttachUsbDevices(twice, {Device(QStringLiteral("ttyS0"), kVid, kPid0, QStringLiteral("Module"))});
    EXPECT_LIST(Captions(twice), QStringLiteral("ttyS0 Module"), QStringLiteral("TTYS0"));

    // A device without a port name names nothing.
    QVector<TPortInfo> unchanged = PortsNamed({QStringLiteral("ttyACM0")});
    AttachUsbDevices(unchanged, {Device(QString(), kVid, kPid0, QStringLiteral("Module"))});
    EXPECT_LIST(Captions(unchanged), QStringLiteral("ttyACM0"));
}

TEST(DiscoverPorts, ListsSerialHardwareAndNamesTheModulePorts)
{
    // Virtual consoles such as console, ptmx and tty0 must not show up in the result.
    FakeSysfs sys;
    for (const char* name : {"console", "ptmx", "tty", "tty0", "tty1"})
        sys.AddVirtualTty(QString::fromLatin1(name));
    sys.AddPnpUart(QStringLiteral("ttyS0"), 4);
    sys.AddAcm(QStringLiteral("ttyACM0"),
               Module(QStringLiteral("1-1"), ModuleIdentity::kProductIds[1], QStringLiteral("QRXM-DB-718 Evaluation Module")));
    sys.AddAcm(QStringLiteral("ttyACM2"), Foreign(QStringLiteral("1-2"), QStringLiteral("2341"), QStringLiteral("0043")));
    // No product string: the interface's name describes it.
    sys.AddAcm(QStringLiteral("ttyACM10"), Module(QStringLiteral("1-3"), ModuleIdentity::kProductIds[2], QString()));
    // Another vendor's converter claiming one of the module's product ids.
    sys.AddUsbSerial(QStringLiteral("ttyUSB0"), Foreign(QStringLiteral("1-4"), QStringLiteral("0403"), kPid0.toLower()));

    // Captions come in SortPortList order, so ttyACM10 comes before ttyACM2. Only the two module
    // ports carry a description in their caption.
    EXPECT_LIST(DiscoverPorts(sys.Root()),
                QStringLiteral("ttyACM0 QRXM-DB-718 Evaluation Module"),
                QStringLiteral("ttyACM10 CDC Abstract Control Model"),
                QStringLiteral("ttyACM2"),
                QStringLiteral("ttyS0"),
                QStringLiteral("ttyUSB0"));

    // The same ports as data, for `ports` and the menu.
    const QVector<TPortInfo> ports = DiscoverPortList(sys.Root());
    ASSERT_EQ(ports.size(), 5);
    EXPECT_EQ(ports[0].path, QStringLiteral("/dev/ttyACM0"));
    EXPECT_TRUE(ports[0].module);
    EXPECT_EQ(ports[0].vendorId, ModuleIdentity::kVendorId);
    EXPECT_EQ(ports[0].productId, ModuleIdentity::kProductIds[1]);
    EXPECT_EQ(ports[0].serial, QStringLiteral("DB718-1-1"));
    EXPECT_TRUE(ports[2].usb && !ports[2].module);
    EXPECT_EQ(ports[2].vendorId, 0x2341);
    EXPECT_EQ(ports[2].description, QStringLiteral("USB Serial Converter"));
    EXPECT_FALSE(ports[3].usb);
    EXPECT_TRUE(ports[3].description.isEmpty());
    // The product id alone is not enough: the vendor must match too.
    EXPECT_FALSE(ports[4].module) << "another vendor's converter with a module product id";
}

// Only USB-backed ttys are returned, so ttyS0 is absent. Vendor and product ids are written in
// upper-case hex. An empty serial leaves the id ending in a backslash.
TEST(UsbSerialPorts, FormsTheInstanceIdFromTheUsbDeviceAboveTheTty)
{
    FakeSysfs sys;
    FakeSysfs::Usb module = Module(QStringLiteral("3-2"), ModuleIdentity::kProductIds[0], QStringLiteral("Board"));
    module.serial.clear();
    sys.AddAcm(QStringLiteral("ttyACM0"), module);
    FakeSysfs::Usb converter = Foreign(QStringLiteral("3-1"), QStringLiteral("10c4"), QStringLiteral("ea60"));
    converter.serial = QStringLiteral("0001");
    converter.productName.clear();
    converter.interfaceName = QStringLiteral("CP2102 Interface");
    sys.AddUsbSerial(QStringLiteral("ttyUSB0"), converter);
    sys.AddPnpUart(QStringLiteral("ttyS0"), 4);

    const QVector<UsbSerialPort> ports = UsbSerialPorts(sys.Root());
    ASSERT_EQ(ports.size(), 2);
    EXPECT_EQ(ports[0].port, QStringLiteral("ttyACM0"));
    EXPECT_EQ(ports[0].instanceId, QStringLiteral("USB\\VID_%1&PID_%2\\").arg(kVid, kPid0));
    EXPECT_EQ(ports[0].description, QStringLiteral("Board"));
    EXPECT_EQ(ports[1].port, QStringLiteral("ttyUSB0"));
    EXPECT_EQ(ports[1].instanceId, QStringLiteral("USB\\VID_10C4&PID_EA60\\0001"));
    // The converter has no product string, so its interface name is used.
    EXPECT_EQ(ports[1].description, QStringLiteral("CP2102 Interface"));
}

// The ttyUP entry is listed under its own class name, even though its link climbs past the root
// and lands on ttyACM5's device.
TEST(DiscoverPorts, FollowsAbsoluteLinksInsideTheRoot)
{
    FakeSysfs sys;
    sys.AddAcm(QStringLiteral("ttyACM3"),
               Module(QStringLiteral("2-1"), ModuleIdentity::kProductIds[0], QStringLiteral("QRXM-DB-718")),
               FakeSysfs::LinkKind::Absolute);
    // A link loop and a dangling class entry are passed over.
    sys.LinkOutside(QStringLiteral("sys/class/tty/ttyLOOP"), QStringLiteral("ttyLOOP"));
    sys.Link(QStringLiteral("sys/class/tty/ttyGONE"), QStringLiteral("sys/devices/nowhere/ttyGONE"));
    // ".." at the root stays at the root instead of reaching the real /sys.
    sys.AddAcm(QStringLiteral("ttyACM5"), Foreign(QStringLiteral("2-5"), QStringLiteral("2341"), QStringLiteral("0043")));
    sys.LinkOutside(QStringLiteral("sys/class/tty/ttyUP"),
                    QStringLiteral("../../../../../../../../sys/devices/pci0000:00/0000:00:14.0/usb1/2-5/2-5:1.0/tty/ttyACM5"));

    EXPECT_LIST(DiscoverPorts(sys.Root()),
                QStringLiteral("ttyACM3 QRXM-DB-718"),
                QStringLiteral("ttyACM5"),
                QStringLiteral("ttyUP"));
}

// Only 8250 ports with a real UART behind them stay. Type 0 is dropped in both layouts. ttyS5 and
// ttyS6 are dropped because no type answers for them. ttyS0 comes from another driver and is kept
// whatever its type.
TEST(SerialPortMap, SkipsSerial8250PlaceholdersWithoutAUart)
{
    using Layout = FakeSysfs::Uart8250Layout;
    FakeSysfs sys;
    sys.Add8250(QStringLiteral("ttyS1"), 0, Layout::Classic);       // placeholder
    sys.Add8250(QStringLiteral("ttyS2"), 4, Layout::Classic);       // 16550A behind it
    sys.Add8250(QStringLiteral("ttyS3"), 0, Layout::SerialBase);    // placeholder, kernel 6.5 on
    sys.Add8250(QStringLiteral("ttyS4"), 4, Layout::SerialBase);
    sys.Add8250(QStringLiteral("ttyS5"), -1, Layout::SerialBase);   // no type, no device node
    sys.Add8250(QStringLiteral("ttyS6"), -1, Layout::Classic);
    sys.WriteFile(QStringLiteral("dev/ttyS6"), QByteArray());        // no UART answers TIOCGSERIAL
    sys.AddPnpUart(QStringLiteral("ttyS0"), -1);                     // another driver: kept

    // The map's order is not part of the contract, so it is sorted before the comparison.
    QStringList map = SerialPortMap(sys.Root());
    SortPortList(map);
    EXPECT_LIST(map, QStringLiteral("ttyS0"), QStringLiteral("ttyS2"), QStringLiteral("ttyS4"));
}

TEST(DiscoverPorts, NoPortsAtAllGiveAnEmptyList)
{
    FakeSysfs empty;
    EXPECT_TRUE(DiscoverPorts(empty.Root()).isEmpty());
    // A root that does not exist also gives an empty list rather than an error.
    EXPECT_TRUE(DiscoverPorts(empty.Abs(QStringLiteral("missing"))).isEmpty());

    FakeSysfs onlyPlaceholders;
    onlyPlaceholders.AddVirtualTty(QStringLiteral("tty0"));
    onlyPlaceholders.Add8250(QStringLiteral("ttyS0"), 0, FakeSysfs::Uart8250Layout::SerialBase);
    onlyPlaceholders.MakeDir(QStringLiteral("dev"));
    // The map is empty, so the probe runs, but dev holds no nodes and the result stays empty.
    EXPECT_TRUE(DiscoverPorts(onlyPlaceholders.Root()).isEmpty());
}

// Device nodes of the probe: regular files stand in for free ports.
void AddProbeNodes(FakeSysfs& sys)
{
    // The expected result of the probe test shows which of these names pass the name filter:
    // ttyS255, ttyACMx, ttyUSB and ttyAMA0 do not appear in it.
    for (const char* name : {"ttyS0", "ttyS254", "ttyS255", "ttyUSB3", "ttyACM12", "ttyACMx", "ttyUSB", "ttyAMA0"})
        sys.WriteFile(QStringLiteral("dev/") + QString::fromLatin1(name), QByteArray());
    sys.MakeDir(QStringLiteral("dev/ttyS7"));                                     // EISDIR: skipped
    sys.LinkOutside(QStringLiteral("dev/ttyS8"), sys.Abs(QStringLiteral("nowhere")));  // ENOENT: skipped
}

// With a non-empty map the probe nodes are ignored entirely. ttyS0's placeholder leaves the first
// map empty, so probing happens there.
TEST(DiscoverPorts, ProbesDeviceNodesOnlyWhenTheMapIsEmpty)
{
    FakeSysfs bare;
    AddProbeNodes(bare);
    bare.Add8250(QStringLiteral("ttyS0"), 0, FakeSysfs::Uart8250Layout::Classic);  // a map of placeholders is empty
    // ttyS7 (a directory) and ttyS8 (a dangling link) are missing because their open fails with
    // EISDIR and ENOENT.
    EXPECT_LIST(DiscoverPorts(bare.Root()), QStringLiteral("ttyACM12"), QStringLiteral("ttyS0"),
                QStringLiteral("ttyS254"), QStringLiteral("ttyUSB3"));

    FakeSysfs mapped;
    AddProbeNodes(mapped);
    mapped.AddAcm(QStringLiteral("ttyACM0"), Foreign(QStringLiteral("1-1"), QStringLiteral("2341"), QStringLiteral("0043")));
    EXPECT_LIST(DiscoverPorts(mapped.Root()), QStringLiteral("ttyACM0"));
}

TEST(ProbePorts, ListsPortsThatExistButAreHeldOrNotOurs)
{
    // An open that succeeds, or fails with EBUSY or EACCES, means the node exists. Every other
    // error listed here drops the node.
    EXPECT_TRUE(ProbeListsPort(0));
    EXPECT_TRUE(ProbeListsPort(EBUSY));
    EXPECT_TRUE(ProbeListsPort(EACCES));
    for (const int error : {ENOENT, ENXIO, ENODEV, EIO, EISDIR, EPERM})
        EXPECT_FALSE(ProbeListsPort(error)) << error;

    // A real terminal opens; a read-only sysfs attribute refuses writing
    // with EACCES even to root.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    FakeSysfs sys;
    // The pty's slave side opens like a real free terminal.
    sys.LinkOutside(QStringLiteral("dev/ttyUSB0"), QString::fromLocal8Bit(::ptsname(master)));
    QStringList expected{QStringLiteral("ttyUSB0")};
    const QString readOnly = QStringLiteral("/sys/kernel/uevent_seqnum");
    // Checks first whether this machine really refuses the read-only attribute with EACCES. ttyS9
    // is expected only if it does, so the test holds either way.
    const int probe = ::open(readOnly.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    const int probeError = probe < 0 ? errno : 0;
    if (probe >= 0)
        ::close(probe);
    if (probeError == EACCES) {
        sys.LinkOutside(QStringLiteral("dev/ttyS9"), readOnly);
        // Prepended because ttyS9 sorts before ttyUSB0.
        expected.prepend(QStringLiteral("ttyS9"));
    }
    EXPECT_LIST(ProbePorts(sys.Root()), expected);
    ::close(master);
}

TEST(ProbePorts, ListsATerminalHeldExclusivelyByAnotherProgram)
{
    // TIOCEXCL makes later opens by other processes fail with EBUSY, but not opens by root, so the
    // case cannot be set up as root.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root passes through TIOCEXCL";
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    const QByteArray slavePath = ::ptsname(master);
    const int holder = ::open(slavePath.constData(), O_RDWR | O_NOCTTY);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::ioctl(holder, TIOCEXCL), 0);
    FakeSysfs sys;
    sys.LinkOutside(QStringLiteral("dev/ttyACM0"), QString::fromLocal8Bit(slavePath));
    // The EBUSY failure still counts as an existing port, so it is listed.
    EXPECT_LIST(ProbePorts(sys.Root()), QStringLiteral("ttyACM0"));
    ::close(holder);
    ::close(master);
}

} // namespace

namespace {

// The udev rule spells the ids out; it must follow the configured ones.
TEST(UdevRule, MatchesTheConfiguredModuleIds)
{
    // QRXM_SOURCE_DIR must be defined by the build, pointing at the source tree that holds res/.
    QFile file(QStringLiteral(QRXM_SOURCE_DIR "/res/60-qrxm-db718.rules"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text));
    const QString rules = QString::fromUtf8(file.readAll());
    QString products;
    for (const std::uint16_t pid : ModuleIdentity::kProductIds)
        products += (products.isEmpty() ? QString() : QStringLiteral("|")) + Hex4(pid, false);
    const QString match = QStringLiteral("ATTRS{idVendor}==\"%1\", ATTRS{idProduct}==\"%2\"")
                              .arg(Hex4(ModuleIdentity::kVendorId, false), products);
    // Both forms must be present: the tty rule matches with ATTRS (any parent device), the other
    // with ATTR (the device itself).
    EXPECT_TRUE(rules.contains(QStringLiteral("SUBSYSTEM==\"tty\", ") + match)) << match.toStdString();
    EXPECT_TRUE(rules.contains(QStringLiteral("ATTR{idVendor}==\"%1\", ATTR{idProduct}==\"%2\"")
                                   .arg(Hex4(ModuleIdentity::kVendorId, false), products)));
}

} // namespace
