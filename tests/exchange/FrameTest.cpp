/*
 * Checks the module link's framing helpers against fixed byte tables: command frames built field
 * by field, big-endian values read from and written to replies, and tick arithmetic across the
 * 32-bit wrap. Most of the file drives TReplyFinder, which scans an incoming byte stream for the
 * reply to the one request announced by Expect. The finder states through Wanted how many bytes it
 * needs next, and callers must hand it exactly that many. A window counts as a reply only when its
 * checksum, module address and command all match. Expect resets any half-found window.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <algorithm>
#include <climits>
#include <cstring>
#include <random>
#include <stdexcept>
#include <vector>
#include <thread>

#include "link/Frame.h"

namespace {

// Each expected frame ends in the low byte of the sum of its first eight bytes: 0x01 + 0x06 + 0xA2
// = 0xA9 for the first row. Values go out big-endian, so -5000 is FF FF EC 78.
TEST(Frame, KnownFramesByteForByte)
{
    struct Row {
        uint8_t command;
        uint8_t type;
        int32_t value;
        ModuleCommand expected;
    } rows[] = {
        {kCmdGetParameter, 162, 0, {0x01, 0x06, 0xA2, 0x00, 0x00, 0x00, 0x00, 0x00, 0xA9}},
        {kCmdSetParameter, 174, -1, {0x01, 0x05, 0xAE, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xB0}},
        {kCmdRotate, 0, -5000, {0x01, 0x01, 0x00, 0x00, 0xFF, 0xFF, 0xEC, 0x78, 0x64}},
        {kCmdRotate, 0, -500, {0x01, 0x01, 0x00, 0x00, 0xFF, 0xFF, 0xFE, 0x0C, 0x0A}},
        {kCmdMove, kMoveRelative, INT32_MIN, {0x01, 0x04, 0x01, 0x00, 0x80, 0x00, 0x00, 0x00, 0x86}},
        {kCmdDriverStage, 0, 1, {0x01, 0x40, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x42}},
    };
    for (const Row& row : rows)
        EXPECT_EQ(BuildModuleCommand(kModuleAddress, row.command, row.type, kMotor, row.value), row.expected)
            << int(row.command) << " " << row.value;
}

TEST(Frame, OnlyTheLowByteOfTheAddressIsSent)
{
    // The address 0x1201 leaves only 0x01 in byte 0, and the checksum covers only that byte. The
    // 0x12 never enters the sum.
    const ModuleCommand frame = BuildModuleCommand(0x1201, kCmdStop, 0, 3, 0);
    EXPECT_EQ(frame[0], 0x01);
    EXPECT_EQ(frame[3], 3);
    // Byte 3 carries the motor number 3 and is part of the sum alongside address and command.
    EXPECT_EQ(frame[8], (0x01 + kCmdStop + 3) & 0xFF);
}

TEST(Frame, ReplyValueReaders)
{
    struct Row {
        std::array<uint8_t, 4> bytes;
        int32_t value;
        uint8_t low;
        uint16_t low16;
    } rows[] = {
        {{0x00, 0x00, 0x01, 0x1F}, 287, 31, 287},
        {{0x00, 0x01, 0x11, 0x70}, 70000, 0x70, 4464},
        {{0xFF, 0xFF, 0xFF, 0xFF}, -1, 255, 65535},
        {{0x80, 0x00, 0x00, 0x00}, INT32_MIN, 0, 0},
        {{0x7F, 0xFF, 0xFF, 0xFE}, INT32_MAX - 1, 0xFE, 0xFFFE},
    };
    for (const Row& row : rows) {
        // The four header bytes are given and the rest start zeroed. Only bytes 4 to 7 vary per
        // row.
        ModuleReply rx{0x02, 0x01, 0x64, 0x06};
        std::copy(row.bytes.begin(), row.bytes.end(), rx.begin() + 4);
        EXPECT_EQ(ReplyValue(rx.data()), row.value);
        // The low readers take the last one or two value bytes. For 00 01 11 70 that gives 0x70
        // and 0x1170 = 4464, while the full value is 70000.
        EXPECT_EQ(ReplyLowByte(rx.data()), row.low);
        EXPECT_EQ(ReplyLow16(rx.data()), row.low16);
        uint8_t back[4];
        // PutValue must be the exact inverse of ReplyValue, down to INT32_MIN's lone 0x80 byte.
        PutValue(back, row.value);
        EXPECT_TRUE(std::equal(back, back + 4, row.bytes.begin()));
    }
}

TEST(Frame, TickDifferenceSurvivesTheWrap)
{
    struct Row {
        uint32_t now;
        uint32_t start;
        uint32_t diff;
    } rows[] = {
        {1200, 0, 1200},
        {1201, 0, 1201},
        {5, 0xFFFFFFFBu, 10},          // counter wrapped during the wait
        {0xFFFFFFFBu, 5, 10},          // read backwards: still the distance
        {0, 1201, 1201},
        {77, 77, 0},
        {0x80000000u, 0, 0x80000000u},  // the one difference with no signed opposite
    };
    // The expected difference is the shorter way round the counter. For 5 and 0xFFFFFFFB that is
    // 10 either way, not 0xFFFFFFF6. At 0x80000000 both ways are equal.
    for (const Row& row : rows)
        EXPECT_EQ(TickDiffAbs(row.now, row.start), row.diff) << row.now << " " << row.start;
}

TEST(Frame, TickCountAdvancesInMilliseconds)
{
    const uint32_t a = TickCount();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const uint32_t b = TickCount();
    // The sleep lasts at least 20 ms, but truncating each reading to whole milliseconds can make
    // the difference one less.
    EXPECT_GE(TickDiffAbs(b, a), 19u);     // truncation may lose one
    // A counter in microseconds would have advanced by 20000 or more.
    EXPECT_LT(TickDiffAbs(b, a), 20000u);  // milliseconds, not microseconds
}

// Bytes as the exchange meets them after a get request to module 1: events
// of the given sizes, each taking bytes only as far as the finder wants
// them. Returns every reply found.
std::vector<ModuleReply> FindReplies(const std::vector<uint8_t>& stream, const std::vector<size_t>& events)
{
    // The finder is announced a get to module 1, so only replies to that request are returned.
    TReplyFinder finder;
    finder.Expect(kModuleAddress, kCmdGetParameter);
    std::vector<ModuleReply> found;
    size_t arrived = 0;
    size_t taken = 0;
    for (size_t size : events) {
        // Arrivals are clamped to the stream, so event sizes that add up past its end do no harm.
        arrived = std::min(stream.size(), arrived + size);
        // Bytes are handed over only once Wanted of them are present. The finder thus never sees a
        // byte beyond what it asked for, and later replies stay in the stream.
        while (arrived - taken >= static_cast<size_t>(finder.Wanted())) {
            const int wanted = finder.Wanted();
            if (finder.Add(stream.data() + taken, wanted))
                found.push_back(finder.Reply());
            // The window is consumed whether or not it held a reply, since the finder keeps what
            // it still needs internally.
            taken += static_cast<size_t>(wanted);
        }
    }
    return found;
}

std::vector<uint8_t> Bytes(std::initializer_list<std::vector<uint8_t>> parts)
{
    std::vector<uint8_t> out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

std::vector<uint8_t> Text(const char* text)
{
    return std::vector<uint8_t>(text, text + std::strlen(text));
}

TEST(Frame, RepliesAreFoundOnlyWhereAddressCommandAndChecksumHold)
{
    // Replies of the kind the module sends: host address, module address,
    // status 100, the command answered, then the value.
    const std::vector<uint8_t> r5 = {0x02, 0x01, 0x64, 0x06, 0x00, 0x00, 0x00, 0x05, 0x72};
    // The checksum wraps: 0x02 + 0x01 + 0x64 + 0x06 + 4 × 0xFF = 0x469, leaving 0x69.
    const std::vector<uint8_t> rNeg = {0x02, 0x01, 0x64, 0x06, 0xFF, 0xFF, 0xFF, 0xFF, 0x69};
    // Good checksums, but not the answer to a get sent to module 1.
    const std::vector<uint8_t> otherModule = {0x02, 0x07, 0x64, 0x06, 0x00, 0x00, 0x00, 0x05, 0x78};
    const std::vector<uint8_t> otherCommand = {0x02, 0x01, 0x64, 0x05, 0x00, 0x00, 0x00, 0x05, 0x71};
    const std::vector<uint8_t> refused = {0x02, 0x01, 0x03, 0x06, 0x00, 0x00, 0x00, 0x00, 0x0C};
    const std::vector<uint8_t> zeros(45, 0x00);
    std::vector<uint8_t> corrupt = r5;
    // Changing a value byte without updating byte 8 breaks the checksum, so the row expects
    // nothing found.
    corrupt[6] = 0x01;  // one bit flipped on the line
    const std::vector<uint8_t> banner = Text("\r\nQRXM-DB-718 boot\r\n");
    std::vector<uint8_t> bannerTimes5;
    for (int i = 0; i < 5; ++i)
        bannerTimes5.insert(bannerTimes5.end(), banner.begin(), banner.end());
    // The tail keeps bytes 3 to 8, six bytes that must not be completed with the start of the
    // following reply.
    const std::vector<uint8_t> tail(r5.begin() + 3, r5.end());  // a reply whose start was lost

    struct Row {
        const char* name;
        std::vector<uint8_t> stream;
        std::vector<size_t> events;
        std::vector<std::vector<uint8_t>> expected;
    } rows[] = {
        {"a clean reply", r5, {9}, {r5}},
        {"a clean reply in two pieces", r5, {4, 5}, {r5}},
        {"a negative value", rNeg, {9}, {rNeg}},
        {"a stray byte before the reply", Bytes({{0xFF}, r5}), {10}, {r5}},
        {"two glitch bytes", Bytes({{0x00, 0xFF}, rNeg}), {11}, {rNeg}},
        {"a boot banner", Bytes({banner, r5}), {banner.size() + 9}, {r5}},
        {"noise, then the reply split", Bytes({banner, r5}), {banner.size() + 4, 5}, {r5}},
        {"noise alone in the first piece", Bytes({banner, r5}), {banner.size(), 9}, {r5}},
        {"byte by byte after noise", Bytes({{0x00, 0xFF, 0x00}, r5}), std::vector<size_t>(12, 1), {r5}},
        {"a corrupted reply is no reply", corrupt, {9}, {}},
        {"a reply whose start was lost, then a whole one", Bytes({tail, r5}), {tail.size() + 9}, {r5}},
        {"noise only", bannerTimes5, {bannerTimes5.size()}, {}},
        {"two replies in one burst", Bytes({r5, rNeg}), {18}, {r5, rNeg}},
        {"eight bytes are not yet a reply", std::vector<uint8_t>(r5.begin(), r5.end() - 1), {8}, {}},
        {"nine zero bytes are no reply", zeros, {45}, {}},
        {"zeros, then the reply", Bytes({zeros, r5}), {45, 9}, {r5}},
        {"another module's reply", Bytes({otherModule, r5}), {18}, {r5}},
        {"the reply to another command", Bytes({otherCommand, r5}), {18}, {r5}},
        // The status byte is not examined: a refused value is still an answer.
        {"a refusal is an answer", refused, {9}, {refused}},
        // Nine bytes across noise and reply that add up (0xFF + 02 01 64 06
        // 00 00 00 = 0x16C) carry neither the address nor the command.
        {"a window that happens to add up",
         Bytes({{0xFF}, {0x02, 0x01, 0x64, 0x06, 0x00, 0x00, 0x00, 0x6C, 0xD9}}), {10},
         {{0x02, 0x01, 0x64, 0x06, 0x00, 0x00, 0x00, 0x6C, 0xD9}}},
    };
    for (const Row& row : rows) {
        // Expected replies become fixed nine-byte arrays so they compare directly with what
        // FindReplies returns.
        std::vector<ModuleReply> expected;
        for (const auto& e : row.expected) {
            ModuleReply r{};
            std::copy(e.begin(), e.end(), r.begin());
            expected.push_back(r);
        }
        EXPECT_EQ(FindReplies(row.stream, row.events), expected) << row.name;
    }
}

TEST(Frame, ReplyFinderTakesNoMoreThanItWants)
{
    TReplyFinder finder;
    const uint8_t bytes[10] = {};
    // A fresh finder wants a whole nine-byte frame.
    EXPECT_EQ(finder.Wanted(), 9);
    // Handing over more than Wanted throws invalid_argument, so no byte can slip past unexamined.
    EXPECT_THROW(finder.Add(bytes, 10), std::invalid_argument);
    EXPECT_FALSE(finder.Add(bytes, 3));
    // After three bytes the finder needs the remaining six to complete its window.
    EXPECT_EQ(finder.Wanted(), 6);
    finder.Expect(kModuleAddress, kCmdStop);
    // Expect discards the partial window and asks for a full frame again.
    EXPECT_EQ(finder.Wanted(), 9);
}

TEST(Frame, ReplyFinderTakesOnlyTheReplyToTheRequestItExpects)
{
    const ModuleReply stop = {0x02, 0x01, 0x64, 0x03, 0x00, 0x00, 0x00, 0x00, 0x6A};
    // Nothing counts before the first request.
    TReplyFinder finder;
    // Without a request there is nothing to match, so even a well-formed stop reply is refused.
    EXPECT_FALSE(finder.Add(stop.data(), 9));
    // The address compared is the low byte sent; byte 0 is not examined.
    finder.Expect(0x01, kCmdStop);
    ModuleReply fromElsewhere = stop;
    fromElsewhere[0] = 0x55;
    // The checksum is recomputed so that only byte 0 differs from a valid reply.
    fromElsewhere[8] = FrameChecksum(fromElsewhere.data());
    ASSERT_TRUE(finder.Add(fromElsewhere.data(), 9));
    EXPECT_EQ(finder.Reply(), fromElsewhere);
    // A new request forgets what the last one left half found.
    EXPECT_FALSE(finder.Add(stop.data(), 4));
    finder.Expect(0x01, kCmdGetParameter);
    EXPECT_EQ(finder.Wanted(), 9);
    // After Expect the finder wants a get answer, so the complete stop reply no longer qualifies.
    EXPECT_FALSE(finder.Add(stop.data(), 9));
}

// Random bytes before each reply: of a few hundred thousand windows none
// passes, where a checksum alone let about one in a hundred replies go wrong.
TEST(Frame, RandomBytesBeforeRepliesAreNeverTakenForOne)
{
    // The fixed seed makes every run draw the same noise and values.
    std::mt19937 random(99);
    for (size_t noise : {4u, 20u}) {
        TReplyFinder finder;
        int wrong = 0;
        for (int i = 0; i < 5000; ++i) {
            // Expect is called before each reply so the reused finder forgets what the previous
            // stream left unfinished.
            finder.Expect(kModuleAddress, kCmdGetParameter);
            ModuleReply reply = {0x02, 0x01, 0x64, 0x06};
            // A random value makes a different checksum each time, so the noise meets many
            // distinct frames.
            PutValue(&reply[4], static_cast<int32_t>(random()));
            reply[8] = FrameChecksum(reply.data());
            std::vector<uint8_t> stream;
            for (size_t n = 0; n < noise; ++n)
                stream.push_back(static_cast<uint8_t>(random()));
            stream.insert(stream.end(), reply.begin(), reply.end());
            size_t taken = 0;
            while (stream.size() - taken >= static_cast<size_t>(finder.Wanted())) {
                const int wanted = finder.Wanted();
                const bool found = finder.Add(stream.data() + taken, wanted);
                taken += static_cast<size_t>(wanted);
                // The first reply found ends the stream. Any window accepted before the real reply
                // differs from it and counts as wrong.
                if (found) {
                    wrong += finder.Reply() != reply;
                    break;
                }
            }
        }
        EXPECT_EQ(wrong, 0) << noise << " bytes of noise";
    }
}

}  // namespace
