/*
 * Window tests of connecting the main form to a simulated module and disconnecting it. They check
 * which board buttons, port items and Close action are usable, which reads go out on connect and
 * in what order, and how each failure is reported: a port that does not open, a module that stays
 * silent, an unplug, or a Close during a wait. The harness supplies the window and the simulator,
 * which records each frame it receives. The harness also records the error boxes and messages
 * shown, and the tests compare these against expected lists. The checks run only after QTest waits
 * let queued work in the event loop finish. The last two tests point port discovery at a fake
 * sysfs tree and check the captions and state of the port menu.
 */
#include <QAction>
#include <QActionGroup>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <cstdio>

#include "app/QRXM_DB718Main.h"
#include "board/Board.h"
#include "discovery/FakeSysfs.h"
#include "link/ModuleExchange.h"
#include "link/serial/async32.h"
#include "monitor/LiveHelpers.h"
#include "support/WindowHarness.h"
#include "toolkit/TNewLed.h"
#include "toolkit/TStaticText.h"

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
    // While connected, every port item is greyed and only the item that was chosen carries the
    // check.
    for (QAction* item : Find<QMenu>(w, "ItemInterfaceOpen")->actions()) {
        EXPECT_FALSE(item->isEnabled()) << item->text().toStdString();
        EXPECT_EQ(item->isChecked(), item == chosen) << item->text().toStdString();
    }
    EXPECT_TRUE(Find<QMenu>(w, "ItemInterfaceOpen")->isEnabled()) << "the submenu still opens to show the greyed items";
    EXPECT_TRUE(Find<QAction>(w, "ItemInterfaceClose")->isEnabled());
    // The window remembers which item it connected through.
    EXPECT_EQ(w.ConnectedPortItem(), chosen);
}

void ExpectDisconnected(const TFormEval953Main& w)
{
    // The remembered item is not checked here. After a Close it keeps the last item, but after a
    // failed open it is null, so each test checks it itself.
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
    // The item is the timer's context, so the call is dropped if the item is gone before the loop
    // runs. qWait(0) spins the loop once, which lets the queued trigger run.
    QTimer::singleShot(0, item, [item] { item->trigger(); });
    QTest::qWait(0);
}

TEST(Connection, ConnectReadsTheFiveGroupsAndEnablesTheBoard)
{
    WindowHarness h(false);
    TFormEval953Main& w = *h.window;
    // An item that cannot open, added to show that connecting greys the other items as well as the
    // chosen one.
    QAction* other = w.AddPortPath(QStringLiteral("/nonexistent/tty"));
    ExpectDisconnected(w);

    h.Connect();
    ExpectConnected(w, h.simItem);
    EXPECT_FALSE(other->isEnabled());
    // On a mismatch the recorded frames are printed in hex.
    EXPECT_EQ(h.sim.Frames(), kConnectReads) << Hex(h.sim.Frames()).toStdString();
    EXPECT_TRUE(WindowHarness::ErrorBoxes().empty());
    EXPECT_TRUE(WindowHarness::Messages().empty());

    Find<QAction>(w, "ItemInterfaceClose")->trigger();
    ExpectDisconnected(w);
    EXPECT_EQ(w.ConnectedPortItem(), h.simItem) << "Close unchecks the item but keeps it";

    // Again: the groups are read once more.
    h.sim.ClearFrames();
    // The frames were cleared first, so this comparison sees only the reconnect's reads.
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
    // The parameters are set before connecting, so the connect's reads carry these values into the
    // derived state and the current displays.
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
    // The open fails before anything is sent. The failure appears as a message, not as an error
    // box, and no port is remembered.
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
    // The failed open leaves nothing behind that blocks a later connect.
    ExpectConnected(w, h.simItem);
}

TEST(Connection, ConnectingWithTheGraphPageShowingStartsThePollAfterTheReads)
{
    WindowHarness h(false);
    TFormEval953Main& w = *h.window;
    h.ShowPage(Find<QWidget>(w, "TabGraph"));  // closed port: no poll yet
    // With the port closed, showing the graph page queues no poll.
    EXPECT_FALSE(w.PollQueued());
    h.Connect();
    // The poll starts only once the reads are done, so the first 25 frames are exactly the reads.
    EXPECT_EQ(h.sim.Frames(), kConnectReads) << "no poll frame among the reads";
    ASSERT_TRUE(WaitCycles(h, 2));
    // Leaving the graph page stops the poll, and after WaitStopped the recorded frames no longer
    // grow.
    h.ShowPage(Find<QWidget>(w, "TabDrvConf"));
    ASSERT_TRUE(WaitStopped(h));
    const auto frames = h.sim.Frames();
    ASSERT_GT(frames.size(), kConnectReads.size());
    EXPECT_EQ(std::vector<ModuleCommand>(frames.begin(), frames.begin() + long(kConnectReads.size())), kConnectReads);
    // Whatever follows the reads must consist of whole poll cycles.
    EXPECT_TRUE(WholeCycles(std::vector<ModuleCommand>(frames.begin() + long(kConnectReads.size()), frames.end())));
}

TEST(Connection, AGetFailingAtConnectLeavesTheWindowConnectedAndShowsTheErrorOnce)
{
    WindowHarness h(false);
    TFormEval953Main& w = *h.window;
    h.ShowPage(Find<QWidget>(w, "TabDrvStatus"));
    // With the simulator silent, the first read gets no reply.
    h.sim.SetSilent(true);
    ChooseFromTheLoop(h.simItem);
    // The error box comes only after the reply wait has run out, hence the 10 s limit. The extra
    // 50 ms gives a second box time to appear before the count is checked.
    ASSERT_TRUE(QTest::qWaitFor([] { return !WindowHarness::ErrorBoxes().empty(); }, 10000));
    QTest::qWait(50);
    ASSERT_EQ(WindowHarness::ErrorBoxes().size(), 1u);
    EXPECT_EQ(WindowHarness::ErrorBoxes()[0], QStringLiteral("The board does not respond!"));
    // The failed read does not close the port, so the window stays connected.
    ExpectConnected(w, h.simItem);
    EXPECT_EQ(h.sim.Frames(), GetFrames({160})) << "the remaining reads are not sent";
    EXPECT_FALSE(w.PollQueued()) << "the failure skips the page-change handler";

    // The user reads the groups again by hand.
    h.sim.SetSilent(false);
    h.sim.ClearFrames();
    // Getting one group by hand sends just that group's three reads and shows no further error.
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
    // The lamps keep the last status the poll read, even after Close.
    EXPECT_EQ(Find<TNewLed>(w, "LedDrvStatusSTST")->LedColor(), lcCyan);
    EXPECT_EQ(Find<TNewLed>(w, "LedDrvStatusOLB")->LedColor(), lcDarkCyan);
    EXPECT_TRUE(WindowHarness::ErrorBoxes().empty());

    // Reconnecting on the status page starts it again, with one loop.
    h.sim.ClearFrames();
    // Counting starts here, so only the reconnect's poll messages are compared with the poll
    // frames.
    PollMessageCounter messages(h.window.get());
    h.Connect();
    ASSERT_TRUE(WaitCycles(h, 3));
    h.ShowPage(Find<QWidget>(w, "TabChopConf"));
    ASSERT_TRUE(WaitStopped(h));
    const auto frames = h.sim.Frames();
    ASSERT_GE(frames.size(), kConnectReads.size());
    // The poll frames are those after the 25 connect reads.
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
    // When the exchange becomes busy, meaning the first Get is waiting on the silent simulator, a
    // second Get is clicked and is only queued. Close is then triggered during the wait.
    ActWhen close([&] { return w.Board().Exchange().Busy(); }, [&] {
        Find<QPushButton>(w, "BtnChopConfGet")->click();
        EXPECT_EQ(w.Actions().Queued(), 1u) << "the second Get waits for the first";
        Find<QAction>(w, "ItemInterfaceClose")->trigger();
    });
    QPushButton* get = Find<QPushButton>(w, "BtnDrvCtrlGet");
    // The first Get is clicked from the loop, as a real click arrives.
    QTimer::singleShot(0, get, [get] { get->click(); });
    // The test waits until the close has run and the action queue is idle, and then 50 ms more so
    // that any late box would show.
    ASSERT_TRUE(QTest::qWaitFor([&] { return close.Done() && !w.Actions().Busy(); }, 10000));
    QTest::qWait(50);
    EXPECT_TRUE(WindowHarness::ErrorBoxes().empty()) << "the user called the wait off: no message";
    ExpectDisconnected(w);
    // Only the first Get's first read went out. The queued Get sent nothing.
    EXPECT_EQ(h.sim.Frames(), GetFrames({160})) << "the queued Get finds the port gone";
}

TEST(Connection, AnUnplugClosesThePortAsCloseDoesAndSaysSoOnce)
{
    struct Row {
        const char* name;
        bool poll;  // the poll runs on the graph page; else a Get waits for its reply
    };
    // Each row builds its own harness, so no state carries over from the first unplug to the
    // second.
    for (const Row row : {Row{"while the poll runs", true}, Row{"while a Get waits", false}}) {
        SCOPED_TRACE(row.name);
        WindowHarness h;
        TFormEval953Main& w = *h.window;
        QElapsedTimer sinceUnplug;
        if (row.poll) {
            h.ShowPage(Find<QWidget>(w, "TabGraph"));
            ASSERT_TRUE(WaitCycles(h, 2));
            sinceUnplug.start();
            h.sim.ClosePeer();
        } else {
            // The reply to the read of 160 is held back, so the Get is still waiting when the peer
            // closes. ASSERT_TRUE inside the lambda only leaves the lambda, not the test.
            h.sim.HoldReplyTo(kCmdGetParameter, 160);
            QTimer::singleShot(0, [&] {
                ASSERT_TRUE(h.sim.WaitReplyHeld(10000));
                sinceUnplug.start();
                h.sim.ClosePeer();
            });
            h.Click(Find<QPushButton>(w, "BtnDrvCtrlGet"));
        }
        ASSERT_TRUE(QTest::qWaitFor([] { return !WindowHarness::Messages().empty(); }, 10000));
        const qint64 noticeMs = sinceUnplug.elapsed();
        ASSERT_TRUE(WaitStopped(h));
        // The 100 ms pause lets a second message or box appear before the counts are checked.
        QTest::qWait(100);
        ASSERT_EQ(WindowHarness::Messages().size(), 1u);
        EXPECT_EQ(WindowHarness::Messages()[0], QStringLiteral("The module on %1 was unplugged.").arg(h.sim.DevicePath()));
        EXPECT_TRUE(WindowHarness::ErrorBoxes().empty()) << "no second box: " << WindowHarness::ErrorBoxes()[0].toStdString();
        ExpectDisconnected(w);
        // An unplug leaves the board closed and idle, the same as Close does.
        EXPECT_FALSE(w.Board().IsOpen());
        EXPECT_FALSE(w.Board().Busy());
        // Not asserted: a loaded machine may be slow; shown for the record.
        std::printf("[ unplug ] %s: the message after %lld ms\n", row.name, static_cast<long long>(noticeMs));
    }
}

TEST(Connection, TheOpenMenuFollowsPortsPluggedInAndOut)
{
    // The tree starts with empty dev and tty folders, so discovery has something to watch before
    // any port exists.
    FakeSysfs sys;
    sys.MakeDir(QStringLiteral("dev"));
    sys.MakeDir(QStringLiteral("sys/class/tty"));
    const FakeSysfs::Usb module = FakeSysfs::Module(QStringLiteral("QRXM-DB-718 Evaluation Module"));
    // A different vendor and bus port keep this port from being taken for the module, so its
    // caption is just the tty name.
    FakeSysfs::Usb other = module;
    other.busPort = QStringLiteral("1-2");
    other.vendor = QStringLiteral("0403");

    WindowHarness h(false);
    TFormEval953Main w(sys.Root());
    QMenu* open = Find<QMenu>(w, "ItemInterfaceOpen");
    const QString sim = h.sim.DevicePath() + QStringLiteral(" Simulated");
    // A given path is captioned with its path followed by its description.
    QAction* given = w.AddPortPath(h.sim.DevicePath(), QStringLiteral("Simulated"));
    const auto captions = [&] {
        QStringList list;
        for (const QAction* item : open->actions())
            list << item->text();
        return list;
    };
    // Discovery updates the menu later, not at once, so the check polls for up to 10 s and prints
    // the captions it last saw if they never match.
    const auto listed = [&](const QStringList& expected) {
        if (QTest::qWaitFor([&] { return captions() == expected; }, 10000))
            return true;
        ADD_FAILURE() << "listed: " << captions().join(QStringLiteral(" | ")).toStdString();
        return false;
    };
    EXPECT_EQ(captions(), QStringList{sim});

    // A module plugged in is listed without the menu being opened, before the given paths.
    sys.AddAcm(QStringLiteral("ttyACM1"), module);
    // A discovered module is listed before the given paths.
    ASSERT_TRUE(listed({QStringLiteral("ttyACM1 QRXM-DB-718 Evaluation Module"), sim}));

    // Connected: a port plugged in now comes greyed, in discovery's order.
    given->trigger();
    // Connecting through the given path.
    ASSERT_TRUE(w.Board().IsOpen());
    sys.AddAcm(QStringLiteral("ttyACM0"), other);
    ASSERT_TRUE(listed({QStringLiteral("ttyACM0"), QStringLiteral("ttyACM1 QRXM-DB-718 Evaluation Module"), sim}));
    for (const QAction* item : open->actions())
        EXPECT_FALSE(item->isEnabled()) << item->text().toStdString();
    EXPECT_TRUE(given->isChecked());

    // Unplugged: its item goes; the open connection's stays checked.
    ASSERT_TRUE(QFile::remove(sys.Abs(QStringLiteral("sys/class/tty/ttyACM1"))));
    // Removing the class link is how an unplug looks to discovery.
    ASSERT_TRUE(listed({QStringLiteral("ttyACM0"), sim}));
    EXPECT_TRUE(given->isChecked());

    // The menu shows what is present the moment it opens.
    Find<QAction>(w, "ItemInterfaceClose")->trigger();
    sys.AddAcm(QStringLiteral("ttyACM2"), module);
    // Opening the menu refreshes it, so ttyACM2 is listed straight away without polling.
    open->popup(QPoint(0, 0));
    EXPECT_EQ(captions(), QStringList({QStringLiteral("ttyACM0"), QStringLiteral("ttyACM2 QRXM-DB-718 Evaluation Module"), sim}));
    open->hide();
    for (const QAction* item : open->actions())
        EXPECT_TRUE(item->isEnabled()) << item->text().toStdString();
}

TEST(Connection, PortItemsComeFromDiscoveryThenTheGivenPaths)
{
    FakeSysfs sys;
    const FakeSysfs::Usb module = FakeSysfs::Module(QStringLiteral("QRXM-DB-718 Evaluation Module"), QStringLiteral("A1"));
    // Three discovered ports: the module with serial A1, an adapter from another vendor, and a
    // UART found through the firmware tables.
    sys.AddAcm(QStringLiteral("ttyACM0"), module);
    FakeSysfs::Usb adapter = module;
    adapter.vendor = QStringLiteral("0403");
    adapter.busPort = QStringLiteral("1-2");
    adapter.serial = QStringLiteral("B2");
    adapter.productName = QStringLiteral("Cables & Co");
    sys.AddAcm(QStringLiteral("ttyACM1"), adapter);
    sys.AddPnpUart(QStringLiteral("ttyS0"), 4);

    // The window under test is the one built on the fake root.
    WindowHarness h(false);  // records the message boxes
    TFormEval953Main w(sys.Root());
    w.AddPortPath(QStringLiteral("/tmp/qrxm port"), QStringLiteral("Bench"));

    QStringList captions;
    for (QAction* item : Find<QMenu>(w, "ItemInterfaceOpen")->actions()) {
        captions << item->text();
        // Every item is checkable and in an exclusive group, so at most one carries the check.
        EXPECT_TRUE(item->isCheckable());
        EXPECT_TRUE(item->actionGroup() && item->actionGroup()->isExclusive());
    }
    // Another vendor's adapter stays a plain port name.
    EXPECT_EQ(captions, QStringList({"ttyACM0 QRXM-DB-718 Evaluation Module", "ttyACM1", "ttyS0", "/tmp/qrxm port Bench"}));
    // A description's "&" is shown as it is, not taken for an access key.
    QAction* amp = w.AddPortItem(QStringLiteral("ttyUSB7 Cables & Co"));
    // In action text Qt reads a single & as an access key marker, so the caption doubles it. The
    // icon text keeps the description as written.
    EXPECT_EQ(amp->text(), QStringLiteral("ttyUSB7 Cables && Co"));
    EXPECT_EQ(amp->iconText(), QStringLiteral("ttyUSB7 Cables & Co"));
    // Nothing is connected, so Close is disabled.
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
