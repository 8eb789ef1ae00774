/*
 * Builds the 9-byte request frames, reads value bytes out of replies, keeps a wrapping millisecond
 * tick, and finds a reply in a byte stream: TReplyFinder gathers bytes into a candidate, tests it
 * once nine are held, and on a miss slides one byte on.
 */
#include "link/Frame.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>

uint8_t FrameChecksum(const uint8_t* frame)
{
    unsigned sum = 0;
    for (int i = 0; i < 8; ++i)
        sum += frame[i];
    // Example: bytes 1,6,0,0,0,0,0,5 sum to 12; eight bytes of 0xFF sum to 2040, which keeps its
    // low byte, 0xF8.
    return static_cast<uint8_t>(sum & 0xFFu);
}

void PutValue(uint8_t* dst, int32_t value)
{
    const uint32_t u = static_cast<uint32_t>(value);
    // The unsigned cast gives two's complement bytes: -1 is stored as FF FF FF FF.
    dst[0] = static_cast<uint8_t>(u >> 24);
    dst[1] = static_cast<uint8_t>(u >> 16);
    dst[2] = static_cast<uint8_t>(u >> 8);
    dst[3] = static_cast<uint8_t>(u);
}

ModuleCommand BuildModuleCommand(uint16_t address, uint8_t command, uint8_t type, uint8_t motor, int32_t value)
{
    ModuleCommand frame{};
    // Only the low byte of the address goes out: 0x101 becomes 1.
    frame[0] = static_cast<uint8_t>(address & 0xFFu);
    frame[1] = command;
    frame[2] = type;
    frame[3] = motor;
    PutValue(&frame[4], value);
    frame[8] = FrameChecksum(frame.data());
    return frame;
}

int32_t ReplyValue(const uint8_t* rx)
{
    const uint32_t u = (uint32_t{rx[4]} << 24) | (uint32_t{rx[5]} << 16) | (uint32_t{rx[6]} << 8) | uint32_t{rx[7]};
    return static_cast<int32_t>(u);
}

uint8_t ReplyLowByte(const uint8_t* rx)
{
    return rx[7];
}

uint16_t ReplyLow16(const uint8_t* rx)
{
    return static_cast<uint16_t>((uint16_t{rx[6]} << 8) | rx[7]);
}

uint32_t TickCount()
{
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
    // Truncating to 32 bits wraps about every 49.7 days; TickDiffAbs absorbs that.
    return static_cast<uint32_t>(static_cast<uint64_t>(ms.count()));
}

uint32_t TickDiffAbs(uint32_t now, uint32_t start)
{
    // Example across the wrap: now 5 and start 0xFFFFFFFB give 10.
    const int32_t diff = static_cast<int32_t>(now - start);
    // INT32_MIN has no positive counterpart; its magnitude as unsigned is exact.
    return diff < 0 ? 0u - static_cast<uint32_t>(diff) : static_cast<uint32_t>(diff);
}

void TReplyFinder::Expect(uint8_t address, uint8_t command)
{
    expecting_ = true;
    address_ = address;
    command_ = command;
    held_ = 0;
    skipped_ = 0;
}

bool TReplyFinder::Matches(const ModuleReply& frame) const
{
    // The status byte and byte 0 stay unexamined: a value the module
    // refuses is not reported either.
    return expecting_ && frame[1] == address_ && frame[3] == command_ && FrameChecksum(frame.data()) == frame[8];
}

bool TReplyFinder::Add(const uint8_t* bytes, int count)
{
    // The bound keeps the copy inside candidate_.
    if (count < 0 || count > Wanted())
        throw std::invalid_argument("TReplyFinder::Add: more bytes than wanted");
    std::copy_n(bytes, count, candidate_.begin() + held_);
    held_ += count;
    if (held_ < kFrameSize)
        return false;
    if (Matches(candidate_)) {
        reply_ = candidate_;
        held_ = 0;
        return true;
    }
    // A miss drops byte 0 and keeps eight, so Wanted() becomes 1 and each following byte tests the
    // next offset.
    std::copy(candidate_.begin() + 1, candidate_.end(), candidate_.begin());
    held_ = kFrameSize - 1;
    ++skipped_;
    return false;
}
