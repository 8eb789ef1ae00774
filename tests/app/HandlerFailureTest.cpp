/*
 * Opens a TComm32 port on a pseudo-terminal's slave with only character arrival monitored, and
 * makes the receive handler throw on its first call. The failure must reach the error sink as
 * text, and the monitor must keep running and deliver the next event.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "link/serial/async32.h"
#include "tests/serial/Pty.h"
#include "toolkit/Application.h"

namespace {
std::vector<QString> g_shownErrors;
}

// A receive handler that fails on the window's thread is shown in the
// error box as any handler's failure is, and the port's monitor goes on.
TEST(HandlerFailure, AFailingReceiveHandlerIsShownAndTheMonitorGoesOn)
{
    TPty pty;
    ASSERT_TRUE(pty.Valid()) << "no pseudo-terminal";
    g_shownErrors.clear();
    TApplication::SetErrorSink([](const QString& text) { g_shownErrors.push_back(text); });
    TComm32 port;
    port.SetDeviceName(pty.SlavePath());
    port.SetBaudRate(cbr115200);
    port.SetMonitorEvents(EventSet(evRxChar));
    port.SetFlowControl(fcNone);
    port.SetOptions(0);
    std::vector<std::int32_t> counts;
    // Records each count; only the first call throws.
    port.OnRxChar = [&](TCustomComm32*, std::int32_t count) {
        counts.push_back(count);
        if (counts.size() == 1)
            throw std::runtime_error("The board does not respond!");
    };
    port.Open();
    ASSERT_TRUE(pty.Send("a"));
    ASSERT_TRUE(WaitUntil([&] { return !g_shownErrors.empty(); }));
    EXPECT_EQ(g_shownErrors, (std::vector<QString>{QStringLiteral("The board does not respond!")}));
    EXPECT_TRUE(port.MonitorRunning());
    ASSERT_TRUE(pty.Send("b"));
    ASSERT_TRUE(WaitUntil([&] { return counts.size() == 2; }));
    // The handler never reads, so 'a' is still waiting when 'b' comes and the second event counts
    // both: 2.
    EXPECT_EQ(counts[1], 2);
    TApplication::SetErrorSink(nullptr);
}
