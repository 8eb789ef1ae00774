/*
 * Tests of TBoard driven against a simulated module over a pseudo-terminal. Each test builds a
 * BoardOnSim, calls the board, then compares the frames the simulator recorded, the values or
 * exceptions returned, and the signals emitted. The first tests cover field writes by group and
 * name, including how the cached chopper mode decides the encoding and when it is read again.
 * Later tests cover configuration round trips, the status cycle, motion frames, interrupted waits,
 * unplugs with and without a pending exchange, silent modules and closed ports.
 */
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

#include "board/Board.h"
#include "link/ModuleParameters.h"
#include "monitor/StatusTable.h"
#include "BoardOnSim.h"
#include "sim/SimModule.h"
#include "support/Frames.h"


TEST(Board, CallsByNameSendTheGivenFieldsInExchangeOrder)
{
    // Each row gives one call of Set by group and field names, and the exact frames the simulator
    // must have seen afterwards.
    struct Row {
        const char* name;
        QString group;
        QMap<QString, int> values;
        std::vector<ModuleCommand> frames;
    };
    const std::vector<Row> rows = {
        {"standard mode read first, then HSTR before TOFF", "CHOPCONF", {{"TOff", 5}, {"HStr", 3}},
         {Frame(kCmdGetParameter, kParChopperMode, 0), Set(166, 2), Set(167, 5)}},
        {"a field of both modes needs no mode", "CHOPCONF", {{"TOff", 5}}, {Set(167, 5)}},
        {"CHM with a const. Toff field; the decay time's top bit goes with 164", "CHOPCONF",
         {{"FDTime", 13}, {"Chm", 1}}, {Set(163, 1), Set(164, 1), Set(166, 5)}},
        {"the tab caption names LWSCONF; LWT goes out signed", "LWCSCONF", {{"LWThreshold", -1}},
         {Set(174, -1)}},
        {"TST by its name", "DRVCONF", {{"Tst", 1}, {"SlpH", 3}}, {Set(175, 3), Set(185, 1)}},
    };
    for (const Row& row : rows) {
        // A fresh board for every row, so no chopper mode is known yet and the frames start from
        // an empty record, as the first row's leading mode read shows.
        BoardOnSim b;
        b.board.Set(row.group, row.values);
        EXPECT_EQ(Hex(b.sim.Frames()), Hex(row.frames)) << row.name;
    }
}

TEST(Board, AWrongCallIsRefusedBeforeAnyFrame)
{
    struct Row {
        QString group;
        QMap<QString, int> values;
        const char* words;  // the message names what is wrong
    };
    const std::vector<Row> rows = {
        {"NOSUCH", {{"TOff", 1}}, "NOSUCH"},
        {"Special", {{"Velocity", 1}}, "Special"},
        {"CHOPCONF", {{"TOff", 1}, {"Toff", 1}}, "Toff"},
        {"CHOPCONF", {{"TOff", 16}}, "0..15"},
        {"DRVCTRL", {{"MStepRes", 9}}, "0..8"},
        {"DRVCTRL", {{"Intpol", 2}}, "0..1"},
        {"CHOPCONF", {{"Chm", 0}, {"FDMode", 1}}, "const. Toff"},
        {"CHOPCONF", {{"Chm", 1}, {"HDec", 1}}, "standard"},
    };
    // One board serves every row, because each call must be refused before any frame is sent; the
    // final empty check would fail if any row leaked a frame.
    BoardOnSim b;
    for (const Row& row : rows) {
        try {
            b.board.Set(row.group, row.values);
            ADD_FAILURE() << row.words << ": no error";
        } catch (const std::invalid_argument& e) {
            // Only a fragment of the message is checked: it must name the bad group, field or
            // allowed range.
            EXPECT_NE(std::string(e.what()).find(row.words), std::string::npos) << e.what();
        }
    }
    // Reading is refused by group too, not only writing.
    EXPECT_THROW(b.board.Get("DRVSTATUS"), std::invalid_argument);
    EXPECT_TRUE(b.sim.Frames().empty());
}

TEST(Board, TheChopperModeReadDecidesHowItsFieldsAreSent)
{
    BoardOnSim b;
    b.sim.SetParameter(kParChopperMode, 1);
    b.sim.SetParameter(kParFastDecayMode, 3);
    b.sim.SetParameter(kParFastDecayTime, 5);
    // Reading CHOPCONF in const. Toff mode: FDMode comes back as 1 from a stored 3, and FDTime as
    // 13, the stored 5 plus 8, the top bit that the first test's table sends with 164.
    const QMap<QString, int> chop = b.board.Get("CHOPCONF");
    EXPECT_EQ(chop.value("Chm"), 1);
    EXPECT_EQ(chop.value("FDMode"), 1);
    EXPECT_EQ(chop.value("FDTime"), 13);
    // Get returns only fields of the mode it read, so the standard-mode HDec is absent.
    EXPECT_FALSE(chop.contains("HDec")) << "only the mode read is read";
    b.sim.ClearFrames();
    // FDMODE alone keeps the decay time's top bit it read.
    b.board.Set("CHOPCONF", {{"FDMode", 0}});
    EXPECT_EQ(Hex(b.sim.Frames()), Hex({Set(164, 1)}));
    // Now that the mode is known as const. Toff, a standard-mode field such as HEnd is refused.
    EXPECT_THROW(b.board.Set("CHOPCONF", {{"HEnd", 2}}), std::invalid_argument);
}

TEST(Board, AFreshBoardReadsTheChopperModeBeforeWritingAFieldOfOne)
{
    // Left in const. Toff mode, where 166 holds the fast decay time.
    BoardOnSim b;
    b.sim.SetParameter(kParChopperMode, 1);
    b.sim.SetParameter(kParFastDecayTime, 5);
    // HStr belongs to standard mode, so after the mode read finds const. Toff the call is refused
    // with only that read on the wire.
    EXPECT_THROW(b.board.Set("CHOPCONF", {{"HStr", 3}}), std::invalid_argument);
    EXPECT_EQ(Hex(b.sim.Frames()), Hex({Frame(kCmdGetParameter, kParChopperMode, 0)})) << "read, nothing written";
    // The refused write left the fast decay time the simulator holds untouched.
    EXPECT_EQ(b.sim.Parameter(kParFastDecayTime), 5);
    b.sim.ClearFrames();
    b.board.Set("CHOPCONF", {{"FDTime", 3}});
    // No mode read this time: the mode found above is kept for the connection.
    EXPECT_EQ(Hex(b.sim.Frames()), Hex({Set(164, 0), Set(166, 3)})) << "the mode is known: read once";

    // A new connection knows nothing of the module's mode.
    b.board.Close();
    // Reopening drops the kept mode, so the next CHOPCONF write reads it again first.
    ASSERT_TRUE(b.board.Open(b.sim.DevicePath()));
    b.sim.SetParameter(kParChopperMode, 0);
    b.sim.ClearFrames();
    b.board.Set("CHOPCONF", {{"HEnd", 1}});
    EXPECT_EQ(Hex(b.sim.Frames()), Hex({Frame(kCmdGetParameter, kParChopperMode, 0), Set(165, 4)}));
}

TEST(Board, AConfigurationReadAndAppliedComesBackTheSame)
{
    BoardOnSim b;
    TConfig config;
    config.registers[FieldId::MRes] = 3;
    config.registers[FieldId::Chm] = 1;
    config.registers[FieldId::FDTime] = 10;
    config.registers[FieldId::LWT] = -64;
    config.registers[FieldId::CS] = 17;
    config.registers[FieldId::VSense] = 1;
    // Apply also fills Derived: CS 17 gives CurrentScale 17, VSense 1 a sense voltage of 0.16, and
    // MRes 3 eight microsteps, as the expectations fix them.
    b.board.Apply(config);
    EXPECT_EQ(b.board.Derived().CurrentScale, 17u);
    EXPECT_DOUBLE_EQ(b.board.Derived().SenseVoltage, 0.16);
    EXPECT_EQ(b.board.Derived().MotorMicroSteps, 8u);

    // Two boards on two simulators at once, to check that they share no state while a
    // configuration is read from one and applied to the other.
    BoardOnSim other;  // a second board at once, on its own module
    other.board.Apply(b.board.ReadConfig());
    const TConfig copy = other.board.ReadConfig();
    for (FieldId id : ExchangeOrder(RegisterGroup::ChopConf, false))
        EXPECT_EQ(copy.registers[id], config.registers[id]) << Field(id).iniKey;
    // LWT is checked on its own, outside the CHOPCONF fields, to show a negative value survives
    // the round trip.
    EXPECT_EQ(copy.registers[FieldId::LWT], -64);
}

TEST(Board, AStatusCycleReportsEachValueThenTheReading)
{
    BoardOnSim b;
    // The overrides are wider than the reading keeps: 70000 comes back as 4464, that is 70000 −
    // 65536, and 0x11F as 31.
    b.sim.OverrideStatus(kParAmpTrim, 0x11F);
    b.sim.OverrideStatus(kParLoadWatch, 70000);
    b.sim.OverrideStatus(kParFlags, 129);
    QSignalSpy values(&b.board, &TBoard::StatusValueRead);
    QSignalSpy readings(&b.board, &TBoard::StatusReadingReady);
    // The requested reset is served inside the next status cycle: after the five reads the driver
    // stage is sent off, then on, and resetServed is set.
    b.board.RequestDriverReset();
    const StatusReading r = b.board.ReadStatus();
    EXPECT_EQ(r.AmpTrim(), 31);
    EXPECT_EQ(r.LoadWatch(), 4464);
    EXPECT_EQ(r.Flags(), 129);
    EXPECT_TRUE(r.resetServed);
    // One StatusValueRead per cycle parameter, then a single StatusReadingReady.
    EXPECT_EQ(values.count(), 5);
    EXPECT_EQ(readings.count(), 1);
    std::vector<ModuleCommand> frames = GetFrames({180, 182, 206, 208, 207});
    frames.push_back(Frame(kCmdDriverStage, 0, 0));
    frames.push_back(Frame(kCmdDriverStage, 0, 1));
    EXPECT_EQ(Hex(b.sim.Frames()), Hex(frames));
}

TEST(Board, MotionCommandsSendTheStepDirFrames)
{
    BoardOnSim b;
    b.board.Rotate(TMotionValues(500, -500, 0, 7));
    b.board.MoveBy(TMotionValues(500, 2000, -200, 0));
    b.board.Stop(TMotionValues(0));
    b.board.Driver(false);
    // The expected frames in call order; the Stop call also sends a set frame before the stop
    // frame, and Driver(false) a driver stage frame.
    EXPECT_EQ(Hex(b.sim.Frames()),
              Hex({Set(5, 500), Set(181, 7), Frame(kCmdRotate, 0, -500), Set(5, 500), Set(4, 2000), Set(181, 0),
                   Frame(kCmdMove, 1, -200), Set(5, 65535), Frame(kCmdStop, 0, 0), Frame(kCmdDriverStage, 0, 0)}));
    // Commands alone do not change the velocity the board reports.
    EXPECT_EQ(b.board.ActualVelocity(), 0);
}

TEST(Board, AnInterruptedWaitEndsAtOnceAndTheNextRequestGetsItsOwnReply)
{
    BoardOnSim b;
    b.sim.SetParameter(kParOffTime, 7);
    b.sim.SetParameter(kParBlankTime, 2);
    bool stop = false;
    b.board.SetInterruptCheck([&] { return stop; });
    // The simulator holds its reply to the off-time read, so the board stays waiting until the
    // check returns true after 100 ms.
    b.sim.HoldReplyTo(kCmdGetParameter, kParOffTime);
    QTimer::singleShot(100, [&] { stop = true; });
    QElapsedTimer clock;
    clock.start();
    // The interrupt check ends the wait well before the reply's time limit, by throwing
    // EWaitInterrupted.
    EXPECT_THROW(b.board.GetParameter(kParOffTime), EWaitInterrupted);
    EXPECT_LT(clock.elapsed(), 1000) << "the wait did not run to its limit";
    // The late reply arrives now; the next request must not take it.
    stop = false;
    b.sim.ReleaseReply();
    // Lets the late off-time reply (7) reach the board; the next read must get 2, so the stale
    // reply is dropped rather than taken as the answer.
    QTest::qWait(50);
    EXPECT_EQ(b.board.GetParameter(kParBlankTime), 2);
    EXPECT_TRUE(b.board.IsOpen());
}

TEST(Board, AnUnpluggedModuleIsAPortLostFailure)
{
    BoardOnSim b;
    QSignalSpy ended(&b.board, &TBoard::PortEnded);
    b.board.SetInterruptCheck([] { return false; });
    b.sim.HoldReplyTo(kCmdGetParameter, kParOffTime);
    // The peer closes while the board waits for the held reply, so the wait must end by the
    // unplug, not by the time limit.
    QTimer::singleShot(100, [&] { b.sim.ClosePeer(); });
    QElapsedTimer clock;
    clock.start();
    try {
        b.board.GetParameter(kParOffTime);
        ADD_FAILURE() << "no failure";
    } catch (const EPortLost& e) {
        EXPECT_EQ(e.PortPath(), b.sim.DevicePath());
        // EPortLost carries the port path and the parameter of the request that was waiting.
        EXPECT_EQ(e.Type(), kParOffTime);
    }
    EXPECT_LT(clock.elapsed(), 1000);
    EXPECT_EQ(ended.count(), 1);
}

// Without any interrupt check, as the window and the command line run it.
TEST(Board, AnUnplugIsNoticedAtOnceWhetherAnExchangeWaitsOrNot)
{
    // The same unplug is tried once during a held exchange and once with the board idle.
    for (const bool waiting : {true, false}) {
        SCOPED_TRACE(waiting ? "during a wait" : "while idle");
        BoardOnSim b;
        QSignalSpy ended(&b.board, &TBoard::PortEnded);
        std::vector<std::pair<QString, bool>> unplugged;  // path, an exchange still waited
        QObject::connect(&b.board, &TBoard::PortUnplugged, [&](const QString& path) {
            // Busy() is recorded at the moment of the notice, to show whether an exchange was
            // still waiting.
            unplugged.emplace_back(path, b.board.Busy());
        });
        if (waiting) {
            b.sim.HoldReplyTo(kCmdGetParameter, kParOffTime);
            // A zero timer fires inside the board's wait; WaitReplyHeld makes sure the request has
            // reached the simulator before the peer closes.
            QTimer::singleShot(0, [&] {
                ASSERT_TRUE(b.sim.WaitReplyHeld(10000));
                b.sim.ClosePeer();
            });
            try {
                b.board.GetParameter(kParOffTime);
                ADD_FAILURE() << "no failure";
            } catch (const EPortLost& e) {
                EXPECT_EQ(e.PortPath(), b.sim.DevicePath());
            }
        } else {
            b.sim.ClosePeer();
            ASSERT_TRUE(QTest::qWaitFor([&] { return !unplugged.empty(); }, 10000));
        }
        ASSERT_EQ(unplugged.size(), 1u);
        EXPECT_EQ(unplugged[0].first, b.sim.DevicePath());
        EXPECT_EQ(unplugged[0].second, waiting) << "the wait ended by the notice, not by the reply's time limit";
        EXPECT_EQ(ended.count(), 1);
        // The loss is noticed but the port is not closed until Close is called.
        EXPECT_TRUE(b.board.IsOpen()) << "the port stays open until Close";

        // A request on the lost port fails at once without waiting.
        QSignalSpy idle(&b.board, &TBoard::Idle);
        EXPECT_THROW(b.board.GetParameter(kParBlankTime), EPortLost);
        // No Idle signal shows the refusal came before any exchange began.
        EXPECT_EQ(idle.count(), 0) << "no exchange was started";
        b.board.Close();
        // Close after the loss emits neither a second unplug notice nor a second PortEnded.
        EXPECT_EQ(unplugged.size(), 1u);
        EXPECT_EQ(ended.count(), 1);
    }
}

TEST(Board, NoReplyNamesTheRequestAndAClosedPortIsRefused)
{
    BoardOnSim b;
    // A silent module keeps the port alive, so the failure must be EBoardNotResponding, not
    // EPortLost.
    b.sim.SetSilent(true);
    try {
        b.board.GetParameter(kParAtMax);
        ADD_FAILURE() << "no failure";
    } catch (const EPortLost&) {
        ADD_FAILURE() << "the port is still there";
    } catch (const EBoardNotResponding& e) {
        EXPECT_STREQ(e.what(), "The board does not respond!");
        EXPECT_EQ(e.Command(), kCmdGetParameter);
        EXPECT_EQ(e.Type(), kParAtMax);
    }
    b.board.Close();
    // After Close every request is refused with ENotOpen.
    EXPECT_THROW(b.board.Get("DRVCTRL"), ENotOpen);
    // Open on a path with no device returns false instead of throwing.
    EXPECT_FALSE(b.board.Open(b.sim.DevicePath() + "-nonexistent"));
}

TEST(StatusTable, TheCycleReadsTheFiveStatusParametersInItsOrder)
{
    EXPECT_EQ(StatusCycleParameters(), (std::vector<uint8_t>{180, 182, 206, 208, 207}));
    StatusReading r;
    for (const auto& [value, reply] : std::vector<std::pair<StatusValue, int32_t>>{
             {StatusValue::AmpTrim, 0x11F}, {StatusValue::Position, 0x10300},
             {StatusValue::LoadWatch, 70000}, {StatusValue::Flags, 0x181}, {StatusValue::Pin, 2}})
        r.Store(value, reply);
    // Store trims each reply to the width its value keeps: 0x10300 to 0x300, 70000 to 4464, 0x181
    // to 0x81, and Pin's 2 to 0.
    EXPECT_EQ(r.values, (std::array<std::uint32_t, kStatusValueCount>{31, 0x300, 4464, 0x81, 0}));
    // The reading holds each value at its enumerator's place: every value
    // has one row, in the enumeration's order.
    ASSERT_EQ(StatusValues().size(), kStatusValueCount);
    // Each row's enumerator equals its index, so values can be used as an array index into a
    // reading.
    for (std::size_t i = 0; i < kStatusValueCount; ++i)
        EXPECT_EQ(static_cast<std::size_t>(StatusValues()[i].value), i);
}
