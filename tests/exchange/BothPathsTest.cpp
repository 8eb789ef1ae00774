// The line faults on both exchange paths: the window's (monitor thread and
// hand-over) and the direct one of the command line and Python (poll() on
// the calling thread). Same frames, same reply check, same limit.

#include <QElapsedTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <ctime>
#include <functional>
#include <memory>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

#include "board/Board.h"
#include "link/DirectExchange.h"
#include "link/ModuleExchange.h"
#include "link/serial/async32.h"
#include "sim/SimModule.h"

namespace {

ModuleReply ReplyOf(uint8_t command, int32_t value)
{
    ModuleReply reply{kSimHostAddress, kSimModuleAddress, kSimStatusOk, command};
    PutValue(&reply[4], value);
    reply[8] = FrameChecksum(reply.data());
    return reply;
}

QByteArray Bytes(const ModuleReply& frame)
{
    return QByteArray(reinterpret_cast<const char*>(frame.data()), kFrameSize);
}

double ThreadCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

const char* PathName(TExchangePath path)
{
    return path == TExchangePath::Direct ? "direct" : "window";
}

class BothPathsTest : public ::testing::TestWithParam<TExchangePath>
{
protected:
    void SetUp() override
    {
        QString error;
        ASSERT_TRUE(sim.Start(&error)) << error.toStdString();
        comm.SetDeviceName(sim.DevicePath());
        comm.SetBaudRate(cbr115200);
        comm.SetMonitorEvents(EventSet(evRxChar));
        comm.SetFlowControl(fcNone);
        comm.SetSimple(GetParam() == TExchangePath::Direct);
        comm.Open();
        ASSERT_TRUE(comm.Enabled());
        if (GetParam() == TExchangePath::Direct)
            exchange = std::make_unique<TDirectExchange>(comm);
        else
            exchange = std::make_unique<TModuleExchange>(comm);
    }

    void TearDown() override
    {
        exchange.reset();
        comm.Close();
    }

    bool Get(uint8_t number) { return exchange->ExecuteCommand(1, kCmdGetParameter, number, 0, 0, true, true); }
    // Answered, and with this value; a wrong value never passes.
    ::testing::AssertionResult Answers(uint8_t number, int32_t value)
    {
        try {
            if (!Get(number))
                return ::testing::AssertionFailure() << "no reply";
        } catch (const EBoardNotResponding&) {
            return ::testing::AssertionFailure() << "no reply";
        }
        if (ReplyValue(exchange->RxData) != value)
            return ::testing::AssertionFailure() << "value " << ReplyValue(exchange->RxData) << " for " << value;
        return ::testing::AssertionSuccess();
    }

    TSimModule sim;
    TComm32 comm;
    std::unique_ptr<TExchange> exchange;
};

TEST_P(BothPathsTest, TheFramesAndRepliesOfEveryKind)
{
    const int32_t values[] = {0, -1, 1023, INT32_MIN, 0x01020304};
    for (int32_t value : values) {
        sim.SetParameter(174, value);
        ASSERT_TRUE(Answers(174, value));
        EXPECT_TRUE(std::equal(exchange->RxData, exchange->RxData + kFrameSize,
                               ReplyOf(kCmdGetParameter, value).begin()));
    }
    sim.ClearFrames();
    EXPECT_EQ(exchange->GetParameter(174), 0x01020304);
    exchange->SetParameter(5, 1234);
    exchange->Execute(kCmdMove, kMoveRelative, -300);
    const std::vector<ModuleCommand> expected = {
        BuildModuleCommand(1, kCmdGetParameter, 174, 0, 0),
        BuildModuleCommand(1, kCmdSetParameter, 5, 0, 1234),
        BuildModuleCommand(1, kCmdMove, 1, 0, -300),
    };
    EXPECT_EQ(sim.Frames(), expected);
    EXPECT_EQ(sim.Parameter(5), 1234);
    EXPECT_EQ(exchange->Answered, 8u);
    EXPECT_FALSE(exchange->Busy());
}

// Split, noisy, doubled, late and flooded lines: the right value or none.
TEST_P(BothPathsTest, LineFaultsGiveTheRightValueOrNone)
{
    const QByteArray banner("\r\nQRXM-DB-718 boot\r\n");
    struct Row {
        const char* name;
        std::function<void()> line;
    } rows[] = {
        {"a clean line", [] {}},
        {"split replies", [&] {
             sim.SetSplitReplies(true);
             sim.SetSplitGapMs(150);
         }},
        {"noise before every reply", [&] { sim.SetNoiseBeforeReplies(banner); }},
        {"noise and split replies", [&] {
             sim.SetNoiseBeforeReplies(banner);
             sim.SetSplitReplies(true);
             sim.SetSplitGapMs(50);
         }},
        {"random bytes before every reply", [&] { sim.SetRandomNoiseBeforeReplies(20, 4711); }},
        {"every reply twice", [&] { sim.SetDoubleReplies(true); }},
        {"late replies", [&] { sim.SetReplyDelayMs(700); }},
        {"wire timing", [&] { sim.SetWireTiming(true); }},
    };
    for (const Row& row : rows) {
        sim.SetSplitReplies(false);
        sim.SetNoiseBeforeReplies(QByteArray());
        sim.SetRandomNoiseBeforeReplies(0, 0);
        sim.SetDoubleReplies(false);
        sim.SetReplyDelayMs(0);
        sim.SetWireTiming(false);
        row.line();
        for (int32_t value : {7, -7, 0x5A5A5A5A, 0}) {
            sim.SetParameter(162, value);
            EXPECT_TRUE(Answers(162, value)) << PathName(GetParam()) << ": " << row.name;
        }
    }
}

TEST_P(BothPathsTest, NoiseACorruptReplyOrSilenceIsNoReplyAfterTheLimit)
{
    const QByteArray banner("\r\nQRXM-DB-718 boot\r\n");
    sim.SetSilent(true);
    ModuleReply spoilt = ReplyOf(kCmdGetParameter, 77);
    spoilt[7] ^= 0x10;
    ModuleReply otherModule = ReplyOf(kCmdGetParameter, 77);
    otherModule[1] = 2;
    otherModule[8] = FrameChecksum(otherModule.data());
    struct Row {
        const char* name;
        QByteArray bytes;  // sent after the request, then every 5 ms when `flood`
        bool flood;
    } rows[] = {
        {"silence", QByteArray(), false},
        {"noise until the limit", banner, true},
        {"a reply with one byte spoilt", Bytes(spoilt), false},
        {"the reply to another command", Bytes(ReplyOf(kCmdSetParameter, 77)), false},
        {"another module's reply", Bytes(otherModule), false},
    };
    for (const Row& row : rows) {
        sim.ClearFrames();
        std::atomic<bool> stop{false};
        std::thread line([&] {
            if (!sim.WaitForFrames(1, 10000) || row.bytes.isEmpty())
                return;
            do {
                sim.InjectBytes(row.bytes);
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            } while (row.flood && !stop);
        });
        QElapsedTimer clock;
        clock.start();
        const double cpu0 = ThreadCpuSeconds();
        EXPECT_THROW(Get(162), EBoardNotResponding) << row.name;
        const double cpu = ThreadCpuSeconds() - cpu0;
        EXPECT_GE(clock.elapsed(), 1200) << row.name;
        stop = true;
        line.join();
        EXPECT_FALSE(exchange->ReplyReady) << row.name;
        if (!row.flood) {
            // The wait sleeps: a spinning one would burn the whole limit.
            EXPECT_LT(cpu, 0.6) << PathName(GetParam()) << ": " << row.name;
        }
    }
}

TEST_P(BothPathsTest, StrayBytesBeforeARequestAreNeverItsReply)
{
    sim.SetParameter(162, 1);
    ASSERT_TRUE(Answers(162, 1));
    // A whole reply of the kind the next request takes, and a piece of one.
    sim.InjectBytes(Bytes(ReplyOf(kCmdGetParameter, 0x0BADF00D)));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    sim.SetParameter(162, 7);
    sim.SetReplyDelayMs(100);
    EXPECT_TRUE(Answers(162, 7));
    sim.InjectBytes(QByteArray(5, '\x55'));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    sim.SetParameter(162, 8);
    EXPECT_TRUE(Answers(162, 8));
}

TEST_P(BothPathsTest, AnUnplugEndsTheWaitAtOnceAndLaterExchangesFailCleanly)
{
    ASSERT_TRUE(Get(162));
    sim.HoldReplyTo(kCmdGetParameter, 162);
    std::thread unplug([&] {
        if (sim.WaitReplyHeld(10000)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            sim.ClosePeer();
        }
    });
    QElapsedTimer clock;
    clock.start();
    EXPECT_THROW(Get(162), EBoardNotResponding);
    unplug.join();
    if (GetParam() == TExchangePath::Direct) {
        // The window's exchange learns of it from its board (PortUnplugged).
        EXPECT_LT(clock.elapsed(), 1000);
    }
    for (int i = 0; i < 2; ++i) {
        EXPECT_THROW(Get(162), EBoardNotResponding);
        EXPECT_FALSE(exchange->Busy());
    }
    EXPECT_TRUE(exchange->DeviceGone());
}

// A module slower than the limit: the late reply to the request given up
// never passes for the next one's, whose request waits for it.
TEST_P(BothPathsTest, ALateReplyToARequestGivenUpIsNeverTheNextOnesReply)
{
    sim.SetParameter(170, 777);
    sim.SetParameter(171, 17);
    sim.SetReplyDelayMs(1500);
    EXPECT_THROW(Get(170), EBoardNotResponding);
    EXPECT_TRUE(exchange->AbandonedPending());
    sim.SetReplyDelayMs(0);
    EXPECT_TRUE(Answers(171, 17)) << "the same command after the late reply";
    EXPECT_FALSE(exchange->AbandonedPending());
    EXPECT_TRUE(Answers(170, 777));

    // A reply that never comes: another command goes out at once, told
    // apart by its echo; the same command once the bound has passed.
    sim.SetSilent(true);
    QElapsedTimer clock;
    clock.start();
    EXPECT_THROW(Get(170), EBoardNotResponding);
    sim.SetSilent(false);
    const qint64 given = clock.elapsed();
    exchange->SetParameter(6, 9);
    EXPECT_LT(clock.elapsed() - given, 1000);
    EXPECT_TRUE(Answers(171, 17));
    // The bound is counted in the tick's whole milliseconds from the send,
    // which this clock, started just before it, may see as one less.
    EXPECT_GE(clock.elapsed() + 1, static_cast<qint64>(TExchange::kLateReplyBoundMs));
}

INSTANTIATE_TEST_SUITE_P(Paths, BothPathsTest, ::testing::Values(TExchangePath::Window, TExchangePath::Direct),
                         [](const auto& info) { return std::string(PathName(info.param)); });

// ---- the direct path's own wake-ups ----------------------------------------

class DirectExchangeTest : public BothPathsTest
{
};

TEST_P(DirectExchangeTest, CancelFromAnotherThreadEndsTheWaitAtOnce)
{
    sim.HoldReplyTo(kCmdGetParameter, 162);
    std::thread canceller([&] {
        if (sim.WaitReplyHeld(10000))
            exchange->Cancel();
    });
    QElapsedTimer clock;
    clock.start();
    EXPECT_THROW(Get(162), EExchangeCancelled);
    EXPECT_LT(clock.elapsed(), 1000);
    canceller.join();
    sim.ReleaseReply();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the late reply, purged
    // A cancel while nothing waits is not kept for the next exchange.
    exchange->Cancel();
    sim.SetParameter(162, 3);
    EXPECT_TRUE(Answers(162, 3));
}

TEST_P(DirectExchangeTest, TheInterruptHandleAsksTheCheckAndAPauseEndsAtOnce)
{
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_NONBLOCK | O_CLOEXEC), 0);
    auto& direct = static_cast<TDirectExchange&>(*exchange);
    direct.SetInterruptHandle(fds[0]);
    std::atomic<bool> stopWanted{false};
    int asked = 0;
    exchange->WaitCheck = [&] {
        ++asked;
        return stopWanted ? TExchange::TWaitVerdict::Interrupt : TExchange::TWaitVerdict::Go;
    };
    const auto raise = [&](int afterMs) {
        return std::thread([&, afterMs] {
            std::this_thread::sleep_for(std::chrono::milliseconds(afterMs));
            stopWanted = true;
            [[maybe_unused]] const ssize_t n = ::write(fds[1], "s", 1);
        });
    };

    // A reply wait: asked only when woken, and then it ends at once.
    sim.SetReplyDelayMs(1000);
    std::thread stopper = raise(100);
    QElapsedTimer clock;
    clock.start();
    EXPECT_THROW(Get(162), EWaitInterrupted);
    EXPECT_LT(clock.elapsed(), 900);
    stopper.join();
    EXPECT_EQ(asked, 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));  // the late reply, purged

    // A pause of a minute, ended by the handle.
    char byte;
    while (::read(fds[0], &byte, 1) > 0) {
    }
    stopWanted = false;
    stopper = raise(100);
    clock.start();
    const double cpu0 = ThreadCpuSeconds();
    const auto end = exchange->Pause(60000, exchange->WaitCheck);
    EXPECT_EQ(end, TExchange::TPauseEnd::Interrupted);
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_LT(ThreadCpuSeconds() - cpu0, 0.05);  // asleep, not polling in slices
    stopper.join();

    // A check that lets the wait go on while the handle stays readable (the
    // Stop's own frames after a stop signal) is not asked in a loop.
    stopWanted = false;
    asked = 0;
    sim.SetReplyDelayMs(300);
    sim.SetParameter(162, 11);
    EXPECT_TRUE(Answers(162, 11));
    EXPECT_LE(asked, 2);  // once in the wait for the late reply, once in the reply's
    ::close(fds[0]);
    ::close(fds[1]);
}

INSTANTIATE_TEST_SUITE_P(Direct, DirectExchangeTest, ::testing::Values(TExchangePath::Direct),
                         [](const auto& info) { return std::string(PathName(info.param)); });

}  // namespace
