/*
 * Drives the simulated module end to end through its pseudo-terminal, the way the tool would, and
 * separately runs the stand-alone simulator program. The fixture starts a TSimModule and attaches
 * a TPtyClient to its device. Each behaviour is checked by sending frames and reading replies.
 * Meanwhile the simulator's test API sets parameters, load, seed and fault modes, and reports
 * motor state and the frames it recorded. SimProgram launches the built executable, reads the
 * device path from its first output line, and talks to it through a symlink.
 */
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <ctime>
#include <functional>

#include "sim/PtyClient.h"
#include "sim/SimModule.h"

namespace {

// Every frame built here goes to kModuleAddress and kMotor; tests that need another address or
// motor call BuildModuleCommand directly.
ModuleCommand Cmd(uint8_t command, uint8_t type, int32_t value)
{
    return BuildModuleCommand(kModuleAddress, command, type, kMotor, value);
}

// Polls done every 5 ms. The condition is checked before the clock, so a condition that is already
// true returns true at once, and a final check can fall shortly after timeoutMs.
bool WaitUntil(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QThread::msleep(5);
    }
    return true;
}

// This is the CPU time of every thread in this process, the simulator's included, which the idle
// test relates to wall time.
double ProcessCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

class SimModuleTest : public ::testing::Test
{
protected:
    // Both asserts end the test before any exchange if the simulator cannot start or its device
    // cannot be opened.
    void SetUp() override
    {
        QString error;
        ASSERT_TRUE(sim.Start(&error)) << error.toStdString();
        client = std::make_unique<TPtyClient>(sim.DevicePath());
        ASSERT_TRUE(client->IsOpen());
    }

    // A missing or short reply is reported as a failure, but the test carries on; the reply is
    // then zeroed when fewer than nine bytes came.
    ModuleReply Exchange(const ModuleCommand& frame)
    {
        bool ok = false;
        const ModuleReply reply = client->Exchange(frame, &ok);
        EXPECT_TRUE(ok) << "no complete reply to command " << int(frame[1]);
        return reply;
    }
    // Get and Set go through real frames on the line, unlike sim.Parameter and sim.SetParameter on
    // the test API.
    int32_t Get(uint8_t number) { return ReplyValue(Exchange(Cmd(kCmdGetParameter, number, 0)).data()); }
    void Set(uint8_t number, int32_t value) { Exchange(Cmd(kCmdSetParameter, number, value)); }

    // Standstill is read from the flags parameter over the line, so each check costs one get
    // frame, followed by a 5 ms sleep.
    bool WaitForStandstill(int timeoutMs = 5000)
    {
        return WaitUntil([&] { return (Get(kParFlags) & kFlagStandStill) != 0; }, timeoutMs);
    }

    // Declared before client, so the client is destroyed first and closes its end before the
    // simulator is destroyed.
    TSimModule sim;
    std::unique_ptr<TPtyClient> client;
};

TEST_F(SimModuleTest, GetReturnsTheValueLastWrittenInItsEncoding)
{
    // The values cover zero, signs, byte boundaries and both extremes, so every bit of the value
    // is carried in both directions.
    const int32_t values[] = {0, 1, -1, 255, 256, -200, INT32_MIN, INT32_MAX, 0x12345678};
    for (int32_t value : values) {
        // Written by a frame, read back by a frame, and the same through the test API.
        Set(174, value);
        EXPECT_EQ(sim.Parameter(174), value);
        const ModuleReply reply = Exchange(Cmd(kCmdGetParameter, 174, 0));
        EXPECT_EQ(ReplyValue(reply.data()), value);
        // Besides the value, the reply must carry the host and module addresses, an OK status, the
        // echoed command and a matching checksum.
        EXPECT_EQ(reply[0], kSimHostAddress);
        EXPECT_EQ(reply[1], kSimModuleAddress);
        EXPECT_EQ(reply[2], kSimStatusOk);
        EXPECT_EQ(reply[3], kCmdGetParameter);
        EXPECT_EQ(reply[8], FrameChecksum(reply.data()));

        // This is the reverse path: the value is set through the test API and read back through a
        // frame.
        sim.SetParameter(163, value);
        EXPECT_EQ(Get(163), value);
    }
}

TEST_F(SimModuleTest, ReplyStatusJudgesTheFrame)
{
    ModuleCommand badSum = Cmd(kCmdGetParameter, 162, 0);
    // Flipping bits in the last byte keeps the frame complete, but its checksum no longer matches.
    badSum[8] ^= 0x55;
    // The module address is the same, but the motor is 1, which the module answers as a bad value.
    ModuleCommand otherMotor = BuildModuleCommand(kModuleAddress, kCmdGetParameter, 162, 1, 0);
    struct Row {
        const char* name;
        ModuleCommand frame;
        uint8_t status;
    } rows[] = {
        {"get", Cmd(kCmdGetParameter, 162, 0), kSimStatusOk},
        {"wrong checksum", badSum, kSimStatusBadChecksum},
        {"unknown command", Cmd(99, 0, 0), kSimStatusBadCommand},
        {"move of unknown kind", Cmd(kCmdMove, 7, 10), kSimStatusBadType},
        {"set a status value", Cmd(kCmdSetParameter, kParLoadWatch, 5), kSimStatusBadType},
        {"driver stage 2", Cmd(kCmdDriverStage, 0, 2), kSimStatusBadValue},
        {"another motor", otherMotor, kSimStatusBadValue},
    };
    // Every refused frame still gets a reply, with its command echoed and a valid checksum.
    for (const Row& row : rows) {
        const ModuleReply reply = Exchange(row.frame);
        EXPECT_EQ(reply[2], row.status) << row.name;
        EXPECT_EQ(reply[3], row.frame[1]) << row.name;
        EXPECT_EQ(reply[8], FrameChecksum(reply.data())) << row.name;
    }
    // A refused frame changes nothing.
    EXPECT_GT(Get(kParLoadWatch), 100);
    // Driver stage 2 was refused, so the driver stays on.
    EXPECT_TRUE(sim.DriverEnabled());
}

TEST_F(SimModuleTest, FramesForAnotherAddressAreRecordedButNotAnswered)
{
    // Address 7 is not the module's, so nothing may come back within 300 ms.
    ASSERT_TRUE(client->Send(BuildModuleCommand(7, kCmdGetParameter, 162, 0, 0)));
    EXPECT_TRUE(client->Receive(1, 300).isEmpty());
    const ModuleCommand get = Cmd(kCmdGetParameter, 162, 0);
    Exchange(get);
    // Every frame heard is recorded in arrival order, whether it was answered or not.
    const auto frames = sim.Frames();
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0][0], 7);
    EXPECT_EQ(frames[1], get);
    sim.ClearFrames();
    EXPECT_TRUE(sim.Frames().empty());
}

TEST_F(SimModuleTest, IncompleteFrameIsDroppedAfterAPause)
{
    // Three bytes of a frame are sent, then a 250 ms pause; the partial frame must be discarded
    // rather than joined to the next frame's bytes.
    ASSERT_TRUE(client->Send(QByteArray("\x01\x06\xA2", 3)));
    QThread::msleep(250);
    EXPECT_EQ(Exchange(Cmd(kCmdGetParameter, 162, 0))[2], kSimStatusOk);
    // Only the complete frame is recorded; the fragment is not.
    EXPECT_EQ(sim.Frames().size(), 1u);
}

TEST_F(SimModuleTest, SplitReplyArrivesAsFourThenFive)
{
    sim.SetSplitReplies(true);
    sim.SetSplitGapMs(300);
    sim.SetParameter(170, 0x0A0B0C0D);
    ASSERT_TRUE(client->Send(Cmd(kCmdGetParameter, 170, 0)));
    // This stops at four bytes only if the first read brought exactly four; a whole reply arriving
    // at once would give nine and fail the check.
    const QByteArray first = client->Receive(4, 2000);
    ASSERT_EQ(first.size(), 4);
    // Nothing more until the gap is over.
    const QByteArray rest = client->Receive(5, 3000);
    ASSERT_EQ(rest.size(), 5);
    ModuleReply reply{};
    std::copy_n(reinterpret_cast<const uint8_t*>((first + rest).constData()), 9, reply.begin());
    EXPECT_EQ(ReplyValue(reply.data()), 0x0A0B0C0D);
    // With a 64-byte read buffer, a first chunk of four shows that the other five were not there
    // yet.
    EXPECT_EQ(client->Chunks().front(), 4);
}

TEST_F(SimModuleTest, DoubleReplyIsTheReplyTwiceInOneBurst)
{
    sim.SetDoubleReplies(true);
    sim.SetParameter(171, 3);
    ASSERT_TRUE(client->Send(Cmd(kCmdGetParameter, 171, 0)));
    // Receive(18) returns once both copies are in; the empty Receive after it shows that no third
    // copy follows.
    const QByteArray got = client->Receive(18, 2000);
    ASSERT_EQ(got.size(), 18);
    EXPECT_EQ(got.left(9), got.mid(9));
    EXPECT_EQ(ReplyValue(reinterpret_cast<const uint8_t*>(got.constData())), 3);
    EXPECT_TRUE(client->Receive(1, 200).isEmpty());
}

TEST_F(SimModuleTest, SilentModuleHearsButNeverAnswers)
{
    sim.SetSilent(true);
    const ModuleCommand frame = Cmd(kCmdSetParameter, 4, 1234);
    ASSERT_TRUE(client->Send(frame));
    // The frame is recorded even though no reply will be sent.
    ASSERT_TRUE(sim.WaitForFrames(1, 2000));
    EXPECT_EQ(sim.Frames().at(0), frame);
    EXPECT_TRUE(client->Receive(1, 300).isEmpty());
    sim.SetSilent(false);
    EXPECT_EQ(Get(kParAcceleration), sim.Parameter(kParAcceleration));
}

TEST_F(SimModuleTest, ADroppedReplyIsOnlyTheOneForItsFrame)
{
    // The drop is keyed on both command and parameter, so the get of 162 is answered; the later
    // Set of 162 also expects a reply, so the drop covers one frame.
    sim.DropReplyTo(kCmdSetParameter, 162);
    Get(162);  // another frame: answered
    ASSERT_TRUE(client->Send(Cmd(kCmdSetParameter, 162, 3)));
    EXPECT_TRUE(client->Receive(1, 300).isEmpty());
    EXPECT_EQ(Get(162), 3) << "the module did what it was told";
    Set(162, 1);
    // The four frames are the get, the unanswered set, the get that reads 3, and the final set.
    EXPECT_EQ(sim.Frames().size(), 4u);
}

TEST_F(SimModuleTest, AHeldReplyGoesOutOnlyWhenReleasedAndOnlyForItsFrame)
{
    sim.HoldReplyTo(kCmdGetParameter, 162);
    EXPECT_EQ(Get(163), sim.Parameter(163)) << "other frames are answered";
    ASSERT_TRUE(client->Send(Cmd(kCmdGetParameter, 162, 0)));
    // This waits until the simulator holds the reply, so the empty Receive below tests the hold
    // and not a slow reply.
    ASSERT_TRUE(sim.WaitReplyHeld(5000));
    EXPECT_TRUE(client->Receive(1, 200).isEmpty());
    // Re-arming while a reply is held must neither release nor replace it; the new hold takes
    // effect for the next matching frame.
    sim.HoldReplyTo(kCmdGetParameter, 162);  // armed again while one is held
    sim.ReleaseReply();
    // Only after release do the held reply's kFrameSize bytes arrive.
    EXPECT_EQ(client->Receive(kFrameSize, 5000).size(), kFrameSize);
    ASSERT_TRUE(client->Send(Cmd(kCmdGetParameter, 162, 0)));
    ASSERT_TRUE(sim.WaitReplyHeld(5000)) << "the second hold caught the next frame";
    // Stopping the module ends a hold that nobody releases.
}

TEST_F(SimModuleTest, DelayAndWireTimingHoldTheReplyBack)
{
    QElapsedTimer clock;
    sim.SetReplyDelayMs(150);
    clock.start();
    Exchange(Cmd(kCmdGetParameter, 162, 0));
    // The elapsed time covers the whole exchange, so 150 ms is only a lower bound.
    EXPECT_GE(clock.nsecsElapsed(), 150'000'000);

    sim.SetReplyDelayMs(0);
    sim.SetWireTiming(true);
    // 18 bytes at 115200 baud, 10 bits each, take 1.5625 ms; the simulator
    // may send up to 0.2 ms early to make up for its own wake-up delay.
    clock.start();
    Exchange(Cmd(kCmdGetParameter, 162, 0));
    // 1.5625 ms less the 0.2 ms allowance is 1.3625 ms, rounded down to 1.36 ms.
    EXPECT_GE(clock.nsecsElapsed(), 1'360'000);
}

TEST_F(SimModuleTest, RotateRampsUpAndStopRampsDown)
{
    // At 20000 pps/s the ramp reaches -4000 in 0.2 s.
    sim.SetParameter(kParAcceleration, 20000);
    EXPECT_NE(Get(kParFlags) & kFlagStandStill, 0);
    Exchange(Cmd(kCmdRotate, 0, -4000));
    ASSERT_TRUE(WaitUntil([&] { return sim.ActualVelocity() == -4000; }, 5000));
    EXPECT_EQ(Get(kParFlags) & kFlagStandStill, 0);
    const int32_t before = sim.ActualPosition();
    // A negative velocity must lower the position within 50 ms.
    QThread::msleep(50);
    EXPECT_LT(sim.ActualPosition(), before);

    Exchange(Cmd(kCmdStop, 0, 0));
    ASSERT_TRUE(WaitForStandstill());
    EXPECT_EQ(sim.ActualVelocity(), 0);
    const int32_t stopped = sim.ActualPosition();
    // Once standing, the position must no longer change.
    QThread::msleep(50);
    EXPECT_EQ(sim.ActualPosition(), stopped);
}

TEST_F(SimModuleTest, MovesReachTheirTargets)
{
    struct Row {
        uint8_t type;
        int32_t value;
        int32_t expected;
        int32_t accel;
    } rows[] = {
        {kMoveAbsolute, 3000, 3000, 50000},
        {kMoveRelative, -500, 2500, 50000},
        {kMoveRelative, 1, 2501, 50000},
        {kMoveAbsolute, -4000, -4000, 0},  // no ramp: full speed at once
        {kMoveAbsolute, -4000, -4000, 50000},  // already there
    };
    // The rows run in order, and relative moves start where the previous row ended: 3000 - 500 =
    // 2500, then 2500 + 1 = 2501.
    Set(kParMaxVelocity, 40000);
    for (const Row& row : rows) {
        Set(kParAcceleration, row.accel);
        Exchange(Cmd(kCmdMove, row.type, row.value));
        EXPECT_TRUE(WaitForStandstill()) << row.value;
        EXPECT_EQ(sim.ActualPosition(), row.expected) << row.value;
    }
}

TEST_F(SimModuleTest, MoveReversesWhileRotating)
{
    // The motor rotates at 30000 past position 2000, then an absolute move to 0 is sent; the
    // generator must slow down, reverse and land exactly on 0.
    Set(kParAcceleration, 100000);
    Set(kParMaxVelocity, 30000);
    Exchange(Cmd(kCmdRotate, 0, 30000));
    ASSERT_TRUE(WaitUntil([&] { return sim.ActualPosition() > 2000; }, 5000));
    Exchange(Cmd(kCmdMove, kMoveAbsolute, 0));
    ASSERT_TRUE(WaitForStandstill());
    EXPECT_EQ(sim.ActualPosition(), 0);
}

TEST_F(SimModuleTest, MicroStepPositionFollowsTheGenerator)
{
    Set(kParMaxVelocity, 100000);
    Set(kParAcceleration, 0);
    struct Row {
        int32_t resolution;  // list index: 0 full step .. 8 = 256
        int32_t position;
        int32_t mstep;
    } rows[] = {
        {4, 1000, (1000 * 16) % 1024},
        {8, 1000, 1000},
        {8, 1030, 6},
        {0, 3, 768},
        {8, -1, 1023},
        {2, -5, (1024 - 5 * 64 % 1024) % 1024},
    };
    // The expected values follow 256 >> resolution table entries per microstep, wrapped into
    // 0..1023. Resolution 4 at 1000 gives 16000 mod 1024 = 640, resolution 0 at 3 gives 768, and
    // resolution 2 at -5 gives -320, that is 704.
    for (const Row& row : rows) {
        Set(kParMicroStepRes, row.resolution);
        // With acceleration 0 each move runs at full speed at once, so standstill comes quickly.
        Exchange(Cmd(kCmdMove, kMoveAbsolute, row.position));
        ASSERT_TRUE(WaitForStandstill());
        const int32_t mstep = Get(kParMicroStep);
        EXPECT_EQ(mstep, row.mstep) << row.resolution << " " << row.position;
    }
}

TEST_F(SimModuleTest, DriverStageHaltsTheGenerator)
{
    Set(kParAcceleration, 0);
    // Driver stage 0 turns the driver off; the rotate sent next must not move the motor.
    Exchange(Cmd(kCmdDriverStage, 0, 0));
    EXPECT_FALSE(sim.DriverEnabled());
    Exchange(Cmd(kCmdRotate, 0, 5000));
    QThread::msleep(100);
    EXPECT_EQ(sim.ActualPosition(), 0);
    EXPECT_NE(Get(kParFlags) & kFlagStandStill, 0);

    // Turning the driver back on resumes the rotate sent while it was off, with no new command.
    Exchange(Cmd(kCmdDriverStage, 0, 1));
    EXPECT_TRUE(sim.DriverEnabled());
    ASSERT_TRUE(WaitUntil([&] { return sim.ActualPosition() > 0; }, 5000));
    EXPECT_EQ(Get(kParFlags) & kFlagStandStill, 0);
}

TEST_F(SimModuleTest, StatusValuesStayInTheirRanges)
{
    struct Config {
        int32_t cs;
        int32_t atIMin;  // 0: 1/2 CS, 1: 1/4 CS
        int32_t atMin;
        int32_t atMax;
    } configs[] = {{31, 0, 0, 0}, {31, 0, 5, 2}, {31, 1, 5, 2}, {16, 1, 15, 15}, {0, 0, 3, 1}, {7, 1, 1, 0}};
    // The speeds include 0, so the standstill flag is checked both set and clear.
    const int32_t speeds[] = {0, 3000, -30000, 100000};
    Set(kParAcceleration, 0);
    for (const Config& c : configs) {
        Set(kParCurrentScale, c.cs);
        Set(kParAtIMin, c.atIMin);
        Set(kParAtMin, c.atMin);
        Set(kParAtMax, c.atMax);
        // This is the lowest value the trim may take: CS halved, or quartered when atIMin is 1.
        // For CS 31 that is 15 or 7, and for CS 7 with atIMin 1 it is 1.
        const int32_t minimum = c.cs >> (c.atIMin == 1 ? 2 : 1);
        for (int32_t speed : speeds) {
            Exchange(Cmd(kCmdRotate, 0, speed));
            // The reads are repeated five times per setting because the readings carry jitter.
            for (int i = 0; i < 5; ++i) {
                const int32_t at = Get(kParAmpTrim);
                EXPECT_GE(at, minimum) << c.cs << " " << speed;
                EXPECT_LE(at, c.cs) << c.cs << " " << speed;
                if (c.atMin == 0) {
                    EXPECT_EQ(at, c.cs);  // ampTrim off
                }
                const int32_t mstep = Get(kParMicroStep);
                EXPECT_GE(mstep, 0);
                EXPECT_LE(mstep, 1023);
                const int32_t lw = Get(kParLoadWatch);
                EXPECT_GE(lw, 0);
                EXPECT_LE(lw, 1023);
                const int32_t pin = Get(kParLwTstPin);
                EXPECT_TRUE(pin == 0 || pin == 1);
                const int32_t flags = Get(kParFlags);
                // The flags must fit in the low eight bits.
                EXPECT_EQ(flags & ~0xFF, 0);
                EXPECT_EQ((flags & kFlagStandStill) != 0, speed == 0);
            }
        }
    }
}

TEST_F(SimModuleTest, LoadWatchFollowsTheLoadModel)
{
    // Every input reaches the model: the velocity the motor turns at (here
    // without a ramp: a rotate's, a move's maximum velocity, 0 once stopped
    // or disabled), CS, LWT, SFILT and the load.
    enum class Drive { Rotate, Move, Stop, Disable };
    const struct {
        const char* name;
        Drive drive;
        int32_t velocity;
        int32_t cs;
        int32_t lwt;
        bool sfilt;
        double load;
    } rows[] = {
        {"standing", Drive::Stop, 0, 16, 0, false, 0},
        {"slow, no load", Drive::Rotate, 3000, 16, 0, false, 0},
        {"fast, no load", Drive::Rotate, -60000, 16, 0, false, 0},
        {"fast, loaded", Drive::Rotate, 20000, 16, 0, true, 30},
        {"LWT raised", Drive::Rotate, 20000, 16, 30, false, 30},
        {"LWT lowered", Drive::Rotate, 20000, 16, -30, true, 30},
        {"more current", Drive::Rotate, 20000, 31, 0, false, 30},
        {"stalled", Drive::Rotate, 40000, 16, 0, false, 30},
        {"moving", Drive::Move, 8000, 16, 0, false, 10},
        {"stopped", Drive::Stop, 40000, 16, 0, false, 30},
        {"driver off", Drive::Disable, 40000, 16, 0, false, 30},
    };
    for (const auto& row : rows) {
        // Each row sets every input afresh: driver on, no ramp, CS, LWT, SFILT and load. The
        // maximum velocity is set to the row's velocity so that a move runs at it.
        Set(kParAcceleration, 0);
        Exchange(Cmd(kCmdDriverStage, 0, 1));
        Set(kParCurrentScale, row.cs);
        Set(kParLwThreshold, row.lwt);
        Set(kParLwFilter, row.sfilt ? 1 : 0);
        sim.SetLoad(row.load);
        Set(kParMaxVelocity, row.velocity);
        switch (row.drive) {
        case Drive::Rotate:
            Exchange(Cmd(kCmdRotate, 0, row.velocity));
            break;
        case Drive::Move:
            // A relative move far beyond reach keeps the motor at its maximum velocity for the
            // whole row.
            Exchange(Cmd(kCmdMove, kMoveRelative, 100'000'000));
            break;
        case Drive::Stop:
            // Stop and Disable rows turn first, so the reading must fall back from a running value
            // to the standing one.
            Exchange(Cmd(kCmdRotate, 0, row.velocity));
            Exchange(Cmd(kCmdStop, 0, 0));
            break;
        case Drive::Disable:
            Exchange(Cmd(kCmdRotate, 0, row.velocity));
            Exchange(Cmd(kCmdDriverStage, 0, 0));
            break;
        }
        TLoadInputs in;
        // Only rotate and move rows turn; stopped and disabled rows are modelled at velocity 0.
        in.velocity = (row.drive == Drive::Rotate || row.drive == Drive::Move) ? row.velocity : 0;
        in.currentScale = row.cs;
        in.threshold = row.lwt;
        in.filter = row.sfilt;
        in.load = row.load;
        const TLoadWatch expected = LoadWatchReading(in, 0);
        // The filtered reading has its own jitter bound.
        const int amplitude = row.sfilt ? kFilteredJitter : kJitter;
        for (int i = 0; i < 6; ++i) {
            const int32_t lw = Get(kParLoadWatch);
            EXPECT_LE(std::abs(lw - expected.value), amplitude) << row.name << ": " << lw;
            EXPECT_EQ((Get(kParFlags) & kFlagLoadWatch) != 0, expected.flag) << row.name;
            EXPECT_EQ(Get(kParLwTstPin), expected.flag ? 1 : 0) << row.name;
        }
        // The motor is stopped at the end of every row so that the next row starts from rest.
        Exchange(Cmd(kCmdStop, 0, 0));
    }
}

TEST_F(SimModuleTest, LoadWatchRepeatsWithItsSeed)
{
    Set(kParAcceleration, 0);
    Exchange(Cmd(kCmdRotate, 0, 20000));
    auto readings = [&](uint32_t seed) {
        sim.SetSeed(seed);
        std::vector<int32_t> out;
        for (int i = 0; i < 20; ++i) {
            // Other status reads are interleaved to show they do not advance the jitter sequence;
            // only the same seed repeats the same twenty readings.
            Get(kParFlags);  // other status reads draw no jitter
            Get(kParAmpTrim);
            out.push_back(Get(kParLoadWatch));
        }
        return out;
    };
    const std::vector<int32_t> first = readings(5);
    EXPECT_EQ(readings(5), first);
    // A different seed must change at least one of the twenty readings.
    EXPECT_NE(readings(6), first);
}

TEST_F(SimModuleTest, LoadBeyondTheCurrentStallsAndAmpTrimFollows)
{
    Set(kParAcceleration, 0);
    Set(kParCurrentScale, 16);
    // With atIMin 0 the floor is CS/2, so the trimmed value 8 below is 16 >> 1.
    Set(kParAtIMin, 0);
    Set(kParAtMin, 2);  // full current below 64, half from 96 on
    Set(kParAtMax, 0);
    Exchange(Cmd(kCmdRotate, 0, 60000));
    EXPECT_EQ(Get(kParAmpTrim), 8);  // light load: a high reading trims the current
    EXPECT_EQ(sim.Load(), 0.0);

    sim.SetLoad(60);  // CS 16 holds 53 % even at standstill
    // Beyond what CS 16 holds, the reading is 0, the stall flag is set, and the trim goes back to
    // full current.
    EXPECT_EQ(Get(kParLoadWatch), 0);
    EXPECT_NE(Get(kParFlags) & kFlagLoadWatch, 0);
    EXPECT_EQ(Get(kParAmpTrim), 16);

    // With stop-on-stall the generator stops on the model's stall.
    Set(kParStopOnStall, 1000);
    Exchange(Cmd(kCmdRotate, 0, 5000));
    ASSERT_TRUE(WaitForStandstill());
    EXPECT_EQ(sim.ActualVelocity(), 0);
    EXPECT_NE(Get(kParFlags) & kFlagLoadWatch, 0) << "standing, the reading that stopped it stays";
    sim.SetLoad(0);
    Exchange(Cmd(kCmdRotate, 0, 5000));
    EXPECT_EQ(Get(kParFlags) & kFlagLoadWatch, 0) << "the next move measures again";

    // SetLoad clamps its input: a negative load becomes 0, and a load above the limit becomes
    // kMaxLoad.
    sim.SetLoad(-5);
    EXPECT_EQ(sim.Load(), 0.0);
    sim.SetLoad(5000);
    EXPECT_EQ(sim.Load(), kMaxLoad);
}

TEST_F(SimModuleTest, OverriddenStallSetsFlagsAndStopsOnStall)
{
    // An override pins the reported flags outright; it is cleared before the stall part of the
    // test.
    sim.OverrideStatus(kParFlags, 0x7F);
    EXPECT_EQ(Get(kParFlags), 0x7F);
    sim.ClearOverrides();

    Set(kParAcceleration, 0);
    Set(kParStopOnStall, 1000);
    Exchange(Cmd(kCmdRotate, 0, 5000));
    ASSERT_TRUE(WaitUntil([&] { return sim.ActualVelocity() == 5000; }, 2000));
    // An overridden reading of 0 counts as a stall: the pin and the flag follow it, and
    // stop-on-stall halts the rotate.
    sim.OverrideStatus(kParLoadWatch, 0);
    EXPECT_EQ(Get(kParLoadWatch), 0);
    EXPECT_EQ(Get(kParLwTstPin), 1);
    EXPECT_NE(Get(kParFlags) & kFlagLoadWatch, 0);
    ASSERT_TRUE(WaitForStandstill());
    EXPECT_EQ(sim.ActualVelocity(), 0);
    sim.ClearOverrides();
    EXPECT_NE(Get(kParFlags) & kFlagLoadWatch, 0) << "kept from the stall until the next move";
    EXPECT_EQ(Get(kParLoadWatch), 0);
    // A new move clears the flag kept from the stall.
    Exchange(Cmd(kCmdMove, kMoveRelative, 100));
    EXPECT_EQ(Get(kParFlags) & kFlagLoadWatch, 0);
}

TEST_F(SimModuleTest, LoadWatchFollowsTheRampNotTheCommand)
{
    // CS 16 against 36 % stalls from about 19000 pps on; the ramp to 20000
    // at 10000 pps/s takes two seconds.
    sim.SetLoad(36);
    Set(kParCurrentScale, 16);
    Set(kParAcceleration, 10000);
    Exchange(Cmd(kCmdRotate, 0, 20000));
    // 5000 pps is reached 0.5 s into the ramp, well below the stall.
    ASSERT_TRUE(WaitUntil([&] { return sim.ActualVelocity() >= 5000; }, 5000));
    const int32_t flags = Get(kParFlags);
    if (sim.ActualVelocity() < 18000) {  // a slow machine may have missed the moment
        EXPECT_EQ(flags & kFlagLoadWatch, 0) << "still slower than the stall";
    }
    ASSERT_TRUE(WaitUntil([&] { return sim.ActualVelocity() == 20000; }, 10000));
    EXPECT_NE(Get(kParFlags) & kFlagLoadWatch, 0);
    EXPECT_EQ(Get(kParLoadWatch), 0);
    // The stop ramps down too: the stall ends as the velocity falls, before standstill.
    Set(kParAcceleration, 4000);
    Exchange(Cmd(kCmdStop, 0, 0));
    // At 4000 pps/s the drop from 20000 to 15000 takes 1.25 s, so the motor is still moving but
    // already below the stall.
    ASSERT_TRUE(WaitUntil([&] { return sim.ActualVelocity() < 15000; }, 5000));
    EXPECT_EQ(Get(kParFlags) & (kFlagLoadWatch | kFlagStandStill), 0);
}

TEST_F(SimModuleTest, StopOnStallActsOnTheFlagWhenTheRampReachesTheStall)
{
    sim.SetLoad(36);
    Set(kParCurrentScale, 16);
    Set(kParAcceleration, 40000);
    Set(kParStopOnStall, 1000);
    Exchange(Cmd(kCmdRotate, 0, 30000));
    ASSERT_TRUE(WaitForStandstill());
    const int32_t position = sim.ActualPosition();
    // It stopped on the way up, where the load began to stall it (about 19000 pps).
    EXPECT_GT(position, 4000);
    EXPECT_LT(position, 30000 * 30000 / (2 * 40000));
    EXPECT_NE(Get(kParFlags) & kFlagLoadWatch, 0);
}

TEST_F(SimModuleTest, ClosingThePeerLooksLikeAnUnplug)
{
    sim.ClosePeer();
    // Closing the master shows up at the client as POLLHUP or POLLERR, and a read then returns 0
    // or fails.
    pollfd pfd{client->Fd(), POLLIN, 0};
    ASSERT_EQ(::poll(&pfd, 1, 2000), 1);
    EXPECT_NE(pfd.revents & (POLLHUP | POLLERR), 0);
    char byte = 0;
    EXPECT_LE(::read(client->Fd(), &byte, 1), 0);
}

TEST_F(SimModuleTest, IdleSimulatorDoesNotSpin)
{
    // Also with no client attached: the master must not see a hang-up.
    client.reset();
    const double cpu0 = ProcessCpuSeconds();
    QElapsedTimer clock;
    clock.start();
    QThread::msleep(400);
    // This is CPU seconds per wall second over a 400 ms idle sleep; less than half a core means
    // the simulator is not looping while idle.
    const double fraction = (ProcessCpuSeconds() - cpu0) / (clock.nsecsElapsed() / 1e9);
    EXPECT_LT(fraction, 0.5);
}

TEST(SimModuleLinks, LinkPointsAtTheDeviceAndGoesAwayOnStop)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString link = dir.filePath(QStringLiteral("module"));
    const QString file = dir.filePath(QStringLiteral("plain"));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    TSimModule sim;
    // CreateLink needs a started simulator, since only then is there a device to point at.
    EXPECT_FALSE(sim.CreateLink(link));  // not started: no device yet
    ASSERT_TRUE(sim.Start());
    ASSERT_TRUE(QFile::link(QStringLiteral("/nonexistent"), link));  // a stale one is replaced
    ASSERT_TRUE(sim.CreateLink(link));
    EXPECT_FALSE(sim.CreateLink(file));  // a real file is never replaced
    EXPECT_EQ(QFileInfo(link).symLinkTarget(), sim.DevicePath());
    {
        TPtyClient client(link);
        ASSERT_TRUE(client.IsOpen());
        bool ok = false;
        client.Exchange(BuildModuleCommand(1, kCmdGetParameter, 162, 0, 0), &ok);
        EXPECT_TRUE(ok);
    }
    sim.Stop();
    // Stop removes the link it made and leaves the plain file alone.
    EXPECT_FALSE(QFileInfo(link).isSymLink());
    EXPECT_TRUE(QFileInfo::exists(file));
}

// The program itself, run as the tool's users run it.
class SimProgram : public ::testing::Test
{
protected:
    // QRXM_BINARY_DIR is a compile-time string macro, joined to the program name by literal
    // concatenation.
    static QString Program() { return QStringLiteral(QRXM_BINARY_DIR "/qrxm-sim"); }

    // Starts the program and returns the device path it prints.
    QString Launch(const QStringList& args)
    {
        process.setProgram(Program());
        process.setArguments(args);
        process.start();
        // An empty path stands for a program that did not start.
        if (!process.waitForStarted(5000))
            return {};
        // The loop waits until a whole line is buffered; if 5 s pass with no new output, whatever
        // is buffered, possibly nothing, is returned.
        while (!process.canReadLine() && process.waitForReadyRead(5000)) {
        }
        return QString::fromLocal8Bit(process.readLine()).trimmed();
    }

    void TearDown() override
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }

    QProcess process;
};

TEST_F(SimProgram, AnswersThroughItsLinkAndRemovesItOnExit)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString link = dir.filePath(QStringLiteral("x"));
    struct Row {
        QStringList extra;
        int replyBytes;
    } rows[] = {
        {{}, 9},
        {{QStringLiteral("--double")}, 18},
        {{QStringLiteral("--split"), QStringLiteral("--delay"), QStringLiteral("20"), QStringLiteral("--wire")}, 9},
        {{QStringLiteral("--silent")}, 0},
    };
    for (const Row& row : rows) {
        // Each row starts a fresh process on the same link path, which the previous exit must have
        // removed.
        const QString device = Launch(QStringList{QStringLiteral("--link"), link} + row.extra);
        ASSERT_TRUE(device.startsWith(QStringLiteral("/dev/"))) << device.toStdString();
        ASSERT_EQ(QFileInfo(link).symLinkTarget(), device);
        {
            TPtyClient client(link);
            ASSERT_TRUE(client.IsOpen());
            ASSERT_TRUE(client.Send(BuildModuleCommand(1, kCmdSetParameter, 174, 0, -77)));
            // The silent row gets a short wait, since no reply is expected; with replyBytes 0,
            // Receive returns at once.
            const int wait = row.replyBytes ? 2000 : 300;
            EXPECT_EQ(client.Receive(row.replyBytes, wait).size(), row.replyBytes);
            ASSERT_TRUE(client.Send(BuildModuleCommand(1, kCmdGetParameter, 174, 0, 0)));
            const QByteArray got = client.Receive(row.replyBytes, wait);
            ASSERT_EQ(got.size(), row.replyBytes);
            // No bytes may follow beyond the expected ones.
            EXPECT_TRUE(client.Receive(1, 100).isEmpty());
            if (row.replyBytes) {
                EXPECT_EQ(ReplyValue(reinterpret_cast<const uint8_t*>(got.constData())), -77);
            }
        }
        process.terminate();  // SIGTERM
        ASSERT_TRUE(process.waitForFinished(5000));
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 0);
        // A normal exit on SIGTERM must also delete the link.
        EXPECT_FALSE(QFileInfo(link).isSymLink());
    }
}

TEST_F(SimProgram, HelpNamesEveryOptionAndBadOptionsAreRefused)
{
    process.start(Program(), {QStringLiteral("--help")});
    ASSERT_TRUE(process.waitForFinished(5000));
    EXPECT_EQ(process.exitCode(), 0);
    const QString help = QString::fromLocal8Bit(process.readAllStandardOutput());
    for (const char* option :
         {"--link", "--silent", "--split", "--double", "--delay", "--wire", "--load", "--seed", "--help"})
        EXPECT_TRUE(help.contains(QLatin1String(option))) << option;

    // Each entry is a whole command line that must exit with code 2. The cases are an unknown
    // option, a missing or non-numeric value, a load below 0 or above 1000, and a seed that is
    // fractional, negative or beyond 32 bits.
    const QStringList bads[] = {
        {"--bogus"}, {"--delay"}, {"--delay", "soon"}, {"--load"}, {"--load", "-1"}, {"--load", "1001"},
        {"--load", "heavy"}, {"--load", "nan"}, {"--seed", "1.5"}, {"--seed", "-3"}, {"--seed", "4294967296"},
    };
    for (const QStringList& bad : bads) {
        process.start(Program(), bad);
        ASSERT_TRUE(process.waitForFinished(5000));
        EXPECT_EQ(process.exitCode(), 2) << bad.join(' ').toStdString();
    }
}

TEST_F(SimProgram, LoadAndSeedReachTheModel)
{
    // Readings of 206 at 20000 pps, the load and the seed from the command line.
    auto readings = [&](const QStringList& args) {
        std::vector<int32_t> out;
        const QString device = Launch(args);
        EXPECT_TRUE(device.startsWith(QStringLiteral("/dev/"))) << device.toStdString();
        TPtyClient client(device);
        bool ok = false;
        // No ramp: the readings are those of 20000 pps from the first on.
        client.Exchange(BuildModuleCommand(1, kCmdSetParameter, kParAcceleration, 0, 0), &ok);
        client.Exchange(BuildModuleCommand(1, kCmdRotate, 0, 0, 20000), &ok);
        for (int i = 0; i < 8 && ok; ++i)
            out.push_back(ReplyValue(client.Exchange(BuildModuleCommand(1, kCmdGetParameter, kParLoadWatch, 0, 0), &ok).data()));
        EXPECT_TRUE(ok);
        process.terminate();
        EXPECT_TRUE(process.waitForFinished(5000));
        return out;
    };
    // Each call launches and terminates its own process, so runs with equal arguments must repeat
    // exactly.
    const std::vector<int32_t> first = readings({QStringLiteral("--seed"), QStringLiteral("9")});
    // An explicit load of 0 must read the same as the default.
    EXPECT_EQ(readings({QStringLiteral("--seed"), QStringLiteral("9"), QStringLiteral("--load"), QStringLiteral("0")}), first);
    EXPECT_NE(readings({QStringLiteral("--seed"), QStringLiteral("10")}), first);
    // CS 16 at 20000 pps holds 35 %.
    EXPECT_EQ(readings({QStringLiteral("--load"), QStringLiteral("36.5")}), std::vector<int32_t>(8, 0));
    // Just below 35 %, not all eight readings may be zero.
    EXPECT_NE(readings({QStringLiteral("--load"), QStringLiteral("34")}), std::vector<int32_t>(8, 0));
}

}  // namespace
