#pragma once

// What `ports` prints: the ports discovery finds, as text or as JSON.

#include <QByteArray>
#include <QVector>

#include "link/PortDiscovery.h"

// One line a port, the columns aligned: "*" before the module's own ports,
// the device, the USB ids (vvvv:pppp), the serial number and the
// description; "-" where a port has none.
QByteArray PortsText(const QVector<TPortInfo>& ports);

// An array with one object a port: path, name, description, vendorId and
// productId (four hex digits, null for a port that is no USB device),
// serial (null when none) and module.
QByteArray PortsJson(const QVector<TPortInfo>& ports);
