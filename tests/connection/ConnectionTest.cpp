#include <QAction>
#include <QActionGroup>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include "app/AppConfig.h"
#include "app/QRXM_DB718Main.h"
#include "board/Board.h"
#include "discovery/FakeSysfs.h"
#include "link/ModuleExchange.h"
#include "link/serial/async32.h"
#include "monitor/LiveHelpers.h"
#include "support/WindowHarness.h"
#include "toolkit/TNewLed.h"

namespace {

using namespace live;

// The 25 reads of a connect: the five groups in their order.
const std::vector<ModuleCommand> kConnectReads =
    GetFrames({160, 161, 140,                                     // DRVCTRL
               162, 163, 164, 165, 166, 167, 184,                 // CHOPCONF
               168, 169, 170, 171, 172,                           // AMPTRIM
               173, 174, 6,                                       // LWCSCONF
               175, 176, 177, 178, 179, 183, 185});               // DRVCONF

// The connect and disconnect states as the user sees them.
void ExpectConnected(const TFormEval953Main& w, QAction* chosen)
{
    EXPECT_TRUE(w.Board().Comm().Enabled());
    for (QPushButton* b : w.BoardControls())
        EXPECT_TRUE(b->isEnabled()) << b->objectName().toStdString();
    for (QAction* item : Find<QMenu>(w, "ItemInterfaceOpen")->actions()) {
        EXPECT_FALSE(item->isEnabled()) << item->text().toStdString();
        EXPECT_EQ(item->isChecked(), item == chosen) << item->text().toStdString();
    }
    EXPECT_TRUE(Find<QMenu>(w, "ItemInterfaceOpen")->isEnabled()) << "the submenu still opens to show the greyed items";
    EXPECT_TRUE(Find<QAction>(w, "ItemInterfaceClose")->isEnabled());
    EXPECT_EQ(w.ConnectedPortItem(), chosen);
}

void ExpectDisconnected(const TFormEval953Main& w)
{
    EXPECT_FALSE(w.Board().Comm().Enabled());
    for (QPushButton* b : w.BoardControls())
        EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
    for (QAction* item : Find<QMenu>(w, "ItemInterfaceOpen")->actions()) {
        EXPECT_TRUE(item->isEnabled()) << item->text().toStdString();
        EXPECT_FALSE(item->isChecked()) << item->text().toStdString();
    }
    EXPECT_FALSE(Find<QAction>(w, "ItemInterfaceClose")->isEnabled());
}

// Chooses a port item from the event loop, the way a menu click arrives, so
// that a failure leaving the handler reaches the application's error box.
void ChooseFromTheLoop(QAction* item)
{
    QTimer::singleShot(0, item, [item] { item->trigger(); });
    QTest::qWait(0);
}

TEST(Connection, ConnectReadsTheFiveGroupsAndEnablesTheBoard)
{
    WindowHarness h(false);
    TFormEval953Main& w = *h.window;
    QAction* other = w.AddPortPath(QStringLiteral("/nonexistent/tty"));
    ExpectDisconnected(w);

    h.Connect();
    ExpectConnected(w, h.simItem);
    EXPECT_FALSE(other->isEnabled());
    EXPECT_EQ(h.sim.Frames(), kConnectReads) << Hex(h.sim.Frames()).toStdString();
    EXPECT_TRUE(WindowHarness::ErrorBoxes().empty());
    EXPECT_TRUE(WindowHarness::Messages().empty());

    Find<QAction>(w, "ItemInterfaceClose")->trigger();
    ExpectDisconnected(w);
    EXPECT_EQ(w.ConnectedPortItem(), h.simItem) << "Close unchecks the item but keeps it";

    // Again: the groups are read once more.
    h.sim.ClearFrames();
    h.Connect();
    ExpectConnected(w, h.simItem);
    EXPECT_EQ(h.sim.Frames(), kConnectReads);
    Find<QAction>(w, "ItemInterfaceClose")->trigger();
    ExpectDisconnected(w);
}

TEST(Connection, ConnectFillsTheDerivedStateFromTheModule)
{
    WindowHarness h(false);
    TFormEval953Main& w = *h.window;
    h.sim.SetParameter(140, 4);    // MRES "16"
    h.sim.SetParameter(161, 1);    // DEDGE
    h.sim.SetParameter(6, 31);     // CS
    h.sim.SetParameter(179, 1);    // VSENSE 160mV
    h.sim.SetParameter(170, 3);    // ATMAX
    h.sim.SetParameter(172, 2);    // ATMIN
    h.Connect();
    EXPECT_EQ(w.Board().Derived().MotorMicroSteps, 16u);
    EXPECT_TRUE(w.Board().Derived().DoubleEdge);
    EXPECT_EQ(w.Board().Derived().CurrentScale, 31u);
    EXPECT_DOUBLE_EQ(w.Board().Derived().SenseVoltage, 0.16);
    EXPECT_EQ(w.Board().Derived().ATMax, 3u);
    EXPECT_EQ(w.Board().Derived().ATMin, 2u);
    EXPECT_EQ(Find<TStaticText>(w, "StaticCurrentPeak")->text(), QStringLiteral("0.470"));
    EXPECT_EQ(Find<TStaticText>(w, "StaticCurrentRMS")->text(), QStringLiteral("0.332"));
    EXPECT_EQ(Find<TStaticText>(w, "StaticMotorRPS")->text(), QStringLiteral("0.000")) << "nothing commanded yet";
}

TEST(Connection, APortThatDoesNotOpenShowsTheMessageAndStaysDisconnected)
{
    WindowHarness h(false);
    TFormEval953Main& w = *h.window;
    QAction* missing = w.AddPortPath(QStringLiteral("/nonexistent/tty"));
    ChooseFromTheLoop(missing);
    ASSERT_EQ(WindowHarness::Messages().size(), 1u);
    EXPECT_EQ(WindowHarness::Messages()[0], QStringLiteral("Could not open port!"));
    EXPECT_TRUE(WindowHarness::ErrorBoxes().empty());
    ExpectDisconnected(w);
    EXPECT_EQ(w.ConnectedPortItem(), nullptr);
    EXPECT_TRUE(h.sim.Frames().empty());

    // The other port still connects afterwards.
    h.Connect();
    ExpectConnected(w, h.simItem);
}

TEST(Connection, ConnectingWithTheGraphPageShowingStartsThePollAfterTheReads)
{
    WindowHarness h(false);
    TFormEval953Main& w = *h.window;
    h.ShowPage(Find<QWidget>(w, "TabGraph"));  // closed port: no poll yet
    EXPECT_FALSE(w.PollQueued());
    h.Connect();
    EXPECT_EQ(h.sim.Frames(), kConnectReads) << "no poll frame among the reads";
    ASSERT_TRUE(WaitCycles(h, 2));
    h.ShowPage(Find<QWidget>(w, "TabDrvConf"));
    ASSERT_TRUE(WaitStopped(h));
    const auto frames = h.sim.Frames();
    ASSERT_GT(frames.size(), kConnectReads.size());
    EXPECT_EQ(std::vector<ModuleCommand>(frames.begin(), frames.begin() + long(kConnectReads.size())), kConnectReads);
    EXPECT_TRUE(WholeCycles(std::vector<ModuleCommand>(frames.begin() + long(kConnectReads.size()), frames.end())));
}

TEST(Connection, AGetFailingAtConnectLeavesTheWindowConnectedAndShowsTheErrorOnce)
{
    WindowHarness h(false);
    TFormEval953Main& w = *h.window;
    h.ShowPage(Find<QWidget>(w, "TabDrvStatus"));
    h.sim.SetSilent(true);
    ChooseFromTheLoop(h.simItem);
    ASSERT_TRUE(QTest::qWaitFor([] { return !WindowHarness::ErrorBoxes().empty(); }, 10000));
    QTest::qWait(50);
    ASSERT_EQ(WindowHarness::ErrorBoxes().size(), 1u);
    EXPECT_EQ(WindowHarness::ErrorBoxes()[0], QStringLiteral("The board does not respond!"));
    ExpectConnected(w, h.simItem);
    EXPECT_EQ(h.sim.Frames(), GetFrames({160})) << "the remaining reads are not sent";
    EXPECT_FALSE(w.PollQueued()) << "the failure skips the page-change handler";

    // The user reads the groups again by hand.
    h.sim.SetSilent(false);
    h.sim.ClearFrames();
    h.Click(Find<QPushButton>(w, "BtnDrvCtrlGet"));
    EXPECT_EQ(h.sim.Frames(), GetFrames({160, 161, 140}));
    EXPECT_EQ(WindowHarness::ErrorBoxes().size(), 1u);
}

TEST(Connection, CloseWhileThePollRunsStopsItAndKeepsTheLamps)
{
    WindowHarness h;
    TFormEval953Main& w = *h.window;
    h.sim.OverrideStatus(208, 0x81);
    h.ShowPage(Find<QWidget>(w, "TabDrvStatus"));
    ASSERT_TRUE(WaitCycles(h, 2));
    Find<QAction>(w, "ItemInterfaceClose")->trigger();
    ASSERT_TRUE(WaitStopped(h));
    ExpectDisconnected(w);
    EXPECT_EQ(Find<TNewLed>(w, "LedDrvStatusSTST")->LedColor(), lcCyan);
    EXPECT_EQ(Find<TNewLed>(w, "LedDrvStatusOLB")->LedColor(), lcDarkCyan);
    EXPECT_TRUE(WindowHarness::ErrorBoxes().empty());

    // Reconnecting on the status page starts it again, with one loop.
    h.sim.ClearFrames();
    PollMessageCounter messages(h.window.get());
    h.Connect();
    ASSERT_TRUE(WaitCycles(h, 3));
    h.ShowPage(Find<QWidget>(w, "TabChopConf"));
    ASSERT_TRUE(WaitStopped(h));
    const auto frames = h.sim.Frames();
    ASSERT_GE(frames.size(), kConnectReads.size());
    const auto polls = std::vector<ModuleCommand>(frames.begin() + long(kConnectReads.size()), frames.end());
    EXPECT_TRUE(WholeCycles(polls));
    EXPECT_EQ(messages.count, int(polls.size() / kCycle.size()) + 1);
}

// Program code stands in for the user's clicks here; tests/realinput
// clicks for real during the connect.
TEST(Connection, CloseDuringAWaitEndsItQuietlyAndWhatWasQueuedSendsNothing)
{
    WindowHarness h;
    TFormEval953Main& w = *h.window;
    h.sim.ClearFrames();
    h.sim.SetSilent(true);
    ActWhen close([&] { return w.Board().Exchange().Busy(); }, [&] {
        Find<QPushButton>(w, "BtnChopConfGet")->click();
        EXPECT_EQ(w.Board().Actions().Queued(), 1u) << "the second Get waits for the first";
        Find<QAction>(w, "ItemInterfaceClose")->trigger();
    });
    QPushButton* get = Find<QPushButton>(w, "BtnDrvCtrlGet");
    QTimer::singleShot(0, get, [get] { get->click(); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return close.Done() && !w.Board().Actions().Busy(); }, 10000));
    QTest::qWait(50);
    EXPECT_TRUE(WindowHarness::ErrorBoxes().empty()) << "the user called the wait off: no message";
    ExpectDisconnected(w);
    EXPECT_EQ(h.sim.Frames(), GetFrames({160})) << "the queued Get finds the port gone";
}

TEST(Connection, AnUnplugWhileThePollRunsStopsTheLoopWithoutAHangOrAMessage)
{
    WindowHarness h;
    TFormEval953Main& w = *h.window;
    h.ShowPage(Find<QWidget>(w, "TabGraph"));
    ASSERT_TRUE(WaitCycles(h, 2));
    const std::uint32_t samples = w.GraphSamples().TimeStep;
    h.sim.ClosePeer();
    ASSERT_TRUE(WaitStopped(h));
    EXPECT_TRUE(WindowHarness::ErrorBoxes().empty());
    EXPECT_TRUE(WindowHarness::Messages().empty());
    EXPECT_LE(w.GraphSamples().TimeStep, samples + 1);
    QTest::qWait(100);
    EXPECT_FALSE(w.PollQueued());

    // A Get now fails in the error box; Close still returns.
    h.Click(Find<QPushButton>(w, "BtnDrvCtrlGet"));
    ASSERT_EQ(WindowHarness::ErrorBoxes().size(), 1u);
    EXPECT_EQ(WindowHarness::ErrorBoxes()[0], QStringLiteral("The board does not respond!"));
    Find<QAction>(w, "ItemInterfaceClose")->trigger();
    ExpectDisconnected(w);
}

TEST(Connection, PortItemsComeFromDiscoveryThenTheGivenPaths)
{
    FakeSysfs sys;
    FakeSysfs::Usb module;
    module.vendor = QStringLiteral("%1").arg(AppConfig::kModuleVendorId, 4, 16, QLatin1Char('0'));
    module.product = QStringLiteral("%1").arg(AppConfig::kModuleProductIds[0], 4, 16, QLatin1Char('0'));
    module.serial = QStringLiteral("A1");
    module.productName = QStringLiteral("QRXM-DB-718 Evaluation Module");
    sys.AddAcm(QStringLiteral("ttyACM0"), module);
    FakeSysfs::Usb adapter = module;
    adapter.vendor = QStringLiteral("0403");
    adapter.busPort = QStringLiteral("1-2");
    adapter.serial = QStringLiteral("B2");
    adapter.productName = QStringLiteral("Cables & Co");
    sys.AddAcm(QStringLiteral("ttyACM1"), adapter);
    sys.AddPnpUart(QStringLiteral("ttyS0"), 4);

    WindowHarness h(false);  // records the message boxes
    TFormEval953Main w(sys.Root());
    w.AddPortPath(QStringLiteral("/tmp/qrxm port"), QStringLiteral("Bench"));

    QStringList captions;
    for (QAction* item : Find<QMenu>(w, "ItemInterfaceOpen")->actions()) {
        captions << item->text();
        EXPECT_TRUE(item->isCheckable());
        EXPECT_TRUE(item->actionGroup() && item->actionGroup()->isExclusive());
    }
    // Another vendor's adapter stays a plain port name.
    EXPECT_EQ(captions, QStringList({"ttyACM0 QRXM-DB-718 Evaluation Module", "ttyACM1", "ttyS0", "/tmp/qrxm port Bench"}));
    // A description's "&" is shown as it is, not taken for an access key.
    QAction* amp = w.AddPortItem(QStringLiteral("ttyUSB7 Cables & Co"));
    EXPECT_EQ(amp->text(), QStringLiteral("ttyUSB7 Cables && Co"));
    EXPECT_EQ(amp->iconText(), QStringLiteral("ttyUSB7 Cables & Co"));
    EXPECT_FALSE(Find<QAction>(w, "ItemInterfaceClose")->isEnabled());

    // The discovered module port is /dev/ttyACM0, which is not there on this machine.
    if (!QFileInfo::exists(QStringLiteral("/dev/ttyACM0"))) {
        ChooseFromTheLoop(Find<QMenu>(w, "ItemInterfaceOpen")->actions()[0]);
        ASSERT_EQ(WindowHarness::Messages().size(), 1u);
        EXPECT_EQ(WindowHarness::Messages()[0], QStringLiteral("Could not open port!"));
        ExpectDisconnected(w);
    }
}

} // namespace
