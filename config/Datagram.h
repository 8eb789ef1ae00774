#pragma once

// The five 20-bit SPI datagrams of the driver chip, packed from the settings
// fields by the bit positions of the field table.
//
// Every field is clamped into its range before it is packed, and a list with
// no selection counts as its first item, so no value can spill into the bits
// of another field or of the register address. The CHM bit and the choice of
// the standard or const. Toff fields follow the same clamped index.

#include "config/FieldTable.h"

#include <array>
#include <cstdint>

std::uint32_t DrvCtrlDatagram(const RegisterValues& values);
std::uint32_t ChopConfDatagram(const RegisterValues& values);
std::uint32_t AmpTrimDatagram(const RegisterValues& values);
std::uint32_t LwsConfDatagram(const RegisterValues& values);
std::uint32_t DrvConfDatagram(const RegisterValues& values);

std::uint32_t Datagram(RegisterGroup group, const RegisterValues& values);

// The three bytes written for a datagram, most significant first.
std::array<std::uint8_t, 3> DatagramBytes(std::uint32_t datagram);
