/*
 * Exercises TComm32 on pseudo-terminals from TPty and on devices that cannot be opened. Open
 * reports its outcome once through OnOpen, as a provider subtype and an errno. A monitor thread
 * hands received batches to the owning thread, and TThread::PendingHandOvers counts the batches
 * still waiting. The tests cover what Close and destruction do with a waiting batch, how reads and
 * writes behave with a short queue or a pending write, and how settings reach the line's termios.
 * TWindowPort applies the window's settings and records every open result and RxChar count in
 * order.
 */
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <thread>
#include <string>
#include <vector>

#include <termios.h>

#include "link/serial/async32.h"
#include "tests/serial/Pty.h"
#include "base/TThread.h"

namespace {

// Builds a byte pattern that is not a plain 256-byte cycle, so shifted or lost bytes show up in a
// comparison. The i / 251 term shifts the sequence every 251 bytes: i = 1 gives 7, and i = 251
// gives 1757 + 1 = 1758, which & 0xFF makes 222.
QByteArray Pattern(int size)
{
    QByteArray data(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        data[i] = char((i * 7 + i / 251) & 0xFF);
    return data;
}

// Every byte value from 0 to 255 appears once, in order, so any translation or stripping on the
// line changes the result.
QByteArray AllByteValues()
{
    QByteArray data(256, Qt::Uninitialized);
    for (int i = 0; i < 256; ++i)
        data[i] = char(i);
    return data;
}

// The window's settings: 115200 baud, no flow control, received bytes only.
struct TWindowPort : TComm32
{
    // Only received-byte events are monitored, with no flow control and no options, at 115200
    // baud.
    explicit TWindowPort(const QString& device)
    {
        SetDeviceName(device);
        SetBaudRate(cbr115200);
        SetMonitorEvents(EventSet(evRxChar));
        SetFlowControl(fcNone);
        SetOptions(0);
        // Each Open appends one entry, so the tests can count opens and read each one's error.
        OnOpen = [this](TCustomComm32*, std::int32_t subType, std::int32_t error) {
            opens.push_back({subType, error});
        };
        // Records only the count. The bytes stay queued unless a test replaces this handler.
        OnRxChar = [this](TCustomComm32*, std::int32_t count) { counts.push_back(count); };
    }

    struct TOpen
    {
        std::int32_t subType, error;
    };
    std::vector<TOpen> opens;
    std::vector<std::int32_t> counts;
};

class Comm32Pty : public ::testing::Test
{
protected:
    // An ASSERT failing in SetUp stops the fixture before the test body runs.
    void SetUp() override { ASSERT_TRUE(pty.Valid()) << "no pseudo-terminal"; }
    TPty pty;
};

// ---------------------------------------------------------------- open

TEST(Comm32Open, DevicesThatCannotBeOpenedLeaveThePortClosed)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile plain(dir.filePath(QStringLiteral("plain-file")));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.write("not a serial line");
    plain.close();
    TPty held;
    ASSERT_TRUE(held.Valid());
    TComm32 holder;
    holder.SetDeviceName(held.SlavePath());
    // The holder keeps this line open so that a later opener of the same path meets an exclusive
    // line and gets EBUSY.
    holder.Open();
    ASSERT_TRUE(holder.Enabled());

    struct TCase
    {
        const char* what;
        QString device;
        int error;
    };
    const TCase cases[] = {
        {"missing device", dir.filePath(QStringLiteral("ttyMISSING")), ENOENT},
        {"missing in the other platform's namespace", QStringLiteral("\\\\.\\") + dir.filePath(QStringLiteral("COM7")), ENOENT},
        {"empty name", QString(), ENOENT},
        {"regular file", plain.fileName(), ENOTTY},
        {"not a terminal line", QStringLiteral("/dev/null"), ENOTTY},
        {"held by another opener", held.SlavePath(), EBUSY},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        TWindowPort port(c.device);
        port.Open();
        EXPECT_FALSE(port.Enabled());
        EXPECT_EQ(port.Handle(), C32::kInvalidHandle);
        EXPECT_FALSE(port.MonitorRunning());
        ASSERT_EQ(port.opens.size(), 1u);
        // A failed open reports subtype 0 and the errno of the failure, and leaves no handle and
        // no monitor.
        EXPECT_EQ(port.opens[0].subType, 0);
        EXPECT_EQ(port.opens[0].error, c.error) << std::strerror(port.opens[0].error);
        // Writing on a port whose open failed returns -1.
        EXPECT_EQ(port.Write("x", 1), -1);
    }
    EXPECT_TRUE(holder.Enabled());  // the failed openers did not disturb it
}

TEST_F(Comm32Pty, OpenGivesARawExclusiveLineWithTheWindowSettings)
{
    TWindowPort port(pty.SlavePath());
    port.Open();
    ASSERT_TRUE(port.Enabled());
    ASSERT_EQ(port.opens.size(), 1u);
    EXPECT_EQ(port.opens[0].subType, C32::kProviderRs232);
    EXPECT_EQ(port.opens[0].error, 0);
    EXPECT_TRUE(port.MonitorRunning());

    termios t{};
    // The handle is the line's file descriptor, so termios can be read from it directly.
    ASSERT_EQ(::tcgetattr(int(port.Handle()), &t), 0);
    EXPECT_EQ(::cfgetospeed(&t), speed_t(B115200));
    EXPECT_EQ(::cfgetispeed(&t), speed_t(B115200));
    EXPECT_EQ(t.c_cflag & CSIZE, tcflag_t(CS8));
    EXPECT_EQ(t.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
    // Raw mode: no line editing, echo, signal characters or output processing, and no input
    // translation or flow control.
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
    EXPECT_EQ(t.c_oflag & OPOST, 0u);
    EXPECT_EQ(t.c_iflag & (ICRNL | INLCR | IGNCR | IXON | IXOFF | ISTRIP | INPCK), 0u);

    const TDCB& dcb = port.DCB();
    EXPECT_EQ(dcb.BaudRate, 115200u);
    EXPECT_EQ(dcb.ByteSize, 8);
    EXPECT_EQ(dcb.Parity, C32::kNoParity);
    EXPECT_EQ(dcb.StopBits, C32::kOneStopBit);
    EXPECT_EQ(dcb.EvtChar, 0);
    EXPECT_EQ((dcb.Flags & C32::kDcbDtrControlMask) >> C32::kDcbDtrControlShift, C32::kControlOn);
    EXPECT_EQ((dcb.Flags & C32::kDcbRtsControlMask) >> C32::kDcbRtsControlShift, C32::kControlOn);
    EXPECT_EQ(dcb.Flags & (C32::kDcbOutxCtsFlow | C32::kDcbOutxDsrFlow | C32::kDcbOutX | C32::kDcbInX), 0u);
    // SetOptions(0) in the constructor leaves every option flag clear in the record.
    for (std::uint32_t flag : C32::kOptionFlags)
        EXPECT_EQ(dcb.Flags & flag, 0u);

    // A second opener of the same line is refused while this one holds it.
    TWindowPort second(pty.SlavePath());
    second.Open();
    EXPECT_FALSE(second.Enabled());
    // The refused second opener still reports its failure through OnOpen.
    EXPECT_NE(second.opens.at(0).error, 0);
}

// Open on an open port closes the old line before opening the new one. The proof is that another
// component can then take the first line.
TEST_F(Comm32Pty, ReopeningEndsTheOldConnectionFirst)
{
    TPty other;
    ASSERT_TRUE(other.Valid());
    TWindowPort port(pty.SlavePath());
    port.Open();
    ASSERT_TRUE(port.Enabled());

    port.SetDeviceName(other.SlavePath());
    port.Open();
    ASSERT_TRUE(port.Enabled());
    EXPECT_EQ(port.opens.size(), 2u);
    EXPECT_TRUE(port.MonitorRunning());

    // The first line is free again: another component may take it.
    TWindowPort first(pty.SlavePath());
    first.Open();
    EXPECT_TRUE(first.Enabled());
    first.Close();

    // And the new connection carries bytes.
    ASSERT_TRUE(other.Send(Pattern(9)));
    ASSERT_TRUE(WaitUntil([&] { return !port.counts.empty(); }));
    EXPECT_EQ(port.counts.back(), 9);
}

// ---------------------------------------------------------------- close

TEST(Comm32Close, WithoutAPortDoesNothing)
{
    // Close without a line is allowed any number of times, and it raises no OnOpen.
    TWindowPort port(QStringLiteral("/nonexistent/tty"));
    port.Close();
    port.Close();
    EXPECT_FALSE(port.Enabled());
    EXPECT_TRUE(port.opens.empty());
    EXPECT_EQ(port.InQueCount(), 0);
    EXPECT_EQ(port.OutQueCount(), 0);
}

// Close drops the bytes still queued. Counts read after Close still show the last values until the
// next Open resets them.
TEST_F(Comm32Pty, CloseDiscardsBytesNotYetRead)
{
    TWindowPort port(pty.SlavePath());
    port.Open();
    ASSERT_TRUE(port.Enabled());
    ASSERT_TRUE(pty.Send("hello"));
    ASSERT_TRUE(WaitUntil([&] { return !port.counts.empty(); }));
    EXPECT_EQ(port.counts.back(), 5);
    EXPECT_EQ(port.InQueCount(), 5);

    port.Close();
    EXPECT_FALSE(port.Enabled());
    EXPECT_FALSE(port.MonitorRunning());
    EXPECT_EQ(port.Handle(), C32::kInvalidHandle);
    EXPECT_EQ(port.InQueCount(), 5) << "a closed port reports the previous counts";

    port.Open();
    ASSERT_TRUE(port.Enabled());
    char buf[5];
    EXPECT_EQ(port.InQueCount(), 0);
    // With an empty queue, Read fails with -1 rather than waiting.
    EXPECT_EQ(port.Read(buf, 1), -1);
}

// In simple mode the bytes sit in the component's own queue. Reading one leaves two, and Close
// still empties it before the next Open.
TEST_F(Comm32Pty, SimpleModeAlsoDiscardsAtClose)
{
    TWindowPort port(pty.SlavePath());
    port.SetSimple(true);
    port.Open();
    ASSERT_TRUE(port.Enabled());
    ASSERT_TRUE(pty.Send("abc"));
    ASSERT_TRUE(WaitUntil([&] { return port.InQueCount() == 3; }));
    char one;
    ASSERT_EQ(port.Read(&one, 1), 1);  // two stay in the component's queue
    port.Close();
    port.Open();
    ASSERT_TRUE(port.Enabled());
    EXPECT_EQ(port.InQueCount(), 0);
}

// Close runs a batch that is waiting for hand-over, so the handler sees all 8 bytes, and it
// returns instead of waiting on the blocked monitor.
TEST_F(Comm32Pty, CloseWhileAHandOverWaitsRunsItAndDoesNotHang)
{
    TWindowPort port(pty.SlavePath());
    port.Open();
    ASSERT_TRUE(port.Enabled());
    ASSERT_TRUE(pty.Send("12345678"));
    // Do not serve events: the monitor stays blocked in its hand-over.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // This loop sleeps without serving events, so the monitor's hand-over stays pending until it
    // is counted.
    while (TThread::PendingHandOvers() == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(TThread::PendingHandOvers(), 1u);

    port.Close();
    EXPECT_FALSE(port.Enabled());
    ASSERT_EQ(port.counts.size(), 1u) << "the waiting hand-over ran inside Close";
    EXPECT_EQ(port.counts[0], 8);
    EXPECT_EQ(TThread::PendingHandOvers(), 0u);
}

// Destroying the component drops a waiting batch without calling its handler and leaves nothing
// pending.
TEST_F(Comm32Pty, DestroyingWithAHandOverWaitingCallsNoHandler)
{
    bool handled = false;
    auto port = std::make_unique<TComm32>();
    port->SetDeviceName(pty.SlavePath());
    port->OnRxChar = [&](TCustomComm32*, std::int32_t) { handled = true; };
    port->Open();
    ASSERT_TRUE(port->Enabled());
    ASSERT_TRUE(pty.Send("late"));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (TThread::PendingHandOvers() == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(TThread::PendingHandOvers(), 1u);
    port.reset();  // the owner may already be half gone: no handler runs
    EXPECT_FALSE(handled);
    EXPECT_EQ(TThread::PendingHandOvers(), 0u);
}

// A handler may close its own port inside a hand-over without a deadlock, and Enabled turns false
// at once.
TEST_F(Comm32Pty, AHandlerThatClosesThePortDoesNotDeadlock)
{
    TWindowPort port(pty.SlavePath());
    int handled = 0;
    port.OnRxChar = [&](TCustomComm32* sender, std::int32_t) {
        ++handled;
        sender->Close();
        EXPECT_FALSE(sender->Enabled());
    };
    port.Open();
    ASSERT_TRUE(port.Enabled());
    ASSERT_TRUE(pty.Send("x"));
    ASSERT_TRUE(WaitUntil([&] { return handled == 1; }));
    EXPECT_FALSE(port.Enabled());
    // The old connection is taken down once the hand-over has returned;
    // then the line can be opened again.
    TWindowPort again(pty.SlavePath());
    // The old descriptor is released only after the hand-over returns, so Open is retried until it
    // succeeds. Each failed try adds an entry to again.opens.
    ASSERT_TRUE(WaitUntil([&] {
        again.Open();
        return again.Enabled();
    }));
    EXPECT_EQ(handled, 1);
}

// ---------------------------------------------------------------- receive

TEST_F(Comm32Pty, AReplyInTwoPiecesIsReportedWithTheQueueCountEachTime)
{
    TWindowPort port(pty.SlavePath());
    QByteArray reply;
    port.OnRxChar = [&](TCustomComm32* sender, std::int32_t count) {
        port.counts.push_back(count);
        if (count > 8) {  // as the window's handler: take nine when nine are there
            reply.resize(9);
            EXPECT_EQ(sender->Read(reply.data(), 9), 9);
        }
    };
    port.Open();
    ASSERT_TRUE(port.Enabled());
    const QByteArray frame = QByteArray::fromHex("0102030405060708ff");

    // The first five bytes are handed over alone, and the reply stays empty because the handler
    // waits for nine.
    ASSERT_TRUE(pty.Send(frame.left(5)));
    ASSERT_TRUE(WaitUntil([&] { return port.counts.size() == 1; }));
    EXPECT_TRUE(reply.isEmpty());
    ASSERT_TRUE(pty.Send(frame.mid(5)));
    ASSERT_TRUE(WaitUntil([&] { return port.counts.size() == 2; }));
    EXPECT_EQ(port.counts, (std::vector<std::int32_t>{5, 9}));
    EXPECT_EQ(reply, frame);
    EXPECT_EQ(port.InQueCount(), 0);
}

// Bytes left unread produce one event only, and the monitor does not spin while they wait.
TEST_F(Comm32Pty, UnreadBytesAreReportedOnceAndTheMonitorSleeps)
{
    TWindowPort port(pty.SlavePath());
    port.Open();
    ASSERT_TRUE(port.Enabled());
    ASSERT_TRUE(pty.Send("hello"));
    ASSERT_TRUE(WaitUntil([&] { return !port.counts.empty(); }));

    // The bytes stay unread: no further events, and no core kept busy.
    double cpuMs = 0, wallMs = 0;
    IdleFor(400, cpuMs, wallMs);
    EXPECT_EQ(port.counts, (std::vector<std::int32_t>{5}));
    // CPU time under half the wall time over the idle period shows the monitor is blocked, not
    // polling.
    EXPECT_LT(cpuMs, wallMs / 2) << "cpu " << cpuMs << " ms in " << wallMs << " ms";

    // A new arrival is reported with the whole queue.
    ASSERT_TRUE(pty.Send("!"));
    ASSERT_TRUE(WaitUntil([&] { return port.counts.size() == 2; }));
    // The new arrival reports 6: the 5 unread bytes plus the one just sent.
    EXPECT_EQ(port.counts[1], 6);
}

// Read is all or nothing in both modes. Asking for 9 of 5 returns -1 and keeps all five, asking
// for 0 returns 0, and exact amounts succeed in queue order.
TEST_F(Comm32Pty, ReadWithFewerBytesQueuedFailsAndKeepsThem)
{
    for (bool simple : {false, true}) {
        SCOPED_TRACE(simple ? "simple" : "with monitor");
        TWindowPort port(pty.SlavePath());
        port.SetSimple(simple);
        port.Open();
        ASSERT_TRUE(port.Enabled());
        ASSERT_TRUE(pty.Send("ABCDE"));
        ASSERT_TRUE(WaitUntil([&] { return port.InQueCount() == 5; }));
        char buf[9] = {};
        EXPECT_EQ(port.Read(buf, 9), -1);
        EXPECT_EQ(port.InQueCount(), 5);
        EXPECT_EQ(port.Read(buf, 0), 0);
        EXPECT_EQ(port.Read(buf, 3), 3);
        EXPECT_EQ(QByteArray(buf, 3), "ABC");
        EXPECT_EQ(port.Read(buf, 2), 2);
        EXPECT_EQ(QByteArray(buf, 2), "DE");
        EXPECT_EQ(port.Read(buf, 1), -1);
        if (simple) {
            EXPECT_TRUE(port.counts.empty()) << "no handler fires in simple mode";
        }
        port.Close();
    }
}

TEST_F(Comm32Pty, PurgeInDiscardsEverythingReceived)
{
    TWindowPort port(pty.SlavePath());
    port.Open();
    ASSERT_TRUE(pty.Send("stale reply"));
    // 11 is the length of "stale reply".
    ASSERT_TRUE(WaitUntil([&] { return port.InQueCount() == 11; }));
    // PurgeIn empties the queue, so even a one-byte Read fails.
    port.PurgeIn();
    EXPECT_EQ(port.InQueCount(), 0);
    char c;
    EXPECT_EQ(port.Read(&c, 1), -1);
}

TEST_F(Comm32Pty, EveryByteValuePassesUnchangedBothWays)
{
    TWindowPort port(pty.SlavePath());
    QByteArray received;
    // Each batch is read in full, so the next count covers only new bytes, and the chunks are
    // appended in arrival order.
    port.OnRxChar = [&](TCustomComm32* sender, std::int32_t count) {
        QByteArray chunk(count, Qt::Uninitialized);
        ASSERT_EQ(sender->Read(chunk.data(), count), count);
        received += chunk;
    };
    port.Open();
    ASSERT_TRUE(port.Enabled());
    const QByteArray all = AllByteValues();

    ASSERT_TRUE(pty.Send(all));
    ASSERT_TRUE(WaitUntil([&] { return received.size() >= all.size(); }));
    EXPECT_EQ(received, all);

    // Had the line echoed or translated what it received, that would come
    // out on the master side before these bytes.
    ASSERT_EQ(port.Write(all.constData(), std::int32_t(all.size())), all.size());
    EXPECT_EQ(pty.Receive(all.size()), all);
    // The short wait gives any extra output time to arrive, so that an empty master side shows
    // nothing was added.
    QTest::qWait(50);
    EXPECT_TRUE(pty.Available().isEmpty());
}

TEST_F(Comm32Pty, EventCharacterAndTransmitEmptyComeInTheirOrder)
{
    TComm32 port;
    port.SetDeviceName(pty.SlavePath());
    // With '\n' as the event character, a batch holding it fires RxChar with the whole count and
    // then RxFlag.
    port.SetEvtChar('\n');
    port.SetMonitorEvents(EventSet(evRxChar) | EventSet(evRxFlag) | EventSet(evTxEmpty));
    std::vector<std::string> fired;
    port.OnRxChar = [&](TCustomComm32*, std::int32_t count) { fired.push_back("RxChar " + std::to_string(count)); };
    port.OnRxFlag = [&](TCustomComm32*) { fired.push_back("RxFlag"); };
    port.OnTxEmpty = [&](TCustomComm32*) { fired.push_back("TxEmpty"); };
    port.Open();
    ASSERT_TRUE(port.Enabled());

    ASSERT_TRUE(pty.Send("abc\n"));
    ASSERT_TRUE(WaitUntil([&] { return fired.size() >= 2; }));
    EXPECT_EQ(fired, (std::vector<std::string>{"RxChar 4", "RxFlag"}));

    fired.clear();
    // A write that drains fully returns its length and then fires TxEmpty alone.
    ASSERT_EQ(port.Write("ping", 4), 4);
    ASSERT_TRUE(WaitUntil([&] { return !fired.empty(); }));
    EXPECT_EQ(fired, (std::vector<std::string>{"TxEmpty"}));
    EXPECT_EQ(pty.Receive(4), "ping");
}

// ---------------------------------------------------------------- write

TEST_F(Comm32Pty, WriteWhileAnEarlierWriteIsPendingSendsNothing)
{
    TWindowPort port(pty.SlavePath());
    port.Open();
    ASSERT_TRUE(port.Enabled());
    // Far more than the pseudo-terminal buffers: the rest goes out later.
    const QByteArray big = Pattern(1 << 20);
    // A return of 0 means the write was taken but not finished. IOPending stays set and
    // OutQueCount shows the rest.
    EXPECT_EQ(port.Write(big.constData(), std::int32_t(big.size())), 0);
    EXPECT_TRUE(port.IOPending());
    EXPECT_GT(port.OutQueCount(), 0);
    // While a write is pending, a second one is refused with 0, and nothing of it goes out later.
    EXPECT_EQ(port.Write("XYZ", 3), 0);
    EXPECT_TRUE(port.IOPending());

    // The monitor finishes the write as the peer reads; the caller's
    // buffer was not needed after the call.
    EXPECT_EQ(pty.Receive(big.size(), 30000), big);
    // Write is retried until it returns its full length, which happens only after the monitor has
    // finished the pending write and cleared IOPending.
    ASSERT_TRUE(WaitUntil([&] { return port.Write("ok", 2) == 2; }));
    EXPECT_FALSE(port.IOPending());
    EXPECT_EQ(pty.Receive(2), "ok");
    QTest::qWait(20);
    EXPECT_TRUE(pty.Available().isEmpty()) << "nothing of the refused write went out";
}

TEST_F(Comm32Pty, XoffHoldsTransmissionUntilXon)
{
    TWindowPort port(pty.SlavePath());
    port.Open();
    ASSERT_TRUE(port.Enabled());
    // XON(false) holds output, so a write is only queued and returns 0. XON(true) releases it to
    // the line.
    EXPECT_TRUE(port.XON(false));
    EXPECT_EQ(port.Write("held", 4), 0);  // taken, waiting for the line
    QTest::qWait(50);
    EXPECT_TRUE(pty.Available().isEmpty());
    EXPECT_TRUE(port.XON(true));
    EXPECT_EQ(pty.Receive(4), "held");
    ASSERT_TRUE(WaitUntil([&] { return port.Write("next", 4) == 4; }));
    EXPECT_EQ(pty.Receive(4), "next");
}

TEST_F(Comm32Pty, APurgedPendingWriteDoesNotBlockLaterWrites)
{
    TWindowPort port(pty.SlavePath());
    port.Open();
    ASSERT_TRUE(port.XON(false));
    ASSERT_EQ(port.Write("lost", 4), 0);
    // PurgeOut drops the held write and clears its pending state, so once output is released the
    // next write goes out at once.
    port.PurgeOut();
    ASSERT_TRUE(port.XON(true));
    EXPECT_EQ(port.Write("sent", 4), 4);
    EXPECT_EQ(pty.Receive(4), "sent");
}

TEST_F(Comm32Pty, APendingWriteCutShortByCloseDoesNotBlockTheNextConnection)
{
    TWindowPort port(pty.SlavePath());
    port.Open();
    ASSERT_TRUE(port.XON(false));
    ASSERT_EQ(port.Write("lost", 4), 0);
    port.Close();
    // The pending mark survives Close. A write on the closed port still returns -1, and after
    // reopening a new write is not blocked by that mark.
    EXPECT_TRUE(port.IOPending()) << "the mark belongs to the component";
    EXPECT_EQ(port.Write("x", 1), -1);
    port.Open();
    ASSERT_TRUE(port.Enabled());
    ASSERT_TRUE(port.XON(true));
    EXPECT_EQ(port.Write("sent", 4), 4);
    EXPECT_EQ(pty.Receive(4), "sent");
}

// ---------------------------------------------------------------- closed port

TEST(Comm32Closed, OperationsFailQuietly)
{
    // None of these operations needs an open line: each fails with -1, 0 or false.
    TWindowPort port(QStringLiteral("/nonexistent/tty"));
    char buf[4] = {};
    EXPECT_EQ(port.Write("abcd", 4), -1);
    EXPECT_EQ(port.Read(buf, 4), -1);
    EXPECT_EQ(port.InQueCount(), 0);
    EXPECT_EQ(port.OutQueCount(), 0);
    port.PurgeIn();
    port.PurgeOut();
    EXPECT_FALSE(port.DTR(true));
    EXPECT_FALSE(port.RTS(true));
    EXPECT_FALSE(port.Break(true));
    EXPECT_FALSE(port.XON(true));
    EXPECT_FALSE(port.CTS());
    EXPECT_FALSE(port.DSR());
    EXPECT_FALSE(port.RING());
    EXPECT_FALSE(port.RLSD());
    // A marker value shows that a failed GetCtrlStatus leaves its output untouched.
    std::uint32_t status = 0xDEADBEEF;
    EXPECT_FALSE(port.GetCtrlStatus(status));
    EXPECT_EQ(status, 0xDEADBEEFu);
}

// A pseudo-terminal has no modem lines, so even on an open port setting or reading them fails, and
// the status stays untouched.
TEST_F(Comm32Pty, APseudoTerminalHasNoModemLines)
{
    TWindowPort port(pty.SlavePath());
    port.Open();
    ASSERT_TRUE(port.Enabled());
    EXPECT_FALSE(port.DTR(true));
    EXPECT_FALSE(port.RTS(false));
    EXPECT_FALSE(port.CTS());
    EXPECT_FALSE(port.DSR());
    EXPECT_FALSE(port.RING());
    EXPECT_FALSE(port.RLSD());
    std::uint32_t status = 0xDEADBEEF;
    EXPECT_FALSE(port.GetCtrlStatus(status));
    EXPECT_EQ(status, 0xDEADBEEFu);
}

TEST_F(Comm32Pty, BreakPurgesBothQueues)
{
    TWindowPort port(pty.SlavePath());
    port.Open();
    ASSERT_TRUE(pty.Send("queued"));
    ASSERT_TRUE(WaitUntil([&] { return port.InQueCount() == 6; }));
    // A break empties both the receive and transmit queues.
    port.Break(true);
    port.Break(false);
    EXPECT_EQ(port.InQueCount(), 0);
    EXPECT_EQ(port.OutQueCount(), 0);
}

// ---------------------------------------------------------------- peer gone

TEST_F(Comm32Pty, PeerClosingEndsTheMonitorWithoutHangOrSpin)
{
    TWindowPort port(pty.SlavePath());
    port.Open();
    ASSERT_TRUE(port.Enabled());
    ASSERT_TRUE(port.MonitorRunning());

    // Closing the master side ends the monitor, while the port stays open.
    pty.CloseMaster();
    ASSERT_TRUE(WaitUntil([&] { return !port.MonitorRunning(); }));
    EXPECT_TRUE(port.Enabled()) << "the port stays open until Close";

    double cpuMs = 0, wallMs = 0;
    IdleFor(300, cpuMs, wallMs);
    // Once the monitor has ended, idling must not keep a core busy.
    EXPECT_LT(cpuMs, wallMs / 2) << "cpu " << cpuMs << " ms in " << wallMs << " ms";

    // A following exchange fails cleanly.
    char buf[9];
    // After the hang-up, writes and reads fail, and no RxChar reaches the handler.
    port.PurgeIn();
    EXPECT_EQ(port.Write("123456789", 9), -1);
    EXPECT_EQ(port.Read(buf, 9), -1);
    EXPECT_TRUE(port.counts.empty());
    port.Close();
    EXPECT_FALSE(port.Enabled());
}

TEST_F(Comm32Pty, BytesHandedOverBeforeTheDeviceWentAwayAreStillReadable)
{
    TWindowPort port(pty.SlavePath());
    QByteArray got;
    // The handler checks the count before reading, since a zero count gives nothing to read.
    port.OnRxChar = [&](TCustomComm32* sender, std::int32_t count) {
        port.counts.push_back(count);
        QByteArray bytes(count, Qt::Uninitialized);
        if (count > 0 && sender->Read(bytes.data(), count) == count)
            got += bytes;
    };
    port.Open();
    ASSERT_TRUE(port.Enabled());
    ASSERT_TRUE(pty.Send("last!"));
    // Nothing is served: the batch waits in the queue while the monitor
    // sees the hang-up and ends.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // This loop serves no events, so the batch for "last!" waits as a pending hand-over.
    while (TThread::PendingHandOvers() == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(TThread::PendingHandOvers(), 1u);
    pty.CloseMaster();
    // The sleep gives the monitor time to see the hang-up while the batch still waits.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));

    ASSERT_TRUE(WaitUntil([&] { return !port.MonitorRunning(); }));
    // The batch handed over before the hang-up is still delivered and readable, once.
    EXPECT_EQ(port.counts, (std::vector<std::int32_t>{5}));
    EXPECT_EQ(got, QByteArray("last!"));
    port.Close();
}

// ---------------------------------------------------------------- settings

TEST_F(Comm32Pty, BaudRateChangesAtOnceWhileOpenAndAtTheNextOpenOtherwise)
{
    TWindowPort port(pty.SlavePath());
    port.SetBaudRate(cbr9600);
    port.Open();
    ASSERT_TRUE(port.Enabled());
    termios t{};
    ASSERT_EQ(::tcgetattr(int(port.Handle()), &t), 0);
    EXPECT_EQ(::cfgetospeed(&t), speed_t(B9600));

    // Every rate of the list, also those the termios table lacks.
    for (int r = cbr110; r <= cbr256000; ++r) {
        SCOPED_TRACE(C32::kBaudRates[r]);
        port.SetBaudRate(TBaudRate(r));
        // SetParity re-reads the line settings, so the record shows what the device took rather
        // than what was asked.
        port.SetParity(paNone);  // re-reads the line settings from the device
        EXPECT_EQ(port.DCB().BaudRate, C32::kBaudRates[r]);
    }

    port.Close();
    // On a closed port the setter only stores the rate, and the next Open applies it.
    port.SetBaudRate(cbr57600);
    EXPECT_EQ(port.BaudRate(), cbr57600);
    port.Open();
    ASSERT_EQ(::tcgetattr(int(port.Handle()), &t), 0);
    EXPECT_EQ(::cfgetospeed(&t), speed_t(B57600));
}

TEST_F(Comm32Pty, OptionsWithoutATerminalMeaningAreKeptInTheLineSettings)
{
    TWindowPort port(pty.SlavePath());
    port.Open();
    ASSERT_TRUE(port.Enabled());
    const TComm32Options all = OptionSet(osParityCheck) | OptionSet(osDsrSensitivity) | OptionSet(osIgnoreXOff) |
                               OptionSet(osErrorChar) | OptionSet(osNullStrip);
    port.SetOptions(all);
    port.SetParity(paNone);  // re-read from the device
    // Every bit of this mask is set after SetOptions(all) and clear after SetOptions(0). Of these
    // options only parity checking shows in termios, as INPCK.
    EXPECT_EQ(port.DCB().Flags & 0x0CC2u, 0x0CC2u);
    termios t{};
    ASSERT_EQ(::tcgetattr(int(port.Handle()), &t), 0);
    EXPECT_NE(t.c_iflag & INPCK, 0u) << "parity check maps to INPCK";

    port.SetOptions(0);
    port.SetParity(paNone);
    EXPECT_EQ(port.DCB().Flags & 0x0CC2u, 0u);
    ASSERT_EQ(::tcgetattr(int(port.Handle()), &t), 0);
    EXPECT_EQ(t.c_iflag & INPCK, 0u);
}

TEST_F(Comm32Pty, FlowControlReachesTheLine)
{
    TWindowPort port(pty.SlavePath());
    port.Open();
    ASSERT_TRUE(port.Enabled());
    termios t{};

    port.SetXonChar(0x05);
    port.SetXoffChar(0x06);
    port.SetFlowControl(fcSoftware);
    // Each flow-control setter applies at once to the open line. Software mode sets IXON and IXOFF
    // and copies the XON/XOFF characters into VSTART and VSTOP.
    ASSERT_EQ(::tcgetattr(int(port.Handle()), &t), 0);
    EXPECT_NE(t.c_iflag & IXON, 0u);
    EXPECT_NE(t.c_iflag & IXOFF, 0u);
    EXPECT_EQ(t.c_cc[VSTART], 0x05);
    EXPECT_EQ(t.c_cc[VSTOP], 0x06);

    // CTS mode sets CRTSCTS and clears software flow control.
    port.SetFlowControl(fcCTS);
    ASSERT_EQ(::tcgetattr(int(port.Handle()), &t), 0);
    EXPECT_NE(t.c_cflag & CRTSCTS, 0u);
    EXPECT_EQ(t.c_iflag & (IXON | IXOFF), 0u);

    // fcDefault leaves what the device has.
    port.SetFlowControl(fcDefault);
    ASSERT_EQ(::tcgetattr(int(port.Handle()), &t), 0);
    // fcDefault changes nothing, so the CRTSCTS left by the previous mode stays.
    EXPECT_NE(t.c_cflag & CRTSCTS, 0u);

    port.SetFlowControl(fcNone);
    ASSERT_EQ(::tcgetattr(int(port.Handle()), &t), 0);
    EXPECT_EQ(t.c_cflag & CRTSCTS, 0u);
    EXPECT_EQ(t.c_iflag & (IXON | IXOFF), 0u);
    // Still raw after every change.
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO), 0u);
    EXPECT_EQ(t.c_oflag & OPOST, 0u);
}

TEST_F(Comm32Pty, SettingsTheLineCannotTakeAreRefusedAsAWhole)
{
    TWindowPort port(pty.SlavePath());
    port.SetDatabits(da4);  // no such character size here
    port.Open();
    // The line opens even though a setting was refused. OnOpen carries EINVAL, and the line is
    // still made raw.
    ASSERT_TRUE(port.Enabled()) << "only the open itself decides";
    ASSERT_EQ(port.opens.size(), 1u);
    EXPECT_EQ(port.opens[0].error, EINVAL);
    termios t{};
    ASSERT_EQ(::tcgetattr(int(port.Handle()), &t), 0);
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO), 0u) << "raw all the same";
}

TEST_F(Comm32Pty, MonitorEventsChangeOnlyAtTheNextOpen)
{
    TWindowPort port(pty.SlavePath());
    port.Open();
    // The new event set is only stored. The running monitor still reports the next byte.
    port.SetMonitorEvents(0);
    ASSERT_TRUE(pty.Send("a"));
    ASSERT_TRUE(WaitUntil([&] { return port.counts.size() == 1; }));
    port.Open();
    char c;
    ASSERT_TRUE(pty.Send("b"));
    ASSERT_TRUE(WaitUntil([&] { return port.InQueCount() == 1; }));
    QTest::qWait(50);
    // After reopening with no events monitored, no RxChar fires, but the byte stays queued and
    // readable.
    EXPECT_EQ(port.counts.size(), 1u);
    EXPECT_EQ(port.Read(&c, 1), 1);
    EXPECT_EQ(c, 'b');
}

}  // namespace
