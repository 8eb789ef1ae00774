#pragma once

// Any baud rate, not only those of the termios speed table.
//
// The standard termios interface names rates by codes (B9600, B115200, ...)
// and has none for the rates between them (14400, 56000, 250000, ...) that
// the component must offer. Linux takes any rate through its termios2
// interface, which <termios.h> cannot be included with; it is spoken here,
// apart from the POSIX backend, with a layout of our own that is stable on
// the architectures listed in the source.

#include <cstdint>

#include <termios.h>

namespace C32Os {

// Whether rates outside the speed table can be set here at all.
bool AnySpeedSupported();

// Applies the settings `t` with the rate `rate`; 0 or the errno value
// (EINVAL where the interface is not available).
int SetAnySpeed(int fd, const termios& t, std::uint32_t rate);

// The rate the line is set to, when the speed table has no code for it;
// 0 when it cannot be read.
std::uint32_t AnySpeed(int fd);

}  // namespace C32Os
