#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <functional>
#include <thread>
#include <memory>

#include "link/ModuleExchange.h"
#include "link/serial/async32.h"
#include "sim/SimModule.h"

namespace {

double ProcessCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

void ProcessEventsFor(int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

ModuleReply ReplyOf(uint8_t command, int32_t value)
{
    ModuleReply reply{kSimHostAddress, kSimModuleAddress, kSimStatusOk, command};
    PutValue(&reply[4], value);
    reply[8] = FrameChecksum(reply.data());
    return reply;
}

// The exchange over the real serial component and a real pseudo-terminal,
// with the simulated module on the other end.
class ModuleExchangeTest : public ::testing::Test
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
        comm.Open();
        ASSERT_TRUE(comm.Enabled());
        exchange = std::make_unique<TModuleExchange>(comm);
    }

    void TearDown() override
    {
        exchange.reset();
        comm.Close();
    }

    bool Get(uint8_t number) { return exchange->ExecuteCommand(1, kCmdGetParameter, number, 0, 0, true, true); }
    int32_t Value() const { return ReplyValue(exchange->RxData); }
    ModuleReply Rx() const
    {
        ModuleReply r{};
        std::copy_n(exchange->RxData, 9, r.begin());
        return r;
    }

    TSimModule sim;
    TComm32 comm;
    std::unique_ptr<TModuleExchange> exchange;
};

TEST_F(ModuleExchangeTest, ReplyValueArrivesInRxData)
{
    const int32_t values[] = {0, -1, 1023, INT32_MIN, 0x01020304};
    for (int32_t value : values) {
        sim.SetParameter(174, value);
        sim.ClearFrames();
        ASSERT_TRUE(Get(174));
        EXPECT_TRUE(exchange->ReplyReady);
        EXPECT_EQ(Rx(), ReplyOf(kCmdGetParameter, value));
        ASSERT_EQ(sim.Frames().size(), 1u);
        EXPECT_EQ(sim.Frames()[0], BuildModuleCommand(1, kCmdGetParameter, 174, 0, 0));
    }
    // A set goes out as built and the module keeps the value.
    EXPECT_TRUE(exchange->ExecuteCommand(1, kCmdSetParameter, 174, 0, -200, true, true));
    EXPECT_EQ(sim.Parameter(174), -200);
    EXPECT_FALSE(exchange->Busy());
}

// The short forms send module 1, motor 0 frames and wait for the reply.
TEST_F(ModuleExchangeTest, ShortFormsSendTheFullFrames)
{
    sim.SetParameter(174, -5);
    sim.ClearFrames();
    EXPECT_EQ(exchange->GetParameter(174), -5);
    exchange->SetParameter(5, 1234);
    exchange->Execute(kCmdMove, kMoveRelative, -300);
    const std::vector<ModuleCommand> expected = {
        BuildModuleCommand(1, kCmdGetParameter, 174, 0, 0),
        BuildModuleCommand(1, kCmdSetParameter, 5, 0, 1234),
        BuildModuleCommand(1, kCmdMove, 1, 0, -300),
    };
    EXPECT_EQ(sim.Frames(), expected);
    EXPECT_EQ(sim.Parameter(5), 1234);

    sim.SetSilent(true);
    EXPECT_THROW(exchange->GetParameter(174), EBoardNotResponding);
    EXPECT_FALSE(exchange->Busy());
}

TEST_F(ModuleExchangeTest, SplitReplyCompletesAtTheNinthByte)
{
    std::vector<int32_t> counts;
    comm.OnRxChar = [&](TCustomComm32* sender, int32_t count) {
        counts.push_back(count);
        exchange->Comm32RxChar(sender, count);
    };
    sim.SetSplitReplies(true);
    sim.SetSplitGapMs(300);
    sim.SetParameter(170, 0x11223344);
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(Get(170));
    EXPECT_GE(clock.elapsed(), 290);
    EXPECT_EQ(Value(), 0x11223344);
    ASSERT_GE(counts.size(), 2u);
    EXPECT_EQ(counts.front(), 4);  // the first piece is left alone
    EXPECT_EQ(counts.back(), 9);
}

TEST_F(ModuleExchangeTest, BurstLeavesTheSecondReplyQueuedUntilThePurge)
{
    std::vector<int32_t> counts;
    comm.OnRxChar = [&](TCustomComm32* sender, int32_t count) {
        counts.push_back(count);
        exchange->Comm32RxChar(sender, count);
    };
    sim.SetDoubleReplies(true);
    sim.SetParameter(171, 2);
    ASSERT_TRUE(Get(171));
    EXPECT_EQ(Rx(), ReplyOf(kCmdGetParameter, 2));
    EXPECT_EQ(comm.InQueCount(), 9);
    // No new bytes, no new event: the rest stays where it is.
    ProcessEventsFor(100);
    EXPECT_EQ(comm.InQueCount(), 9);
    EXPECT_EQ(counts, std::vector<int32_t>{18});

    sim.SetDoubleReplies(false);
    sim.SetParameter(171, 3);
    sim.SetReplyDelayMs(50);
    ASSERT_TRUE(Get(171));
    EXPECT_EQ(Value(), 3);
    EXPECT_EQ(comm.InQueCount(), 0);
}

TEST_F(ModuleExchangeTest, MissingReplyRaisesAfterTheLimit)
{
    sim.SetSilent(true);
    int idle = 0;
    exchange->OnIdle = [&] {
        EXPECT_FALSE(exchange->Busy());
        ++idle;
    };

    QElapsedTimer clock;
    clock.start();
    const double cpu0 = ProcessCpuSeconds();
    try {
        Get(162);
        ADD_FAILURE() << "no failure raised";
    } catch (const EBoardNotResponding& e) {
        EXPECT_STREQ(e.what(), "The board does not respond!");
    }
    const double wall = clock.nsecsElapsed() / 1e9;
    const double cpu = ProcessCpuSeconds() - cpu0;
    EXPECT_GT(wall, 1.2);
    EXPECT_LT(wall, 5.0);
    // The wait sleeps: a spinning wait would burn the whole 1.2 s.
    EXPECT_LT(cpu / wall, 0.5) << "cpu " << cpu << " s over " << wall << " s";
    EXPECT_FALSE(exchange->ReplyReady);
    EXPECT_FALSE(exchange->Busy());
    EXPECT_EQ(idle, 1);

    // Without failing it reports false; without waiting it reports true at once.
    clock.start();
    EXPECT_FALSE(exchange->ExecuteCommand(1, kCmdGetParameter, 162, 0, 0, true, false));
    EXPECT_GE(clock.elapsed(), 1200);  // whole milliseconds on two clocks: 1200 is the limit reached
    EXPECT_EQ(idle, 2);
    clock.start();
    EXPECT_TRUE(exchange->ExecuteCommand(1, kCmdStop, 0, 0, 0, false, true));
    EXPECT_LT(clock.elapsed(), 1000);
    EXPECT_TRUE(sim.WaitForFrames(3, 2000));
}

TEST_F(ModuleExchangeTest, TheCheckIsAskedEveryFewMillisecondsAndEndsAReplyWaitOrAPause)
{
    std::atomic<bool> wanted{false};
    int asked = 0;
    TExchange::TWaitVerdict verdict = TExchange::TWaitVerdict::Interrupt;
    exchange->WaitCheck = [&] {
        ++asked;
        return wanted ? verdict : TExchange::TWaitVerdict::Go;
    };
    const auto raiseAfter = [&](int ms) {
        return std::thread([&wanted, ms] {
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
            wanted = true;
        });
    };

    // A reply wait: the check is asked on its own, without anything else
    // waking the wait, and ends it within a few of its periods.
    sim.SetReplyDelayMs(1000);
    std::thread raiser = raiseAfter(200);
    QElapsedTimer clock;
    clock.start();
    EXPECT_THROW(Get(162), EWaitInterrupted);
    const qint64 replyWaitMs = clock.elapsed();
    raiser.join();
    EXPECT_GE(replyWaitMs, 200);
    EXPECT_LT(replyWaitMs, 900);
    EXPECT_GE(asked, 3) << "asked only " << asked << " times in " << replyWaitMs << " ms";
    EXPECT_LE(asked, replyWaitMs / TExchange::kWaitCheckMs + 2) << "asked in a loop";
    ProcessEventsFor(1100);  // the late reply
    exchange->WaitCheck = nullptr;
    sim.SetReplyDelayMs(0);
    sim.SetParameter(162, 5);
    ASSERT_TRUE(Get(162));
    EXPECT_EQ(Value(), 5);

    // A pause of a minute, stopped by its check.
    wanted = false;
    asked = 0;
    verdict = TExchange::TWaitVerdict::Stop;
    raiser = raiseAfter(200);
    clock.start();
    const auto end = exchange->Pause(60000, [&] {
        ++asked;
        return wanted ? verdict : TExchange::TWaitVerdict::Go;
    });
    const qint64 pauseMs = clock.elapsed();
    raiser.join();
    EXPECT_EQ(end, TExchange::TPauseEnd::Stopped);
    EXPECT_GE(pauseMs, 200);
    EXPECT_LT(pauseMs, 5000);
    EXPECT_GE(asked, 3);
    EXPECT_LE(asked, pauseMs / TExchange::kWaitCheckMs + 2);
    EXPECT_FALSE(exchange->Pausing());
}

TEST_F(ModuleExchangeTest, TheLimitRunsFromTheWrite)
{
    // A slow handler already queued when the request goes out, such as the
    // paint of a large window, runs while the request is on the wire.
    QObject context;
    qint64 slowMs = 0;
    const auto queueSlowHandler = [&](int ms) {
        QMetaObject::invokeMethod(&context, [&slowMs, ms] {
            QElapsedTimer t;
            t.start();
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
            slowMs = t.elapsed();
        }, Qt::QueuedConnection);
    };

    // A silent module: the slow handler's time is part of the 1200 ms, not
    // added to them. Only the order of the bounds is asserted, not a speed.
    sim.SetSilent(true);
    queueSlowHandler(800);
    QElapsedTimer clock;
    clock.start();
    EXPECT_THROW(Get(162), EBoardNotResponding);
    const qint64 total = clock.elapsed();
    ASSERT_GE(slowMs, 800);
    EXPECT_GT(total, 1200);
    EXPECT_LT(total, 1200 + slowMs) << "the limit was counted from after the slow handler";

    // A handler that outlasts the limit while the reply waits in the queue,
    // queued before the request or run during the wait: the reply counts.
    sim.SetSilent(false);
    sim.SetParameter(162, 9);
    queueSlowHandler(1500);
    ASSERT_TRUE(Get(162));
    EXPECT_EQ(Value(), 9);
    sim.SetReplyDelayMs(100);
    QTimer::singleShot(20, &context, [&] { queueSlowHandler(1500); });
    ASSERT_TRUE(Get(162));
    EXPECT_EQ(Value(), 9);
}

TEST_F(ModuleExchangeTest, StrayBytesAreNeverTakenForTheNextReply)
{
    // A whole unsolicited frame while nobody waits, of the kind the last
    // request would take: read, but not an answer.
    ASSERT_TRUE(Get(162));
    exchange->ReplyReady = false;
    const ModuleReply stray = ReplyOf(kCmdGetParameter, 0x0BADF00D);
    sim.InjectBytes(QByteArray(reinterpret_cast<const char*>(stray.data()), 9));
    QElapsedTimer clock;
    clock.start();
    while (!exchange->ReplyReady && clock.elapsed() < 3000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_TRUE(exchange->ReplyReady);
    EXPECT_EQ(Rx(), stray);

    sim.SetParameter(162, 7);
    sim.SetReplyDelayMs(100);
    ASSERT_TRUE(Get(162));
    EXPECT_EQ(Value(), 7);

    // A stray piece just before a request would complete a "reply" with the
    // first bytes of the real one, were it not purged.
    sim.InjectBytes(QByteArray(5, '\x55'));
    ProcessEventsFor(50);
    sim.SetParameter(162, 8);
    ASSERT_TRUE(Get(162));
    EXPECT_EQ(Rx(), ReplyOf(kCmdGetParameter, 8));
}

TEST_F(ModuleExchangeTest, FailedReadIsNotTakenForAReply)
{
    sim.SetParameter(162, 5);
    ASSERT_TRUE(Get(162));
    const ModuleReply previous = Rx();
    exchange->ReplyReady = false;
    // Reported as nine bytes, but nothing is queued: the read fails.
    exchange->Comm32RxChar(&comm, 9);
    EXPECT_FALSE(exchange->ReplyReady);
    EXPECT_EQ(Rx(), previous);
}

TEST_F(ModuleExchangeTest, UnpluggedModuleFailsTheNextExchangesCleanly)
{
    ASSERT_TRUE(Get(162));
    sim.ClosePeer();
    ProcessEventsFor(100);
    for (int i = 0; i < 2; ++i) {
        QElapsedTimer clock;
        clock.start();
        EXPECT_THROW(Get(162), EBoardNotResponding);
        EXPECT_LT(clock.elapsed(), 5000);
        EXPECT_FALSE(exchange->Busy());
    }
    comm.Close();
    EXPECT_FALSE(comm.Enabled());
}

TEST_F(ModuleExchangeTest, ApplicationQuittingDuringTheWaitNeitherSpinsNorLosesTheReply)
{
    // Closing the last window during an exchange makes every event loop of
    // the thread return at once from then on.
    sim.SetParameter(162, 4321);
    sim.SetReplyDelayMs(600);
    QTimer::singleShot(50, qApp, [] { QCoreApplication::exit(0); });
    QElapsedTimer clock;
    clock.start();
    const double cpu0 = ProcessCpuSeconds();
    const bool answered = Get(162);
    const double cpu = ProcessCpuSeconds() - cpu0;
    const double wall = clock.nsecsElapsed() / 1e9;

    // Undo the quit for the tests that follow: exec starts and ends by
    // clearing the application's quit state.
    QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();

    EXPECT_TRUE(answered);
    EXPECT_EQ(Value(), 4321);
    EXPECT_LT(cpu / wall, 0.5) << "cpu " << cpu << " s over " << wall << " s";
}

// Something that tries to talk to the module from inside a wait: the
// poll's posted message, a click, a timer of program code.
class TIntruder : public QObject
{
public:
    explicit TIntruder(TModuleExchange& exchange)
        : exchange_(exchange)
    {
    }
    bool event(QEvent* e) override
    {
        if (e->type() != QEvent::User + 1)
            return QObject::event(e);
        ++delivered;
        Try();
        return true;
    }
    void Try()
    {
        busySeen = busySeen || exchange_.Busy();
        try {
            exchange_.ExecuteCommand(1, kCmdGetParameter, 163, 0, 0, true, true);
        } catch (const std::logic_error&) {
            ++refused;
        }
    }
    int delivered = 0;
    int refused = 0;
    bool busySeen = false;

private:
    TModuleExchange& exchange_;
};

class TPaintCounter : public QWidget
{
public:
    int paints = 0;

protected:
    void paintEvent(QPaintEvent*) override
    {
        ++paints;
        QPainter(this).fillRect(rect(), Qt::white);
    }
};

TEST_F(ModuleExchangeTest, NestedExchangeIsRefusedAndTheOuterKeepsItsReply)
{
    sim.SetParameter(162, 1111);
    sim.SetParameter(163, 2222);
    sim.SetReplyDelayMs(400);

    TIntruder intruder(*exchange);
    TPaintCounter canvas;
    canvas.resize(50, 50);
    canvas.show();
    ProcessEventsFor(50);
    const int paintsBefore = canvas.paints;

    // The poll's way: posted messages are still delivered during the wait.
    QCoreApplication::postEvent(&intruder, new QEvent(QEvent::Type(QEvent::User + 1)));
    // Program code on a timer, and a repaint request.
    QTimer::singleShot(100, &intruder, [&] { intruder.Try(); });
    QTimer::singleShot(150, &canvas, [&] { canvas.update(); });

    ASSERT_TRUE(Get(162));
    EXPECT_EQ(Value(), 1111);
    EXPECT_EQ(intruder.delivered, 1);
    EXPECT_EQ(intruder.refused, 2);
    EXPECT_TRUE(intruder.busySeen);
    EXPECT_GT(canvas.paints, paintsBefore);  // paints go on during the wait
    // Only the outer exchange's frame went out.
    ASSERT_EQ(sim.Frames().size(), 1u);
    EXPECT_EQ(sim.Frames()[0][2], 162);
}

// The poll's shape: an exchange started from a posted message while a
// paint request is already queued behind it.
class TPostedChain : public QObject
{
public:
    std::function<void()> start;  // runs on the first event
    std::function<void()> behind;  // runs on the second
    bool event(QEvent* e) override
    {
        if (e->type() == QEvent::Type(QEvent::User + 2)) {
            start();
            return true;
        }
        if (e->type() == QEvent::Type(QEvent::User + 3)) {
            behind();
            return true;
        }
        return QObject::event(e);
    }
};

TEST_F(ModuleExchangeTest, MessagesQueuedBeforeTheRequestAreServedBeforeTheReplyComes)
{
    sim.SetParameter(162, 1111);
    // Far longer than anything between the write and the first event served.
    sim.SetReplyDelayMs(800);

    TPostedChain chain;
    bool started = false;
    int queuedWhenServed = -1;
    bool busyWhenServed = false;
    chain.start = [&] {
        started = true;
        ASSERT_TRUE(Get(162));
    };
    chain.behind = [&] {
        queuedWhenServed = comm.InQueCount();
        busyWhenServed = exchange->Busy();
    };
    QCoreApplication::postEvent(&chain, new QEvent(QEvent::Type(QEvent::User + 2)));
    QCoreApplication::postEvent(&chain, new QEvent(QEvent::Type(QEvent::User + 3)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return started && !exchange->Busy() && queuedWhenServed >= 0; }, 10000));

    // Served while the request was out, not once the reply sat in the queue;
    // and still inside the exchange, so it could not have started another.
    EXPECT_EQ(queuedWhenServed, 0);
    EXPECT_TRUE(busyWhenServed);
    EXPECT_EQ(Value(), 1111);
}

// A cancel served while the request is still being sent (the window's close,
// handled among the messages served then) ends the exchange at once, as one
// in the wait does; it is not lost, leaving the handler to go on.
TEST_F(ModuleExchangeTest, ACancelWhileTheRequestIsSentEndsTheExchange)
{
    sim.SetReplyDelayMs(300);
    TPostedChain chain;
    bool cancelled = false;
    bool answered = false;
    chain.start = [&] {
        try {
            answered = Get(162);
        } catch (const EExchangeCancelled&) {
            cancelled = true;
        }
    };
    chain.behind = [&] { exchange->Cancel(); };
    QCoreApplication::postEvent(&chain, new QEvent(QEvent::Type(QEvent::User + 2)));
    QCoreApplication::postEvent(&chain, new QEvent(QEvent::Type(QEvent::User + 3)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return cancelled || answered; }, 10000));
    EXPECT_TRUE(cancelled) << "the exchange went on to its reply";
    EXPECT_FALSE(exchange->Busy());
}

TEST_F(ModuleExchangeTest, NoisyLinksGiveTheRightValueOrFail)
{
    const QByteArray banner("\r\nQRXM-DB-718 boot\r\n");
    const QByteArray glitch("\x00\xFF", 2);
    const int32_t values[] = {0, 1, -1, 1023, 5000, -131000, INT32_MIN, 0x01020304};
    struct Row {
        const char* name;
        std::function<void(int)> before;  // given the exchange's index
    } rows[] = {
        {"noise before every reply", [&](int) { sim.SetNoiseBeforeReplies(banner); }},
        {"glitch bytes before every reply", [&](int) { sim.SetNoiseBeforeReplies(glitch); }},
        {"noise before one reply", [&](int i) { sim.SetNoiseBeforeReplies(i == 3 ? banner : QByteArray()); }},
        {"a split reply after noise",
         [&](int) {
             sim.SetNoiseBeforeReplies(banner);
             sim.SetSplitReplies(true);
             sim.SetSplitGapMs(50);
         }},
    };
    for (const Row& row : rows) {
        sim.SetSplitReplies(false);
        sim.SetNoiseBeforeReplies(QByteArray());
        int i = 0;
        for (int32_t value : values) {
            row.before(i++);
            sim.SetParameter(174, value);
            bool answered = false;
            try {
                answered = Get(174);
            } catch (const EBoardNotResponding&) {
            }
            // A wrong value must never pass for an answer; these links
            // carry every reply whole, so each one is found.
            EXPECT_TRUE(answered) << row.name << " " << value;
            if (answered) {
                EXPECT_EQ(Value(), value) << row.name;
            }
        }
    }
}

TEST_F(ModuleExchangeTest, RandomBytesBeforeEachReplyNeverGiveAWrongValue)
{
    for (int noise : {4, 20}) {
        sim.SetRandomNoiseBeforeReplies(noise, 4711);
        int wrong = 0;
        for (int i = 0; i < 400; ++i) {
            const int32_t value = static_cast<int32_t>(0x5A000000u + static_cast<uint32_t>(i) * 7919u);
            sim.SetParameter(174, value);
            ASSERT_TRUE(Get(174)) << noise;
            wrong += Value() != value;
        }
        EXPECT_EQ(wrong, 0) << noise << " random bytes before each reply";
    }
}

TEST_F(ModuleExchangeTest, NoiseOrACorruptedReplyIsNoReply)
{
    const QByteArray banner("\r\nQRXM-DB-718 boot\r\n");
    sim.SetSilent(true);
    sim.SetParameter(162, 77);
    const ModuleReply before = Rx();
    // Nine bytes with a good checksum once the request is out.
    const auto answerWith = [&](std::function<ModuleReply()> frame) {
        return [this, frame](const std::atomic<bool>& stop) {
            if (!sim.WaitForFrames(sim.Frames().size() + 1, 10000) || stop)
                return;
            const ModuleReply bytes = frame();
            sim.InjectBytes(QByteArray(reinterpret_cast<const char*>(bytes.data()), 9));
        };
    };

    struct Row {
        const char* name;
        std::function<void(const std::atomic<bool>&)> line;  // runs until told to stop
    } rows[] = {
        {"noise until the limit",
         [&](const std::atomic<bool>& stop) {
             while (!stop) {
                 sim.InjectBytes(banner);
                 std::this_thread::sleep_for(std::chrono::milliseconds(5));
             }
         }},
        {"zeros until the limit",
         [&](const std::atomic<bool>& stop) {
             while (!stop) {
                 sim.InjectBytes(QByteArray(64, '\0'));
                 std::this_thread::sleep_for(std::chrono::milliseconds(5));
             }
         }},
        {"a reply with one byte spoilt", answerWith([] {
             ModuleReply bad = ReplyOf(kCmdGetParameter, 77);
             bad[7] ^= 0x10;
             return bad;
         })},
        {"the reply to another command", answerWith([] { return ReplyOf(kCmdSetParameter, 77); })},
        {"another module's reply", answerWith([] {
             ModuleReply other = ReplyOf(kCmdGetParameter, 77);
             other[1] = 2;
             other[8] = FrameChecksum(other.data());
             return other;
         })},
    };
    for (const Row& row : rows) {
        sim.ClearFrames();
        std::atomic<bool> stop{false};
        std::thread line([&] { row.line(stop); });
        QElapsedTimer clock;
        clock.start();
        EXPECT_THROW(Get(162), EBoardNotResponding) << row.name;
        EXPECT_GE(clock.elapsed(), 1200) << row.name;  // the limit ran out, to the millisecond
        stop = true;
        line.join();
        EXPECT_FALSE(exchange->ReplyReady) << row.name;
        EXPECT_EQ(Rx(), before) << row.name;
    }
}

}  // namespace
