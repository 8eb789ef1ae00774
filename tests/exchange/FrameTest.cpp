#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <thread>

#include "link/Frame.h"

namespace {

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
    const ModuleCommand frame = BuildModuleCommand(0x1201, kCmdStop, 0, 3, 0);
    EXPECT_EQ(frame[0], 0x01);
    EXPECT_EQ(frame[3], 3);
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
        ModuleReply rx{0x02, 0x01, 0x64, 0x06};
        std::copy(row.bytes.begin(), row.bytes.end(), rx.begin() + 4);
        EXPECT_EQ(ReplyValue(rx.data()), row.value);
        EXPECT_EQ(ReplyLowByte(rx.data()), row.low);
        EXPECT_EQ(ReplyLow16(rx.data()), row.low16);
        uint8_t back[4];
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
    for (const Row& row : rows)
        EXPECT_EQ(TickDiffAbs(row.now, row.start), row.diff) << row.now << " " << row.start;
}

TEST(Frame, TickCountAdvancesInMilliseconds)
{
    const uint32_t a = TickCount();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const uint32_t b = TickCount();
    EXPECT_GE(TickDiffAbs(b, a), 19u);     // truncation may lose one
    EXPECT_LT(TickDiffAbs(b, a), 20000u);  // milliseconds, not microseconds
}

}  // namespace
