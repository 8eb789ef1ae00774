// No way known to this build to list serial ports: the lists are empty,
// and a port is opened by its name alone.

#include "link/PortDiscovery.h"

QStringList SerialPortMap(const QString&)
{
    return {};
}

QStringList ProbePorts(const QString&)
{
    return {};
}

QVector<UsbSerialPort> UsbSerialPorts(const QString&)
{
    return {};
}
