#pragma once

#include <array>
#include <cstdint>

#include "link/ModuleParameters.h"

// The 9-byte frames exchanged with the evaluation module: address, command,
// type, motor, a signed 32-bit value most significant byte first, and a
// checksum that is the byte sum of the first eight bytes.
using ModuleCommand = std::array<uint8_t, 9>;
using ModuleReply = std::array<uint8_t, 9>;

inline constexpr int kFrameSize = 9;

// Every caller talks to module 1, motor 0.
inline constexpr uint16_t kModuleAddress = 1;
inline constexpr uint8_t kMotor = 0;

// An exchange gives up once more than this many milliseconds have passed.
inline constexpr uint32_t kReplyTimeoutMs = 1200;

uint8_t FrameChecksum(const uint8_t* frame);  // sum of bytes 0..7, mod 256

ModuleCommand BuildModuleCommand(uint16_t address, uint8_t command, uint8_t type, uint8_t motor, int32_t value);

// Readers of a reply's value bytes (4..7); `rx` points at a 9-byte reply.
int32_t ReplyValue(const uint8_t* rx);
uint8_t ReplyLowByte(const uint8_t* rx);
uint16_t ReplyLow16(const uint8_t* rx);

// Stores `value` as four bytes, most significant first, at `dst`.
void PutValue(uint8_t* dst, int32_t value);

// Milliseconds since an arbitrary start, wrapping at 2^32.
uint32_t TickCount();

// |now - start| with the subtraction done modulo 2^32 and read as signed,
// so a wrap of the counter between the two readings does not matter.
uint32_t TickDiffAbs(uint32_t now, uint32_t start);

// Collects the reply to one request from the received bytes. The module
// answers with its own address in byte 1 and the command it answers in
// byte 3; nine bytes count only when both are the request's and the
// checksum holds. Anything else is line noise, a reply whose start was
// lost, or a device that is no module: its first byte is dropped and the
// search goes on from the next one, so a good reply behind stray bytes is
// still found. Before the first request nothing counts.
class TReplyFinder
{
public:
    // Drops what is held and looks for the reply to a request with this
    // address byte and command from now on.
    void Expect(uint8_t address, uint8_t command);

    // Bytes the next candidate still lacks: 9 at the start, 1 after a miss.
    int Wanted() const { return kFrameSize - held_; }

    // Takes `count` bytes, at most Wanted(). True once they complete the
    // expected reply; Reply() then holds it and the finder starts empty again.
    bool Add(const uint8_t* bytes, int count);

    const ModuleReply& Reply() const { return reply_; }

    // Bytes dropped as no reply since the last Expect.
    int Skipped() const { return skipped_; }

private:
    bool Matches(const ModuleReply& frame) const;

    ModuleReply candidate_{};
    ModuleReply reply_{};
    int held_ = 0;
    int skipped_ = 0;
    bool expecting_ = false;
    uint8_t address_ = 0;
    uint8_t command_ = 0;
};
