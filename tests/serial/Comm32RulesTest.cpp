// The component's rules that need no line traffic: flow-control table,
// event masks, line-event sampling and the order of handlers in a batch.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "link/serial/async32.h"
#include "link/serial/async32_backend.h"
#include "tests/serial/Pty.h"

namespace {

// Reads the DTR control mode out of the packed Flags word by masking its field and shifting it
// down, so the table can compare it as a small number.
std::uint32_t Dtr(const TDCB& d)
{
    return (d.Flags & C32::kDcbDtrControlMask) >> C32::kDcbDtrControlShift;
}

std::uint32_t Rts(const TDCB& d)
{
    return (d.Flags & C32::kDcbRtsControlMask) >> C32::kDcbRtsControlShift;
}

// Each flow-control mode must set or clear the CTS and DSR out-flow bits, the DTR and RTS modes
// and the XON/XOFF bits, and copy the component's XON/XOFF characters only for software flow
// control. All other flags must be left untouched.
TEST(Comm32Rules, FlowControlTable)
{
    struct TRow
    {
        TFlowControl fc;
        bool cts, dsr;
        std::uint32_t dtr, rts;
        bool outX, inX, chars;
    };
    const TRow rows[] = {
        {fcNone, false, false, 1, 1, false, false, false},
        {fcCTS, true, false, 1, 2, false, false, false},
        {fcDTR, false, true, 2, 1, false, false, false},
        {fcSoftware, false, false, 1, 1, true, true, true},
        {fcRTSToggle, false, false, 1, 3, false, false, false},
    };
    // Start from a record with every flow field set "the other way" and
    // unrelated flags that must survive.
    TDCB start;
    // The record starts with both out-flow bits, OutX and InX set, and with 3 in the DTR and RTS
    // fields. Every row that expects a bit clear or a field of 1 or 2 thereby proves the mode
    // rewrote it, while Binary, Parity and Null must survive.
    start.Flags = C32::kDcbBinary | C32::kDcbParity | C32::kDcbOutxCtsFlow | C32::kDcbOutxDsrFlow |
                  (3u << C32::kDcbDtrControlShift) | (3u << C32::kDcbRtsControlShift) | C32::kDcbOutX |
                  C32::kDcbInX | C32::kDcbNull;
    start.XonChar = 'a';
    start.XoffChar = 'b';

    for (const TRow& row : rows) {
        SCOPED_TRACE(int(row.fc));
        // A fresh component for each row keeps the mode or characters of one row from reaching the
        // next.
        TComm32 port;
        // These characters differ from the record's 'a' and 'b', so a copy into the record is
        // visible. The table expects one only for fcSoftware.
        port.SetXonChar(0x21);
        port.SetXoffChar(0x22);
        port.SetFlowControl(row.fc);
        TDCB dcb = start;
        port.ApplyFlowControl(dcb);
        EXPECT_EQ((dcb.Flags & C32::kDcbOutxCtsFlow) != 0, row.cts);
        EXPECT_EQ((dcb.Flags & C32::kDcbOutxDsrFlow) != 0, row.dsr);
        EXPECT_EQ(Dtr(dcb), row.dtr);
        EXPECT_EQ(Rts(dcb), row.rts);
        EXPECT_EQ((dcb.Flags & C32::kDcbOutX) != 0, row.outX);
        EXPECT_EQ((dcb.Flags & C32::kDcbInX) != 0, row.inX);
        // Modes other than software leave the record's characters as they were.
        EXPECT_EQ(dcb.XonChar, row.chars ? 0x21 : 'a');
        EXPECT_EQ(dcb.XoffChar, row.chars ? 0x22 : 'b');
        EXPECT_EQ(dcb.Flags & (C32::kDcbBinary | C32::kDcbParity | C32::kDcbNull),
                  C32::kDcbBinary | C32::kDcbParity | C32::kDcbNull);
    }

    TComm32 port;
    // fcDefault makes ApplyFlowControl change nothing at all: the whole record, flow bits
    // included, must equal the start.
    port.SetFlowControl(fcDefault);
    TDCB dcb = start;
    port.ApplyFlowControl(dcb);
    EXPECT_EQ(dcb, start);
}

TEST(Comm32Rules, DefaultsOfANewComponent)
{
    TComm32 port;
    EXPECT_EQ(port.DeviceName(), QStringLiteral("COM2"));
    EXPECT_EQ(port.BaudRate(), cbr9600);
    EXPECT_EQ(port.Parity(), paNone);
    EXPECT_EQ(port.Stopbits(), sb10);
    EXPECT_EQ(port.Databits(), da8);
    EXPECT_EQ(port.MonitorEvents(), 511);
    EXPECT_EQ(port.ReadBufferSize(), 4096);
    EXPECT_EQ(port.WriteBufferSize(), 2048);
    EXPECT_EQ(port.FlowControl(), fcDefault);
    EXPECT_EQ(port.XonChar(), 17);
    EXPECT_EQ(port.XoffChar(), 19);
    EXPECT_EQ(port.EvtChar(), 0);
    EXPECT_EQ(port.Options(), 0);
    EXPECT_FALSE(port.Simple());
    EXPECT_FALSE(port.Enabled());
    EXPECT_EQ(port.Handle(), C32::kInvalidHandle);
    // Both enumerations must take one byte.
    EXPECT_EQ(sizeof(TBaudRate), 1u);
    EXPECT_EQ(sizeof(TC32EventState), 1u);
}

TEST(Comm32Rules, EventMaskOfASet)
{
    // EventMask maps a set of event enumerators onto the C32 mask bits. The empty set gives 0, and
    // the whole set gives the nine low bits, 0x01FF.
    EXPECT_EQ(C32::EventMask(0), 0u);
    EXPECT_EQ(C32::EventMask(EventSet(evRxChar)), C32::kEvRxChar);
    EXPECT_EQ(C32::EventMask(kAllC32Events), 0x01FFu);
    EXPECT_EQ(C32::EventMask(EventSet(evBreak) | EventSet(evRing)), 0x0140u);
    EXPECT_EQ(C32::EventMask(EventSet(evCTS) | EventSet(evTxEmpty)), 0x000Cu);
}

// LineEvents compares two line samples and returns the events between them, writing error bits
// into `errors`. Raising any counter counts as one event, whatever the amount.
TEST(Comm32Rules, LineEventsFromTwoSamples)
{
    using C32Os::TLineSample;
    TLineSample counted;
    counted.haveCounts = true;
    // With counters and modem status both present, each case raises one counter of a copy and
    // expects the event, and for errors the error bits, that belong to it.
    counted.haveModem = true;

    struct TCase
    {
        const char* what;
        void (*change)(TLineSample&);
        std::uint32_t events, errors;
    };
    const TCase cases[] = {
        {"nothing", [](TLineSample&) {}, 0, 0},
        {"cts pulse", [](TLineSample& s) { s.cts += 2; }, C32::kEvCTS, 0},
        {"dsr", [](TLineSample& s) { ++s.dsr; }, C32::kEvDSR, 0},
        {"carrier", [](TLineSample& s) { ++s.dcd; }, C32::kEvRlsd, 0},
        {"ring", [](TLineSample& s) { ++s.rng; }, C32::kEvRing, 0},
        {"break", [](TLineSample& s) { ++s.brk; }, C32::kEvBreak, C32::kCeBreak},
        {"framing", [](TLineSample& s) { ++s.frame; }, C32::kEvError, C32::kCeFrame},
        {"overrun and parity",
         [](TLineSample& s) {
             // Two errors in one sample combine their bits under a single kEvError.
             ++s.overrun;
             ++s.parity;
         },
         C32::kEvError, C32::kCeOverrun | C32::kCeRxParity},
        {"buffer overrun", [](TLineSample& s) { ++s.bufOverrun; }, C32::kEvError, C32::kCeRxOver},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        TLineSample after = counted;
        c.change(after);
        std::uint32_t errors = 0;
        EXPECT_EQ(C32Os::LineEvents(counted, after, errors), c.events);
        EXPECT_EQ(errors, c.errors);
    }

    // Without counters only the modem lines are compared.
    TLineSample before;
    // Without counters the modem status bits are compared instead.
    before.haveModem = true;
    TLineSample after = before;
    after.modem = C32::kMsCTS | C32::kMsRing;
    std::uint32_t errors = 0;
    EXPECT_EQ(C32Os::LineEvents(before, after, errors), C32::kEvCTS | C32::kEvRing);
    // A CTS change is reported in both directions, but Ring only when it turns on.
    EXPECT_EQ(C32Os::LineEvents(after, before, errors), C32::kEvCTS) << "a ring ending is no new ring";
    EXPECT_EQ(errors, 0u);
    TLineSample none;
    // Samples with neither counters nor modem status give no events.
    EXPECT_EQ(C32Os::LineEvents(none, none, errors), 0u);
}

// In simple mode no monitor runs, so the test hands batches to HandleSignal itself. Handlers fire
// in one fixed order whatever the mask's bit order, and unassigned handlers are skipped.
TEST(Comm32Rules, HandlersOfABatchFireInTheFixedOrder)
{
    TPty pty;
    ASSERT_TRUE(pty.Valid());
    TComm32 port;
    port.SetDeviceName(pty.SlavePath());
    port.SetSimple(true);  // no monitor: the batch is handed in by the test
    std::vector<std::string> fired;
    // Each handler receives the port itself as the sender.
    port.OnBreak = [&](TCustomComm32* s) { fired.push_back(s == &port ? "Break" : "?"); };
    port.OnCTS = [&](TCustomComm32*) { fired.push_back("CTS"); };
    port.OnDSR = [&](TCustomComm32*) { fired.push_back("DSR"); };
    port.OnError = [&](TCustomComm32*, std::int32_t errors) { fired.push_back("Error " + std::to_string(errors)); };
    port.OnRing = [&](TCustomComm32*) { fired.push_back("Ring"); };
    port.OnRLSD = [&](TCustomComm32*) { fired.push_back("RLSD"); };
    // The RxChar count is the queue length at the batch. Reading the bytes inside the handler
    // changes no later handler's input, and ComStat still shows 3 afterwards.
    port.OnRxChar = [&](TCustomComm32* s, std::int32_t count) {
        fired.push_back("RxChar " + std::to_string(count));
        char buf[3];
        if (count >= 3) {
            EXPECT_EQ(s->Read(buf, 3), 3);  // later handlers are not affected
        }
    };
    port.OnRxFlag = [&](TCustomComm32*) { fired.push_back("RxFlag"); };
    port.OnTxEmpty = [&](TCustomComm32*) { fired.push_back("TxEmpty"); };
    port.Open();
    ASSERT_TRUE(port.Enabled());
    ASSERT_TRUE(pty.Send("abc"));
    ASSERT_TRUE(WaitUntil([&] { return port.InQueCount() == 3; }));

    // 0x01FF sets every event bit, so all nine handlers run. Error carries 0 because the batch has
    // no error bits.
    port.HandleSignal(nullptr, 0x01FF);
    EXPECT_EQ(fired, (std::vector<std::string>{"Break", "CTS", "DSR", "Error 0", "Ring", "RLSD", "RxChar 3", "RxFlag",
                                               "TxEmpty"}));
    EXPECT_EQ(port.ComStat().cbInQue, 3u);

    fired.clear();
    port.HandleSignal(nullptr, C32::kEvRxChar | C32::kEvCTS);
    // The mask names RxChar before CTS, yet CTS fires first. RxChar now reports 0 because the
    // first batch's handler read all three bytes.
    EXPECT_EQ(fired, (std::vector<std::string>{"CTS", "RxChar 0"}));

    // Unassigned handlers are skipped.
    port.OnCTS = nullptr;
    fired.clear();
    port.HandleSignal(nullptr, C32::kEvCTS | C32::kEvDSR);
    EXPECT_EQ(fired, (std::vector<std::string>{"DSR"}));

    fired.clear();
    // FireEvent runs the single handler for one event bit.
    port.FireEvent(C32::kEvRing);
    // A bit with no event behind it fires nothing and does not fail.
    port.FireEvent(0x8000);  // no such event
    EXPECT_EQ(fired, (std::vector<std::string>{"Ring"}));
}

}  // namespace
