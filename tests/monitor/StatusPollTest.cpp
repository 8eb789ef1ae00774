/*
 * Drives the main window against a simulated module and checks the status poll: which pages keep
 * it running, how each cycle's replies reach the status lamps, value boxes, graph history and
 * accessibility interface, and how the loop behaves when the module falls silent, when a cycle is
 * cut short, when pages change during a read, and when a register read starts while a poll message
 * is queued. Most tests build a PollingWindow, change simulated status values with OverrideStatus,
 * wait a whole number of cycles with WaitCycles, then read widgets by object name. The frame log
 * is cleared before the polling page is shown, so frame counts start at a cycle boundary.
 */
#include <QAccessible>
#include <QCursor>
#include <QLabel>
#include <QMouseEvent>
#include <QTabBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>

#include "app/registers/RegisterPage.h"
#include "app/graph/GraphPage.h"
#include "app/status/StatusPage.h"
#include "app/QRXM_DB718Main.h"
#include "board/Board.h"
#include "link/ModuleExchange.h"
#include "monitor/LiveHelpers.h"
#include "support/SilenceAfter.h"
#include "support/WindowHarness.h"
#include "toolkit/TNewLed.h"
#include "toolkit/TPaintBox.h"
#include "toolkit/TStaticText.h"

namespace {

using namespace live;

// A connected window with the poll running on the status page, its frame log
// starting with the first cycle.
struct PollingWindow
{
    // Declared before w, so the harness and its window exist when the reference below is bound;
    // members are initialised in declaration order, and swapping these two would bind w through an
    // unset pointer.
    WindowHarness h;
    TFormEval953Main& w = *h.window;

    // Clears the log before showing the page, so the first frame recorded belongs to the poll that
    // showing the page starts. The default is the status tab; the graph test passes "TabGraph"
    // instead.
    explicit PollingWindow(const char* page = "TabDrvStatus")
    {
        h.sim.ClearFrames();
        h.ShowPage(Find<QWidget>(w, page));
    }
};

// Collects the LED colour of each status flag in the order StatusFlags() lists them, so a test can
// compare all eight lamps against one vector at once.
std::vector<TLedColor> FlagColours(const TFormEval953Main& w)
{
    std::vector<TLedColor> colours;
    for (const StatusFlagDef& flag : StatusFlags())
        colours.push_back(Find<TNewLed>(w, flag.ledName)->LedColor());
    return colours;
}

// Uses a bare WindowHarness with no page shown. All three value boxes must read "0", every TNewLed
// in the window must be dark grey, and no poll message may be queued yet.
TEST(StatusView, ShowsTheInitialStateUntilTheFirstCycle)
{
    WindowHarness h;
    TFormEval953Main& w = *h.window;
    for (TStaticText* box : {Find<TStaticText>(w, "StaticDrvStatusAT"), Find<TStaticText>(w, "StaticDrvStatusMStep"),
                             Find<TStaticText>(w, "StaticDrvStatusLW")})
        EXPECT_EQ(box->text(), QStringLiteral("0"));
    for (TNewLed* led : w.findChildren<TNewLed*>())
        EXPECT_EQ(led->LedColor(), lcDarkGray) << led->objectName().toStdString();
    EXPECT_FALSE(w.PollQueued()) << "the DRVCTRL page shows: connecting starts no poll";
}

TEST(StatusView, PhaseLampsFollowBits9And8OfThePosition)
{
    PollingWindow p;
    // Status 182 feeds the position. The box shows its low 16 bits, PhA turns red when bit 9 is
    // set, and PhB turns red when bits 9 and 8 differ. For 768 both bits are set, giving red and
    // green; 1023 has the same two bits. 0x10100 keeps only 0x0100 = 256, so it matches the 256
    // row.
    const struct { int position; TLedColor pha, phb; } rows[] = {
        {0, lcGreen, lcGreen},
        {256, lcGreen, lcRed},
        {512, lcRed, lcRed},
        {768, lcRed, lcGreen},
        {1023, lcRed, lcGreen},
        {0x10100, lcGreen, lcRed},  // bit 16 and up count for nothing
    };
    // Each row waits one full cycle after its override, so the lamps show that row's value and not
    // the previous one.
    for (const auto& row : rows) {
        p.h.sim.OverrideStatus(182, row.position);
        ASSERT_TRUE(WaitCycles(p.h, 1));
        EXPECT_EQ(Find<TStaticText>(p.w, "StaticDrvStatusMStep")->text(), QString::number(row.position & 0xFFFF))
            << row.position;
        EXPECT_EQ(Find<TNewLed>(p.w, "LedDrvStatusPhA")->LedColor(), row.pha) << row.position;
        EXPECT_EQ(Find<TNewLed>(p.w, "LedDrvStatusPhB")->LedColor(), row.phb) << row.position;
    }
}

TEST(StatusView, FlagsAndValuesUseOnlyTheirOwnBits)
{
    PollingWindow p;
    // 208 holds the flag bits. 129 is 0x81, bits 7 and 0, so only the first and the last of the
    // eight lamps light cyan.
    p.h.sim.OverrideStatus(208, 129);
    // Bit 8 is dropped, leaving 0x1F = 31 in the AT box and in the AT trace.
    p.h.sim.OverrideStatus(180, 287);    // 0x11F
    // Bit 16 is dropped, leaving 0x1170 = 4464 in the LW box and in the LW trace.
    p.h.sim.OverrideStatus(206, 70000);  // 0x11170
    // LWPin follows bit 0 of 207 alone: 0x100 leaves it dark cyan here, and the value 1 below
    // lights it.
    p.h.sim.OverrideStatus(207, 0x100);  // bit 0 clear
    ASSERT_TRUE(WaitCycles(p.h, 1));

    const std::vector<TLedColor> expected = {lcCyan,     lcDarkCyan, lcDarkCyan, lcDarkCyan,
                                             lcDarkCyan, lcDarkCyan, lcDarkCyan, lcCyan};
    EXPECT_EQ(FlagColours(p.w), expected) << "STST (bit 7) and LW (bit 0) only";
    EXPECT_EQ(Find<TNewLed>(p.w, "LedDrvStatusSTST")->LedColor(), lcCyan);
    EXPECT_EQ(Find<TNewLed>(p.w, "LedDrvStatusLW")->LedColor(), lcCyan);
    EXPECT_EQ(Find<TStaticText>(p.w, "StaticDrvStatusAT")->text(), QStringLiteral("31"));
    EXPECT_EQ(Find<TStaticText>(p.w, "StaticDrvStatusLW")->text(), QStringLiteral("4464"));
    EXPECT_EQ(Find<TNewLed>(p.w, "LedDrvStatusLWPin")->LedColor(), lcDarkCyan);
    // The graph gets the same masked values.
    const TGraphHistory& g = p.w.GraphPage().GraphSamples();
    EXPECT_EQ(g.LWLine[g.TimeStep], 4464);
    EXPECT_EQ(g.ATLine[g.TimeStep], 31);

    // 0x7E is the complement of 0x81 within eight bits, so every flag lamp flips to the opposite
    // colour.
    p.h.sim.OverrideStatus(208, 0x7E);
    p.h.sim.OverrideStatus(207, 1);
    ASSERT_TRUE(WaitCycles(p.h, 1));
    const std::vector<TLedColor> inverted = {lcDarkCyan, lcCyan, lcCyan, lcCyan, lcCyan, lcCyan, lcCyan, lcDarkCyan};
    EXPECT_EQ(FlagColours(p.w), inverted);
    EXPECT_EQ(Find<TNewLed>(p.w, "LedDrvStatusLWPin")->LedColor(), lcCyan);
}

TEST(StatusPoll, AResetRequestWaitsForTheNextRunningCycle)
{
    WindowHarness h;
    TFormEval953Main& w = *h.window;
    h.ShowPage(Find<QWidget>(w, "TabStepDir"));
    // Called directly on the Step/Dir page, where no poll runs, so the request can only be kept
    // pending on Board.
    w.StatusPage().BtnDrvStatusResetClick();  // the poll does not run here
    EXPECT_TRUE(w.Board().DriverResetRequested());
    h.window->BtnCloseClick();
    h.Connect();  // the request outlives closing and reopening the port
    h.sim.ClearFrames();
    h.ShowPage(Find<QWidget>(w, "TabGraph"));
    ASSERT_TRUE(WaitCycles(h, 1));
    const auto frames = h.sim.Frames();
    ASSERT_GE(frames.size(), 7u);
    // The log was cleared before TabGraph started the poll. Frames 5 and 6 are the driver-stage
    // frames, off (0) then on (1), and the request flag is clear once they have gone out.
    EXPECT_EQ(frames[5], Frame(kCmdDriverStage, 0, 0));
    EXPECT_EQ(frames[6], Frame(kCmdDriverStage, 0, 1));
    EXPECT_FALSE(w.Board().DriverResetRequested());
}

TEST(StatusPoll, ASilentModuleStopsTheLoopQuietlyAndAPageChangeRestartsIt)
{
    PollingWindow p;
    p.h.sim.OverrideStatus(208, 129);
    p.h.sim.OverrideStatus(182, 600);
    p.h.sim.OverrideStatus(207, 1);
    ASSERT_TRUE(WaitCycles(p.h, 2));
    const auto flags = FlagColours(p.w);
    const TLedColor pha = Find<TNewLed>(p.w, "LedDrvStatusPhA")->LedColor();
    const TLedColor phb = Find<TNewLed>(p.w, "LedDrvStatusPhB")->LedColor();
    const TLedColor pin = Find<TNewLed>(p.w, "LedDrvStatusLWPin")->LedColor();
    const QString position = Find<TStaticText>(p.w, "StaticDrvStatusMStep")->text();

    // With no replies the loop ends without any error box or message. Every flag lamp, both phase
    // lamps, LWPin and the position box keep what the last full cycle showed.
    p.h.sim.SetSilent(true);
    ASSERT_TRUE(WaitStopped(p.h));
    EXPECT_TRUE(WindowHarness::ErrorBoxes().empty());
    EXPECT_TRUE(WindowHarness::Messages().empty());
    EXPECT_EQ(FlagColours(p.w), flags);
    EXPECT_EQ(Find<TNewLed>(p.w, "LedDrvStatusPhA")->LedColor(), pha);
    EXPECT_EQ(Find<TNewLed>(p.w, "LedDrvStatusPhB")->LedColor(), phb);
    EXPECT_EQ(Find<TNewLed>(p.w, "LedDrvStatusLWPin")->LedColor(), pin);
    EXPECT_EQ(Find<TStaticText>(p.w, "StaticDrvStatusMStep")->text(), position);

    p.h.sim.SetSilent(false);
    // Replies are back on, yet the log must not grow over 300 ms. Only a page change restarts a
    // stopped loop; the module answering again does not.
    const std::size_t stoppedAt = p.h.sim.Frames().size();
    QTest::qWait(300);
    EXPECT_EQ(p.h.sim.Frames().size(), stoppedAt) << "the loop stays stopped while the page stays";

    p.h.ShowPage(Find<QWidget>(p.w, "TabChopConf"));
    p.h.ShowPage(Find<QWidget>(p.w, "TabDrvStatus"));
    EXPECT_TRUE(WaitCycles(p.h, 2)) << "changing away and back restarts the loop";
    EXPECT_TRUE(WindowHarness::ErrorBoxes().empty());
}

TEST(StatusPoll, ACycleThatStopsHalfWayStillShowsWhatItRead)
{
    WindowHarness h;
    TFormEval953Main& w = *h.window;
    h.sim.OverrideStatus(180, 21);
    h.sim.OverrideStatus(182, 300);  // bits 9..8 = 1: PHA 0, PHB 1
    h.sim.OverrideStatus(206, 777);
    // The first cycle gets its ampTrim and position replies, then no more.
    SilenceAfter silence(h, 2);
    // Shown after SilenceAfter is in place, so the silence starts within the very first cycle.
    h.ShowPage(Find<QWidget>(w, "TabDrvStatus"));
    ASSERT_TRUE(WaitStopped(h));
    // The two values read before the silence are shown. 300 is 0x12C, with bits 9 and 8 at 0 and
    // 1, so PhA is green and PhB is red. LW and LWPin keep their initial "0" and dark grey.
    EXPECT_EQ(Find<TStaticText>(w, "StaticDrvStatusAT")->text(), QStringLiteral("21"));
    EXPECT_EQ(Find<TStaticText>(w, "StaticDrvStatusMStep")->text(), QStringLiteral("300"));
    EXPECT_EQ(Find<TNewLed>(w, "LedDrvStatusPhA")->LedColor(), lcGreen);
    EXPECT_EQ(Find<TNewLed>(w, "LedDrvStatusPhB")->LedColor(), lcRed);
    EXPECT_EQ(Find<TStaticText>(w, "StaticDrvStatusLW")->text(), QStringLiteral("0")) << "never read";
    EXPECT_EQ(Find<TNewLed>(w, "LedDrvStatusLWPin")->LedColor(), lcDarkGray);
}

TEST(StatusPoll, SwitchingBetweenStatusAndGraphKeepsOneLoop)
{
    PollingWindow p;
    // Counts poll messages reaching the window from here on; the total is checked against the
    // cycles in the log at the end.
    PollMessageCounter messages(p.h.window.get());
    ASSERT_TRUE(WaitCycles(p.h, 2));
    for (int round = 0; round < 3; ++round) {
        p.h.ShowPage(Find<QWidget>(p.w, "TabGraph"));
        ASSERT_TRUE(WaitCycles(p.h, 1));
        p.h.ShowPage(Find<QWidget>(p.w, "TabDrvStatus"));
        ASSERT_TRUE(WaitCycles(p.h, 1));
    }
    // Also while a read waits for its reply.
    p.h.sim.SetReplyDelayMs(30);
    // With a 30 ms reply delay, ActWhen runs the three page changes once WaitingFor reports the
    // read of 182 waiting for its reply, so the changes land in the middle of a cycle.
    ActWhen flip(WaitingFor(p.h, 182), [&] {
        p.h.ShowPage(Find<QWidget>(p.w, "TabGraph"));
        p.h.ShowPage(Find<QWidget>(p.w, "TabDrvStatus"));
        p.h.ShowPage(Find<QWidget>(p.w, "TabGraph"));
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return flip.Done(); }, 20000));
    p.h.sim.SetReplyDelayMs(0);
    ASSERT_TRUE(WaitCycles(p.h, 4));

    // Leaving for TabDrvCtrl1 stops the loop so the log is final. A log of complete cycles and a
    // message count of cycles + 1 show that all the switching left a single loop.
    p.h.ShowPage(Find<QWidget>(p.w, "TabDrvCtrl1"));
    ASSERT_TRUE(WaitStopped(p.h));
    const auto frames = p.h.sim.Frames();
    EXPECT_TRUE(WholeCycles(frames));
    // One message per cycle, and the one that found the register page.
    const int cycles = int(frames.size() / kCycle.size());
    EXPECT_EQ(messages.count, cycles + 1) << cycles << " cycles";
}

// User input is handled while the poll runs, also inside its waits. The
// pointer moved here arrives the way real input does, through the window
// system's queue.
TEST(StatusPoll, UserInputGetsThroughWhileThePollRuns)
{
    PollingWindow p;
    ASSERT_TRUE(WaitCycles(p.h, 2));
    QTabBar* bar = Find<QTabWidget>(p.w, "PageControl")->tabBar();
    // Mouse tracking makes the tab bar receive moves with no button held, which is all
    // QCursor::setPos produces.
    bar->setMouseTracking(true);
    struct MoveSeen : QObject {
        bool seen = false;
        // Returns false so the move still reaches the tab bar; the filter only records that one
        // arrived.
        bool eventFilter(QObject*, QEvent* e) override
        {
            seen = seen || e->type() == QEvent::MouseMove;
            return false;
        }
    } moves;
    bar->installEventFilter(&moves);
    QPoint over = bar->mapToGlobal(
        bar->tabRect(Find<QTabWidget>(p.w, "PageControl")->indexOf(Find<QWidget>(p.w, "TabGraph"))).center());
    if (QCursor::pos() == over)
        over += QPoint(1, 0);  // a move to where the pointer is already is no move
    QCursor::setPos(over);
    EXPECT_TRUE(QTest::qWaitFor([&] { return moves.seen; }, 5000));
    // The next poll message is still queued, so the move was handled while the loop ran and not
    // after it ended.
    EXPECT_TRUE(p.w.PollQueued());
    bar->removeEventFilter(&moves);
}

TEST(StatusPoll, ADeferredCycleRunsAfterTheWaitingExchangeAndLeavesItsReplyAlone)
{
    PollingWindow p;
    p.h.sim.OverrideStatus(180, 17);
    p.h.sim.OverrideStatus(182, 300);
    p.h.sim.OverrideStatus(206, 555);
    p.h.sim.SetParameter(160, 0);
    p.h.sim.SetParameter(161, 1);
    p.h.sim.SetParameter(140, 6);
    ASSERT_TRUE(WaitCycles(p.h, 1));
    ASSERT_TRUE(p.w.PollQueued()) << "the next poll message is queued now";
    p.h.sim.ClearFrames();
    // Counts the poll messages delivered while the register reads below wait for their replies.
    PollMessageCounter messages(p.h.window.get());

    // Program code starts an exchange sequence while the poll message waits in the queue.
    p.w.RegisterPage(RegisterGroup::DrvCtrl).BtnGetClick();
    // The reads return only after the poll message has arrived inside their waits (count of at
    // least 1). Yet the fields hold the 0, 1 and 6 set on 160, 161 and 140, so the deferred cycle
    // took none of those replies.
    EXPECT_GE(messages.count, 1) << "the poll message arrived during the reads";
    EXPECT_EQ(p.w.RegisterFields().FieldValue(FieldId::Intpol), 0);
    EXPECT_EQ(p.w.RegisterFields().FieldValue(FieldId::DEdge), 1);
    EXPECT_EQ(p.w.RegisterFields().FieldValue(FieldId::MRes), 6);
    EXPECT_TRUE(WindowHarness::ErrorBoxes().empty());

    ASSERT_TRUE(WaitCycles(p.h, 2)) << "the deferred cycle runs afterwards and the loop goes on";
    p.h.ShowPage(Find<QWidget>(p.w, "TabDrvCtrl1"));
    ASSERT_TRUE(WaitStopped(p.h));
    auto frames = p.h.sim.Frames();
    ASSERT_GE(frames.size(), 3u);
    // The first three frames are the register reads alone. The cycle the queued message asked for
    // starts only after them, and whole cycles follow, ending with AT 17, position 300 and LW 555
    // on screen.
    EXPECT_EQ(std::vector<ModuleCommand>(frames.begin(), frames.begin() + 3), GetFrames({160, 161, 140}))
        << Hex(frames).toStdString();
    EXPECT_TRUE(WholeCycles(std::vector<ModuleCommand>(frames.begin() + 3, frames.end())));
    EXPECT_EQ(Find<TStaticText>(p.w, "StaticDrvStatusAT")->text(), QStringLiteral("17"));
    EXPECT_EQ(Find<TStaticText>(p.w, "StaticDrvStatusMStep")->text(), QStringLiteral("300"));
    EXPECT_EQ(Find<TStaticText>(p.w, "StaticDrvStatusLW")->text(), QStringLiteral("555"));
}

TEST(StatusPoll, TheHistoryGrowsOneSamplePerCycleWithOnlyTheStatusPageShowing)
{
    PollingWindow p;
    // The history starts empty, so TimeStep afterwards equals the number of cycles run since the
    // page was shown.
    ASSERT_EQ(p.w.GraphPage().GraphSamples().TimeStep, 0u);
    ASSERT_TRUE(WaitCycles(p.h, 6));
    p.h.ShowPage(Find<QWidget>(p.w, "TabAmpTrim"));
    ASSERT_TRUE(WaitStopped(p.h));
    const auto frames = p.h.sim.Frames();
    ASSERT_TRUE(WholeCycles(frames));
    // One sample per complete cycle in the log, although the graph page was never shown and
    // PBGraph stays hidden.
    EXPECT_EQ(p.w.GraphPage().GraphSamples().TimeStep, frames.size() / kCycle.size());
    EXPECT_FALSE(Find<TPaintBox>(p.w, "PBGraph")->isVisible());
}

TEST(GraphPage, APaintComposesTheTracesThroughTheBitmap)
{
    PollingWindow p("TabGraph");
    p.h.sim.OverrideStatus(206, 512);
    p.h.sim.OverrideStatus(180, 31);
    ASSERT_TRUE(WaitCycles(p.h, 4));
    ASSERT_TRUE(Find<TPaintBox>(p.w, "PBGraph")->isVisible());
    ASSERT_GE(p.w.GraphPage().GraphSamples().TimeStep, 4u);

    // Converts both images to RGB32 so a mere format difference between the screen grab and the
    // bitmap cannot fail the comparison.
    const QImage shown = Find<TPaintBox>(p.w, "PBGraph")->grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(shown.size(), QSize(421, 225));
    EXPECT_EQ(shown, p.w.GraphPage().GraphBitmap()->convertToFormat(QImage::Format_RGB32)) << "the screen is a copy of the bitmap";
    const QRgb blue = qRgb(0x00, 0x4D, 0xB9);
    const QRgb red = qRgb(0xFF, 0x00, 0x00);
    // Checks columns from 2 up to two below TimeStep and skips multiples of 7. loadWatch 512 draws
    // blue at row 113 and ampTrim 31 draws red at row 0.
    for (int x = 2; x < int(p.w.GraphPage().GraphSamples().TimeStep) - 1; ++x) {
        if (x % 7 == 0)
            continue;
        EXPECT_EQ(shown.pixel(x, 113), blue) << "loadWatch 512 at x " << x;
        EXPECT_EQ(shown.pixel(x, 0), red) << "ampTrim 31 at x " << x;
    }
    EXPECT_EQ(shown.pixel(200, 50), qRgb(0xFF, 0xFF, 0xFF)) << "background";
}

} // namespace

TEST(StatusView, ScreenReadersGetTheNumberAValueBoxShowsAfterACycle)
{
    // The announcement of a change reaches only an active assistive
    // technology, which the offscreen platform never has; what a screen
    // reader reads when it asks is checked here.
    PollingWindow p;
    p.h.sim.OverrideStatus(206, 777);
    p.h.sim.OverrideStatus(180, 21);
    ASSERT_TRUE(WaitCycles(p.h, 2));

    // queryAccessibleInterface can return null; the ASSERT stops the test before lw is used.
    QAccessibleInterface* lw = QAccessible::queryAccessibleInterface(Find<TStaticText>(p.w, "StaticDrvStatusLW"));
    ASSERT_NE(lw, nullptr);
    EXPECT_EQ(lw->role(), QAccessible::StaticText);
    EXPECT_EQ(lw->text(QAccessible::Name), QStringLiteral("LW - loadWatch")) << "the name stays the label's caption";
    EXPECT_EQ(lw->text(QAccessible::Value), QStringLiteral("777"));
    ASSERT_NE(lw->textInterface(), nullptr);
    // The text interface must give the same digits as the Value text, read over its whole
    // character count.
    EXPECT_EQ(lw->textInterface()->text(0, lw->textInterface()->characterCount()), QStringLiteral("777"));
    EXPECT_TRUE(lw->state().readOnly);
    QAccessibleInterface* at = QAccessible::queryAccessibleInterface(Find<TStaticText>(p.w, "StaticDrvStatusAT"));
    EXPECT_EQ(at->text(QAccessible::Value), QStringLiteral("21"));
}
