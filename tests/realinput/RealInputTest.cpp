// The window under a real X server (Xvfb), driven by real pointer clicks
// from xdotool: the input comes through the window system's queue, as a
// user's does, and so arrives while an exchange waits for its reply.
//
// The simulated module holds chosen replies back until the script has
// clicked and the click has been seen, so each scenario acts at an exact
// point of an exchange whatever the machine's speed. The script runs on a
// thread of its own; it reads the window only through queued calls, which
// the window's thread answers from whatever event loop it is in, the waits
// of an exchange included.

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMetaObject>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <ostream>
#include <spawn.h>
#include <optional>
#include <string>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>
#include <xcb/xcb.h>

#include "app/graph/GraphPage.h"
#include "app/frames/FrameWindow.h"
#include "board/Board.h"
#include "app/BoardActions.h"
#include "link/ModuleExchange.h"
#include "link/serial/async32.h"
#include "app/sweep/SweepWindow.h"
#include "support/WindowHarness.h"
#include "monitor/StatusRecorder.h"
#include "toolkit/Application.h"
#include "toolkit/TFileDialog.h"
#include "app/msgbox/QRXLMsgBox.h"
#include "toolkit/TSpinEdit.h"
#include "toolkit/TStaticText.h"

extern char** environ;

namespace {

// Deadlines are generous: the machine may be loaded. None of them is met in
// a passing run except by the event it waits for.
constexpr int kDeadlineMs = 30000;

// The 25 reads of a connect, the five groups in their order.
const std::vector<uint8_t> kConnectReads = {160, 161, 140, 162, 163, 164, 165, 166, 167, 184, 168, 169, 170,
                                            171, 172, 173, 174, 6,   175, 176, 177, 178, 179, 183, 185};

bool RunProgram(const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return false;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return false;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Runs `fn` on the window's thread and returns its result.
template <typename Fn>
auto Gui(Fn fn) -> decltype(fn())
{
    using Result = decltype(fn());
    if constexpr (std::is_void_v<Result>) {
        QMetaObject::invokeMethod(qApp, fn, Qt::BlockingQueuedConnection);
    } else {
        Result result{};
        QMetaObject::invokeMethod(qApp, [&] { result = fn(); }, Qt::BlockingQueuedConnection);
        return result;
    }
}

// What a scenario's script does and sees. Failures are collected here and
// reported on the test's own thread.
struct Script
{
    WindowHarness& h;
    TFormEval953Main& w;
    std::vector<std::string> failures;

    // Set when the run's timing shows nothing about the input (the machine
    // was too slow for the exchange's limit): the run is tried again.
    std::string inconclusive;

    void Fail(const std::string& what) { failures.push_back(what); }
    bool Check(bool ok, const std::string& what)
    {
        if (!ok)
            Fail(what);
        return ok;
    }

    // Waits until `pred` holds on the window's thread.
    bool Until(const std::function<bool()>& pred, const std::string& what)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kDeadlineMs);
        while (std::chrono::steady_clock::now() < end) {
            if (Gui(pred))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        Fail("timed out waiting for: " + what);
        return false;
    }

    bool Held(const std::string& what)
    {
        return Check(h.sim.WaitReplyHeld(kDeadlineMs), "the module never got the frame to hold: " + what);
    }

    void Click(const QPoint& at, int times = 1)
    {
        if (qEnvironmentVariableIsSet("QRXM_TRACE"))
            std::fprintf(stderr, "click %d,%d x%d on %s\n", at.x(), at.y(), times, getenv("DISPLAY"));
        // The pointer comes from elsewhere, as a user's does: a press where the
        // pointer already rests, on a widget that a page change put there, would
        // reach a widget that never saw the pointer enter.
        const QPoint away = at + QPoint(at.x() > 40 ? -30 : 30, 0);
        std::vector<std::string> args = {"xdotool",   "mousemove", "--sync", std::to_string(away.x()),
                                         std::to_string(away.y()), "mousemove", "--sync", std::to_string(at.x()),
                                         std::to_string(at.y()),   "click"};
        if (times > 1)
            args.insert(args.end(), {"--repeat", std::to_string(times), "--delay", "120"});
        args.push_back("1");
        Check(RunProgram(args), "xdotool failed");
    }

    // Keys as the keyboard sends them, to the window that has the focus.
    void Keys(const std::string& keys)
    {
        Check(RunProgram({"xdotool", "key", "--clearmodifiers", keys}), "xdotool failed");
    }

    bool Focus()
    {
        Gui([this] { w.activateWindow(); });
        return Until([this] { return QApplication::activeWindow() == &w; }, "the window has the keyboard");
    }

    void ClickWidget(QWidget* widget, int times = 1)
    {
        Click(Gui([widget] { return widget->mapToGlobal(widget->rect().center()); }), times);
    }

    void ClickTab(QWidget* page)
    {
        Click(Gui([this, page] {
            QTabBar* bar = Find<QTabWidget>(w, "PageControl")->tabBar();
            return bar->mapToGlobal(bar->tabRect(Find<QTabWidget>(w, "PageControl")->indexOf(page)).center());
        }));
    }

    // Opens a menu of the menu bar by clicking its title.
    bool OpenMenu(QMenu* menu)
    {
        Click(Gui([this, menu] {
            QMenuBar* bar = w.menuBar();
            return bar->mapToGlobal(bar->actionGeometry(menu->menuAction()).center());
        }));
        return Until([menu] { return menu->isVisible(); }, menu->title().toStdString() + " menu open");
    }

    void ClickItem(QMenu* menu, QAction* item)
    {
        Click(Gui([menu, item] { return menu->mapToGlobal(menu->actionGeometry(item).center()); }));
    }

    // Returns when the port item has been clicked; `clicking` runs just
    // before that click.
    bool ChooseSimPort(const std::function<void()>& clicking = {})
    {
        if (!OpenMenu(Find<QMenu>(w, "MenuInterface")))
            return false;
        ClickItem(Find<QMenu>(w, "MenuInterface"), Find<QMenu>(w, "ItemInterfaceOpen")->menuAction());
        if (!Until([this] { return Find<QMenu>(w, "ItemInterfaceOpen")->isVisible(); }, "port submenu open"))
            return false;
        if (clicking)
            clicking();
        ClickItem(Find<QMenu>(w, "ItemInterfaceOpen"), h.simItem);
        return true;
    }

    // Exit from the File menu; true once the window has closed and
    // FormClose has run.
    bool Exit()
    {
        if (!OpenMenu(Find<QMenu>(w, "MenuFile")))
            return false;
        ClickItem(Find<QMenu>(w, "MenuFile"), Find<QAction>(w, "ItemFileExit"));
        return Until([this] { return !w.isVisible() && w.GraphPage().GraphBitmap() == nullptr; }, "the window closed");
    }

    std::vector<ModuleCommand> Frames() const { return h.sim.Frames(); }

    bool Idle()
    {
        return Until([this] { return !w.Actions().Busy() && !w.Board().Exchange().Busy(); }, "nothing talks to the module");
    }
};

std::vector<ModuleCommand> Gets(const std::vector<uint8_t>& parameters)
{
    std::vector<ModuleCommand> frames;
    for (uint8_t p : parameters)
        frames.push_back(Frame(kCmdGetParameter, p, 0));
    return frames;
}

std::vector<ModuleCommand> Tail(const std::vector<ModuleCommand>& frames, std::size_t from)
{
    return from < frames.size() ? std::vector<ModuleCommand>(frames.begin() + long(from), frames.end())
                                : std::vector<ModuleCommand>{};
}

std::string Expected(const std::vector<ModuleCommand>& got, const std::vector<ModuleCommand>& want)
{
    return "frames\n" + Hex(got).toStdString() + "\nexpected\n" + Hex(want).toStdString();
}

// ---- the scenarios

// Close during the connect closes the port at once: the read in flight is
// the last frame, and the connect ends without a message.
void CloseDuringTheConnect(Script& s)
{
    s.h.sim.HoldReplyTo(kCmdGetParameter, 162);
    s.ChooseSimPort();
    if (!s.Held("162"))
        return;
    // The menu opens while the read waits.
    s.h.sim.HoldReplyTo(kCmdGetParameter, 165);
    const bool open = s.OpenMenu(Find<QMenu>(s.w, "MenuInterface"));
    s.h.sim.ReleaseReply();
    if (!open || !s.Held("165"))
        return;
    const std::size_t atClick = s.Frames().size();
    s.ClickItem(Find<QMenu>(s.w, "MenuInterface"), Find<QAction>(s.w, "ItemInterfaceClose"));
    s.Until([&s] { return !s.w.Board().Comm().Enabled(); }, "the port closed");
    s.h.sim.ReleaseReply();
    s.Idle();
    const auto frames = s.Frames();
    s.Check(frames.size() == atClick, "nothing is sent after the read in flight\n" + Hex(frames).toStdString());
    s.Check(Gui([&s] {
                return !Find<QAction>(s.w, "ItemInterfaceClose")->isEnabled()
                       && !Find<QPushButton>(s.w, "BtnDrvCtrlGet")->isEnabled() && !s.h.simItem->isChecked()
                       && s.h.simItem->isEnabled();
            }),
            "the window is disconnected");
}

// A Get clicked during the connect runs after it; the frames never mix.
void GetDuringTheConnect(Script& s)
{
    s.h.sim.HoldReplyTo(kCmdGetParameter, 162);
    s.ChooseSimPort();
    if (!s.Held("162"))
        return;
    s.ClickWidget(Find<QPushButton>(s.w, "BtnDrvCtrlGet"));
    s.Until([&s] { return s.w.Actions().Queued() == 1; }, "the Get queued");
    s.h.sim.ReleaseReply();
    s.h.sim.WaitForFrames(kConnectReads.size() + 3, kDeadlineMs);
    s.Idle();
    std::vector<uint8_t> want = kConnectReads;
    want.insert(want.end(), {160, 161, 140});
    s.Check(s.Frames() == Gets(want), Expected(s.Frames(), Gets(want)));
}

// Reset clicked while 182 is read is served by that same cycle, once.
void ResetWhile182IsRead(Script& s)
{
    Gui([&s] { s.h.ShowPage(Find<QWidget>(s.w, "TabDrvStatus")); });
    s.h.sim.HoldReplyTo(kCmdGetParameter, 182);
    if (!s.Held("182"))
        return;
    const std::size_t at182 = s.Frames().size() - 1;
    s.ClickWidget(Find<QPushButton>(s.w, "BtnDrvStatusReset"), 2);
    s.Until([&s] { return s.w.Board().DriverResetRequested(); }, "the Reset click seen");
    s.h.sim.ReleaseReply();
    // That cycle, the pair, and one whole cycle more.
    s.h.sim.WaitForFrames(at182 + 1 + 5 + 5, kDeadlineMs);
    Gui([&s] { s.h.ShowPage(Find<QWidget>(s.w, "TabDrvCtrl1")); });
    s.Idle();
    const auto frames = Tail(s.Frames(), at182);
    std::vector<ModuleCommand> want = Gets({182, 206, 208, 207});
    want.push_back(Frame(kCmdDriverStage, 0, 0));
    want.push_back(Frame(kCmdDriverStage, 0, 1));
    for (const ModuleCommand& f : Gets({180, 182, 206, 208, 207}))
        want.push_back(f);
    s.Check(frames.size() >= want.size() && std::equal(want.begin(), want.end(), frames.begin()),
            Expected(frames, want));
    int pairs = 0;
    for (const ModuleCommand& f : frames)
        pairs += f[1] == kCmdDriverStage ? 1 : 0;
    s.Check(pairs == 2, "one disable and one enable");
}

// A register tab clicked during a cycle stops the poll after the read in flight.
void RegisterTabDuringACycle(Script& s)
{
    Gui([&s] { s.h.ShowPage(Find<QWidget>(s.w, "TabDrvStatus")); });
    s.h.sim.HoldReplyTo(kCmdGetParameter, 206);
    if (!s.Held("206"))
        return;
    const std::size_t atClick = s.Frames().size();
    s.ClickTab(Find<QWidget>(s.w, "TabChopConf"));
    s.Until([&s] { return Find<QTabWidget>(s.w, "PageControl")->currentWidget() == Find<QWidget>(s.w, "TabChopConf"); },
            "the CHOPCONF page");
    s.h.sim.ReleaseReply();
    s.Until([&s] { return !s.w.PollQueued(); }, "the poll stopped");
    s.Idle();
    const auto frames = s.Frames();
    s.Check(frames.size() == atClick, "nothing is sent after the read of 206\n" + Hex(frames).toStdString());
}

// File > Load... chosen during a cycle opens its dialog once the cycle has
// returned; the poll goes on while the dialog is open.
void LoadWhilePolling(Script& s)
{
    Gui([&s] { s.h.ShowPage(Find<QWidget>(s.w, "TabDrvStatus")); });
    s.h.sim.HoldReplyTo(kCmdGetParameter, 206);
    if (!s.Held("206"))
        return;
    if (s.OpenMenu(Find<QMenu>(s.w, "MenuFile"))) {
        s.ClickItem(Find<QMenu>(s.w, "MenuFile"), Find<QAction>(s.w, "ItemFileLoad"));
        s.Until([&s] { return s.w.Actions().Queued() == 1; }, "Load... waits for the cycle");
        s.Check(Gui([] { return QApplication::activeModalWidget() == nullptr; }),
                "no dialog opens inside the cycle");
    }
    s.h.sim.ReleaseReply();
    if (!s.Until([] { return qobject_cast<QFileDialog*>(QApplication::activeModalWidget()) != nullptr; },
                 "the Load dialog open"))
        return;
    const std::size_t opened = s.Frames().size();
    s.Check(s.h.sim.WaitForFrames(opened + 10, kDeadlineMs), "poll frames come while the dialog is open");
    s.Check(Gui([] { return QApplication::activeModalWidget() != nullptr; }), "the dialog is still open");
    const auto polls = Tail(s.Frames(), opened);
    s.Check(!polls.empty() && polls.back()[1] == kCmdGetParameter, "poll reads\n" + Hex(polls).toStdString());
    Gui([] {
        if (QWidget* dialog = QApplication::activeModalWidget())
            static_cast<QDialog*>(dialog)->reject();
    });
    Gui([&s] { s.h.ShowPage(Find<QWidget>(s.w, "TabDrvCtrl1")); });
    s.Idle();
}

// The frame window's Send clicked while a poll read waits: the direct
// command waits for the cycle and goes out between two cycles; its reply
// shows decoded.
void DirectCommandWhileAPollReadWaits(Script& s)
{
    TFrameWindow* frames = Gui([&s] {
        Find<QAction>(s.w, "ItemToolsFrames")->trigger();
        TFrameWindow* window = Find<TFrameWindow>(s.w, "FrameWindow");
        Find<QComboBox>(*window, "CbFramesCommand")->setEditText(QStringLiteral("set"));
        Find<QLineEdit>(*window, "EditFramesType")->setText(QStringLiteral("174"));
        Find<QLineEdit>(*window, "EditFramesValue")->setText(QStringLiteral("-2"));
        return window;
    });
    if (!s.Until([frames] { return frames->isVisible(); }, "the frame window open"))
        return;
    Gui([&s] { s.h.ShowPage(Find<QWidget>(s.w, "TabDrvStatus")); });
    s.h.sim.HoldReplyTo(kCmdGetParameter, 206);
    if (!s.Held("206"))
        return;
    const std::size_t at206 = s.Frames().size() - 1;
    s.ClickWidget(Find<QPushButton>(*frames, "BtnFramesSend"));
    s.Until([&s] { return s.w.Actions().Queued() >= 1; }, "the direct command waits for the cycle");
    s.h.sim.ReleaseReply();
    TStaticText* reply = Find<TStaticText>(*frames, "StaticFramesReply");
    s.Until([reply] { return reply->text() == QStringLiteral("set 174 LWThreshold: -2 (0xFFFFFFFE), status 100"); },
            "the reply shown");
    s.h.sim.WaitForFrames(at206 + 4 + 5, kDeadlineMs);
    Gui([&s] { s.h.ShowPage(Find<QWidget>(s.w, "TabDrvCtrl1")); });
    s.Idle();
    const auto frames206 = Tail(s.Frames(), at206);
    std::vector<ModuleCommand> want = Gets({206, 208, 207});
    want.push_back(Frame(kCmdSetParameter, 174, -2));
    want.push_back(Frame(kCmdGetParameter, 180, 0));
    s.Check(frames206.size() >= want.size() && std::equal(want.begin(), want.end(), frames206.begin()),
            Expected(frames206, want));
}

using Clock = std::chrono::steady_clock;

// The window closed before the exchange that waited since `sent` (or
// earlier) could have reached its limit: the wait was ended, not waited out.
void ClosedBeforeTheLimit(Script& s, Clock::time_point sent)
{
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - sent).count();
    if (qEnvironmentVariableIsSet("QRXM_TRACE"))
        std::fprintf(stderr, "closed %lld ms after the request\n", static_cast<long long>(took));
    if (took >= kReplyTimeoutMs)
        s.inconclusive = "the window closed " + std::to_string(took) + " ms after the request, past the " +
                         std::to_string(kReplyTimeoutMs) + " ms limit: it waited the exchange out";
}

// Exit chosen while a Get waits ends the wait at once and closes the
// window; the Get goes no further and its late reply changes nothing.
void ExitDuringAWait(Script& s)
{
    s.h.sim.HoldReplyTo(kCmdGetParameter, 160);
    const Clock::time_point clicked = Clock::now();
    s.ClickWidget(Find<QPushButton>(s.w, "BtnDrvCtrlGet"));
    if (!s.Held("160"))
        return;
    if (!s.Exit())
        return;
    ClosedBeforeTheLimit(s, clicked);
    s.h.sim.ReleaseReply();
    s.Idle();
    s.Check(s.Frames() == Gets({160}), "the Get stops after its first read\n" + Hex(s.Frames()).toStdString());
}

// Exit during a connect to a module that never answers ends the program at
// once, not after the connect's first read has waited out its limit.
void ExitDuringAConnectToASilentModule(Script& s)
{
    s.h.sim.SetSilent(true);
    Clock::time_point clicked;
    if (!s.ChooseSimPort([&] { clicked = Clock::now(); }))
        return;
    if (!s.Check(s.h.sim.WaitForFrames(1, kDeadlineMs), "the connect's first read went out"))
        return;
    if (!s.Exit())
        return;
    ClosedBeforeTheLimit(s, clicked);
    s.Idle();
    s.Check(s.Frames() == Gets({160}), "nothing after the first read\n" + Hex(s.Frames()).toStdString());
}

// Get and Set clicked while a connect waits for a module that never
// answers: the connect fails with one box, and the two clicks made before
// the failure showed are not tried one after the other, box after box.
void ConnectGetAndSetWithASilentModule(Script& s)
{
    s.h.sim.SetSilent(true);
    if (!s.ChooseSimPort())
        return;
    if (!s.Check(s.h.sim.WaitForFrames(1, kDeadlineMs), "the connect's first read went out"))
        return;
    s.ClickWidget(Find<QPushButton>(s.w, "BtnDrvCtrlGet"));
    s.ClickWidget(Find<QPushButton>(s.w, "BtnDrvCtrlSet"));
    s.Until([&s] { return s.w.Actions().Queued() == 2 || !s.w.Board().Exchange().Busy(); }, "the clicks queued");
    if (Gui([&s] { return s.w.Actions().Queued() != 2; })) {
        s.inconclusive = "the connect failed before both clicks were queued";
        return;
    }
    s.Idle();
    s.Check(s.Frames() == Gets({160}), "only the connect's first read\n" + Hex(s.Frames()).toStdString());
    s.Check(Gui([] { return WindowHarness::ErrorBoxes().size(); }) == 1, "one box");
}

// DRVCTRL Set with INTPOL off and MRES "16" at 1000 pps and 200 full steps;
// DEDGE is ticked while the reply to `held` is held back. What goes out for
// DEDGE (parameter 161) and the speed shown must agree.
void TickDEdgeWhileTheSetWaits(Script& s, uint8_t held, bool reachesTheModule)
{
    Gui([&s] {
        Find<QCheckBox>(s.w, "CheckDrvCtrlIntpol")->setChecked(false);
        Find<QComboBox>(s.w, "CbDrvCtrlMRes")->setCurrentIndex(4);
        Find<QCheckBox>(s.w, "CheckDrvCtrlDEdge")->setChecked(false);
        s.w.Board().SetActualVelocityForTests(1000);
    });
    s.h.sim.HoldReplyTo(kCmdSetParameter, held);
    s.ClickWidget(Find<QPushButton>(s.w, "BtnDrvCtrlSet"));
    if (!s.Held(std::to_string(held)))
        return;
    s.ClickWidget(Find<QCheckBox>(s.w, "CheckDrvCtrlDEdge"));
    s.Until([&s] { return Find<QCheckBox>(s.w, "CheckDrvCtrlDEdge")->isChecked(); }, "DEDGE ticked");
    s.h.sim.ReleaseReply();
    s.Idle();
    const int dedge = reachesTheModule ? 1 : 0;
    const std::vector<ModuleCommand> want = {Frame(kCmdSetParameter, 160, 0), Frame(kCmdSetParameter, 161, dedge),
                                             Frame(kCmdSetParameter, 140, 4)};
    s.Check(s.Frames() == want, Expected(s.Frames(), want));
    s.Check(s.h.sim.Parameter(161) == dedge, "the module holds DEDGE as sent");
    // 0.3125 rps with single edges, twice that with double edges.
    const QString rps = reachesTheModule ? QStringLiteral("0.625") : QStringLiteral("0.313");
    s.Check(Gui([&s, rps, reachesTheModule] {
                return s.w.Board().Derived().DoubleEdge == reachesTheModule
                       && Find<TStaticText>(s.w, "StaticMotorRPS")->text() == rps;
            }),
            "the speed shown follows the module: rps "
                + Gui([&s] { return Find<TStaticText>(s.w, "StaticMotorRPS")->text(); }).toStdString());
}

// Ticked while the Set's first write waits, DEDGE goes out with the Set.
void DEdgeTickedWhileTheSetWaits(Script& s)
{
    TickDEdgeWhileTheSetWaits(s, 160, true);
}

// Ticked after its own write, while the last one waits, DEDGE has not reached
// the module, and the speed shown does not assume it.
void DEdgeTickedAfterItsWrite(Script& s)
{
    TickDEdgeWhileTheSetWaits(s, 140, false);
}

// Alt+S on Step/Dir presses Stop, and the motor stops.
void AltSStopsTheMotor(Script& s)
{
    Gui([&s] {
        s.h.ShowPage(Find<QWidget>(s.w, "TabStepDir"));
        Find<TSpinEdit>(s.w, "EditStepDirVelocity")->SetValue(1000);
    });
    s.ClickWidget(Find<QPushButton>(s.w, "BtnStepDirRun"));
    s.Idle();
    if (!s.Check(s.h.sim.ActualVelocity() != 0, "the motor turns") || !s.Focus())
        return;
    const std::size_t before = s.Frames().size();
    s.Keys("alt+s");
    s.Until([&s, before] { return s.Frames().size() >= before + 2; }, "Stop's two frames");
    s.Idle();
    const std::vector<ModuleCommand> want = {Frame(kCmdSetParameter, 5, 65535), Frame(kCmdStop, 0, 0)};
    s.Check(Tail(s.Frames(), before) == want, Expected(Tail(s.Frames(), before), want));
    s.Until([&s] { return s.h.sim.ActualVelocity() == 0; }, "the motor stopped");
    s.Check(Gui([&s] { return s.w.Board().ActualVelocity() == 0; }), "the window knows the motor was stopped");
}

// The module is unplugged while the reply to `parameter` is held back: the
// window says so once, closes the port as Close does, shows no error box,
// and takes the next click at once.
void UnplugWhileAReadWaits(Script& s, uint8_t parameter)
{
    if (!s.Held(std::to_string(parameter)))
        return;
    s.h.sim.ClosePeer();
    const QString said = QStringLiteral("The module on %1 was unplugged.").arg(s.h.sim.DevicePath());
    if (!s.Until([] { return !WindowHarness::Messages().empty(); }, "the unplug's message"))
        return;
    s.Idle();
    s.Check(Gui([] { return WindowHarness::Messages(); }) == std::vector<QString>{said}, "the message once: " + said.toStdString());
    s.Check(Gui([&s] {
                const auto* close = s.w.findChild<QAction*>(QStringLiteral("ItemInterfaceClose"));
                const auto* get = s.w.findChild<QPushButton*>(QStringLiteral("BtnDrvCtrlGet"));
                return !s.w.Board().IsOpen() && close && !close->isEnabled() && get && !get->isEnabled();
            }),
            "disconnected as after Close");
    QWidget* chopConf = Gui([&s] { return s.w.findChild<QWidget*>(QStringLiteral("TabChopConf")); });
    s.ClickTab(chopConf);
    s.Until([&s, chopConf] {
        const auto* pages = s.w.findChild<QTabWidget*>(QStringLiteral("PageControl"));
        return pages && pages->currentWidget() == chopConf;
    }, "the window takes a click");
}

void UnplugDuringTheConnect(Script& s)
{
    s.h.sim.HoldReplyTo(kCmdGetParameter, 162);
    s.ChooseSimPort();
    UnplugWhileAReadWaits(s, 162);
}

void UnplugDuringAGet(Script& s)
{
    s.h.sim.HoldReplyTo(kCmdGetParameter, 161);
    s.ClickWidget(Gui([&s] { return s.w.findChild<QPushButton*>(QStringLiteral("BtnDrvCtrlGet")); }));
    UnplugWhileAReadWaits(s, 161);
}

// What a window manager sends when the user clicks a window's close box,
// sent by a client of its own, as a window manager is one.
bool SendDeleteWindow(WId window)
{
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return false;
    }
    const auto atom = [c](const char* name) {
        xcb_intern_atom_reply_t* reply =
            xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t a = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return a;
    };
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = xcb_window_t(window);
    event.type = atom("WM_PROTOCOLS");
    event.data.data32[0] = atom("WM_DELETE_WINDOW");
    event.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(c, 0, xcb_window_t(window), XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
    xcb_flush(c);
    xcb_disconnect(c);
    return true;
}

// Opens the sweep window with a long sweep planned; with `answer`, Start's
// question is answered at once.
TSweepWindow* OpenTheSweepWindow(Script& s, int settleMs, bool answer = true)
{
    TSweepWindow* sweep = Gui([&s, settleMs, answer] {
        s.w.findChild<QAction*>(QStringLiteral("ItemToolsSweep"))->trigger();
        auto* window = s.w.findChild<TSweepWindow*>(QStringLiteral("SweepWindow"));
        const std::pair<const char*, int> plan[] = {{"EditSweepFrom", 1000}, {"EditSweepTo", 40000}, {"EditSweepSteps", 40},
                                                    {"EditSweepAcceleration", 20000}, {"EditSweepSettle", settleMs},
                                                    {"EditSweepSamples", 2}};
        for (const auto& [name, value] : plan)
            window->findChild<TSpinEdit*>(QString::fromLatin1(name))->SetValue(value);
        if (answer)
            SetMessageFormHook([](TMessageForm&) { return MessageButtonAnswer(TMessageButton::Yes); });
        return window;
    });
    if (!s.Until([sweep] { return sweep->isVisible(); }, "the sweep window shows"))
        return nullptr;
    return sweep;
}

QPushButton* SweepButton(TSweepWindow* sweep, const char* name)
{
    return Gui([sweep, name] { return sweep->findChild<QPushButton*>(QString::fromLatin1(name)); });
}

// Starts a long sweep by clicking Start (the question answered Yes); returns
// the window once the first velocity has been commanded.
TSweepWindow* StartASweep(Script& s, int settleMs)
{
    TSweepWindow* sweep = OpenTheSweepWindow(s, settleMs);
    if (!sweep)
        return nullptr;
    s.ClickWidget(SweepButton(sweep, "BtnSweepStart"));
    if (!s.Until([&s, sweep] { return sweep->Running() && s.w.Board().ActualVelocity() != 0; }, "the first velocity commanded"))
        return nullptr;
    return sweep;
}

// Starts a long sweep; returns the window once a sample read of the second
// velocity waits for its reply, held back.
TSweepWindow* StartASweepAndHoldIt(Script& s)
{
    TSweepWindow* sweep = StartASweep(s, 0);
    if (!sweep)
        return nullptr;
    if (!s.Until([sweep] { return !sweep->Runs().empty() && !sweep->Runs().back().rows.empty(); },
                 "the first velocity measured"))
        return nullptr;
    s.h.sim.HoldReplyTo(kCmdGetParameter, kParLoadWatch);
    return s.Held("206") ? sweep : nullptr;
}

// Step/Dir's Stop by its access key, Alt+S, on the main window.
bool PressStop(Script& s)
{
    Gui([&s] { s.h.ShowPage(Find<QWidget>(s.w, "TabStepDir")); });
    if (!s.Focus())
        return false;
    s.Keys("alt+s");
    return true;
}

const std::vector<ModuleCommand> kStepDirStop = {Frame(kCmdSetParameter, kParAcceleration, 65535), Frame(kCmdStop, 0, 0)};

// The frames since `from` are Step/Dir's Stop and nothing after it; the
// sweep says it was stopped and the speed boxes say the motor stands.
void ExpectStoppedByStop(Script& s, TSweepWindow* sweep, std::size_t from, const QString& standing)
{
    s.Until([sweep] { return !sweep->Running(); }, "the sweep ended");
    s.Idle();
    // Anything the sweep would still send comes within a step.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    s.Idle();
    const auto frames = Tail(s.Frames(), from);
    s.Check(frames == kStepDirStop, "Stop and nothing after it: " + Expected(frames, kStepDirStop));
    s.Until([&s] { return s.h.sim.ActualVelocity() == 0; }, "the motor stands still");
    const QString said = Gui([sweep] { return sweep->findChild<QLabel*>(QStringLiteral("LblSweepTimeLeft"))->text(); });
    s.Check(said == QStringLiteral("Stopped"), "the sweep window says it was stopped, not \"" + said.toStdString() + "\"");
    s.Check(Gui([&s] { return Find<TStaticText>(s.w, "StaticMotorRPS")->text(); }) == standing,
            "the speed boxes show the motor standing");
}

// Stop pressed while a sweep step waits out its settle time (as long as
// ten minutes): it goes out at once and ends the sweep; no Rotate follows.
void StopInASweepsSettleWait(Script& s)
{
    const QString standing = Gui([&s] { return Find<TStaticText>(s.w, "StaticMotorRPS")->text(); });
    TSweepWindow* sweep = StartASweep(s, 600000);
    if (!sweep)
        return;
    s.Until([&s, standing] { return Find<TStaticText>(s.w, "StaticMotorRPS")->text() != standing; },
            "the speed boxes show the sweep's velocity");
    s.Until([&s] { return s.w.Board().Busy() && !s.w.Board().Exchange().Busy(); }, "the step waits out its settle time");
    const std::size_t before = s.Frames().size();
    if (!PressStop(s))
        return;
    ExpectStoppedByStop(s, sweep, before, standing);
}

// Stop pressed while a sweep's read waits for its reply: it goes out as
// soon as that reply is in, before the rest of the step, and the sweep sends
// nothing more.
void StopWhileASweepsReadWaits(Script& s)
{
    const QString standing = Gui([&s] { return Find<TStaticText>(s.w, "StaticMotorRPS")->text(); });
    TSweepWindow* sweep = StartASweepAndHoldIt(s);
    if (!sweep)
        return;
    const std::size_t held = s.Frames().size();
    if (!PressStop(s))
        return;
    s.Until([&s] { return s.w.Actions().FirstWaiting(); }, "the Stop waits for the read on the line");
    s.Check(s.Frames().size() == held, "nothing goes out while the read waits");
    s.h.sim.ReleaseReply();
    ExpectStoppedByStop(s, sweep, held, standing);
}

// The motor was turning and is stopped: the last frames are the Stop
// button's, and the module's motor comes to a standstill.
void ExpectTheSweepStopped(Script& s, TSweepWindow* sweep)
{
    s.Until([sweep] { return !sweep->Running(); }, "the run ended");
    s.Idle();
    const std::vector<ModuleCommand> stop = {Frame(kCmdSetParameter, kParAcceleration, 20000), Frame(kCmdStop, 0, 0)};
    s.Check(Tail(s.Frames(), s.Frames().size() - 2) == stop, Expected(s.Frames(), stop));
    s.Until([&s] { return s.h.sim.ActualVelocity() == 0; }, "the motor stands still");
    s.Check(Gui([sweep] { return sweep->findChild<QLabel*>(QStringLiteral("LblSweepTimeLeft"))->text(); })
                == QStringLiteral("Stopped"),
            "stopped, not failed");
}

// Cancel clicked while a sample read waits: the read completes, and the run
// stops the motor before its next exchange.
void CancelDuringASweep(Script& s)
{
    TSweepWindow* sweep = StartASweepAndHoldIt(s);
    if (!sweep)
        return;
    s.ClickWidget(Gui([sweep] { return sweep->findChild<QPushButton*>(QStringLiteral("BtnSweepCancel")); }));
    s.Until([sweep] { return sweep->StopRequested(); }, "the Cancel click seen");
    s.h.sim.ReleaseReply();
    ExpectTheSweepStopped(s, sweep);
}

// The sweep window's close box (the window system's close request) during
// a read: the same as Cancel, and the window hides.
void CloseTheSweepWindowDuringASweep(Script& s)
{
    TSweepWindow* sweep = StartASweepAndHoldIt(s);
    if (!sweep)
        return;
    // Now and then the first request is not acted on (seen with a bare X
    // server, no window manager); a user would click the close box again.
    const WId id = Gui([sweep] { return sweep->winId(); });
    for (int i = 0; i < 10 && Gui([sweep] { return sweep->isVisible(); }); ++i) {
        s.Check(SendDeleteWindow(id), "the close request went out");
        for (int w = 0; w < 10 && Gui([sweep] { return sweep->isVisible(); }); ++w)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    s.Until([sweep] { return !sweep->isVisible() && sweep->StopRequested(); }, "the sweep window closed");
    s.h.sim.ReleaseReply();
    ExpectTheSweepStopped(s, sweep);
}

// File > Record status... chosen with real clicks while the poll runs, and
// a pipe given as the file: the window says "File write error!" at once and
// polls on. A window that waited in open() for a reader would stop polling;
// a reader then comes and leaves, so that such a window ends (SIGPIPE) or
// fails here instead of hanging the test.
void RecordIntoAPipe(Script& s)
{
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("plot.csv"));
    s.Check(mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0, "a pipe made");
    Gui([&s] { s.h.ShowPage(Find<QWidget>(s.w, "TabGraph")); });
    s.Check(s.h.sim.WaitForFrames(s.Frames().size() + 10, kDeadlineMs), "the poll runs");
    Gui([&fifo] {
        TFileDialog::SetHook([fifo](const TFileDialog&) -> std::optional<QString> { return fifo; });
    });
    if (s.OpenMenu(Find<QMenu>(s.w, "MenuFile")))
        s.ClickItem(Find<QMenu>(s.w, "MenuFile"), Find<QAction>(s.w, "ItemFileRecord"));
    // Only the window's thread sends poll frames: they go on while it is free.
    const std::size_t clicked = s.Frames().size();
    if (!s.Check(s.h.sim.WaitForFrames(clicked + 20, 10000), "the poll goes on after the click")) {
        const int reader = ::open(QFile::encodeName(fifo).constData(), O_RDONLY | O_NONBLOCK);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        ::close(reader);
    }
    s.Until([] { return WindowHarness::Messages() == std::vector<QString>{QStringLiteral("File write error!")}; },
            "\"File write error!\" shown");
    s.Check(Gui([&s] { return !s.w.StatusRecorder().Recording(); }), "nothing records");
    const std::size_t shown = s.Frames().size();
    s.Check(s.h.sim.WaitForFrames(shown + 10, kDeadlineMs), "the poll goes on after the message");
    Gui([] {
        TFileDialog::SetHook({});
        WindowHarness::Messages().clear();
    });
    Gui([&s] { s.h.ShowPage(Find<QWidget>(s.w, "TabDrvCtrl1")); });
    s.Idle();
}

// Exit during a sweep whose module has stopped answering: the Stop frames
// still go out on the way, but their unanswered waits do not hold the exit
// up for the reply's limit each.
void ExitDuringASweepWithASilentModule(Script& s)
{
    TSweepWindow* sweep = StartASweep(s, 600000);
    if (!sweep)
        return;
    s.h.sim.SetSilent(true);
    Gui([&s] {
        s.w.raise();
        s.w.activateWindow();
    });
    if (!s.OpenMenu(Find<QMenu>(s.w, "MenuFile")))
        return;
    const std::size_t before = s.Frames().size();
    const Clock::time_point clicked = Clock::now();
    s.ClickItem(Find<QMenu>(s.w, "MenuFile"), Find<QAction>(s.w, "ItemFileExit"));
    if (!s.Until([&s] { return !s.w.isVisible() && s.w.GraphPage().GraphBitmap() == nullptr; }, "the window closed"))
        return;
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - clicked).count();
    s.Check(took < kReplyTimeoutMs, "the window closed " + std::to_string(took) + " ms after Exit, not at once");
    s.Idle();
    const std::vector<ModuleCommand> stop = {Frame(kCmdSetParameter, kParAcceleration, 20000), Frame(kCmdStop, 0, 0)};
    s.Check(Tail(s.Frames(), before) == stop, "the Stop frames went out: " + Expected(Tail(s.Frames(), before), stop));
}

// The box on top of the others, and every box of the program shown.
QWidget* TopBox()
{
    return Gui([] { return QApplication::activeModalWidget(); });
}

int BoxesShown()
{
    return Gui([] {
        int n = 0;
        for (QWidget* w : QApplication::topLevelWidgets())
            n += w->isVisible() && (qobject_cast<TMessageForm*>(w) || qobject_cast<QMessageBox*>(w)) ? 1 : 0;
        return n;
    });
}

// On the window's thread.
QString TopBoxText()
{
    QWidget* box = QApplication::activeModalWidget();
    if (auto* form = qobject_cast<TMessageForm*>(box))
        return form->Message->text();
    if (auto* message = qobject_cast<QMessageBox*>(box))
        return message->text();
    return QString();
}

// How far apart the centres of two windows' frames lie.
int CentresApart(QWidget* a, QWidget* b)
{
    return Gui([a, b] { return (a->frameGeometry().center() - b->frameGeometry().center()).manhattanLength(); });
}

// Start's question opens over the sweep window; an unplug while it is open
// calls it off, and the unplug's box is the only one shown.
void UnplugWhileStartsQuestionIsOpen(Script& s)
{
    TSweepWindow* sweep = OpenTheSweepWindow(s, 0, false);
    if (!sweep)
        return;
    const TMessageFormHook previous = Gui([] { return SetMessageFormHook({}); });
    s.ClickWidget(SweepButton(sweep, "BtnSweepStart"));
    if (s.Until([] { return qobject_cast<TMessageForm*>(QApplication::activeModalWidget()) != nullptr; }, "the question")) {
        QWidget* question = TopBox();
        s.Check(Gui([] { return TopBoxText(); }).endsWith(QStringLiteral("Start?")), "Start's question");
        s.Check(CentresApart(question, sweep) < 40, "centred on the sweep window");
        const std::size_t before = s.Frames().size();
        s.h.sim.ClosePeer();
        const QString said = QStringLiteral("The module on %1 was unplugged.").arg(s.h.sim.DevicePath());
        if (s.Until([said] { return TopBoxText() == said; },
                    "the unplug's box")) {
            s.Check(BoxesShown() == 1, "the question was called off: one box");
            s.Keys("Return");
            s.Until([] { return QApplication::activeModalWidget() == nullptr; }, "the box closed");
        }
        s.Check(!Gui([sweep] { return sweep->Running(); }), "no run");
        s.Check(s.Frames().size() == before, "nothing sent");
    }
    Gui([previous] { SetMessageFormHook(previous); });
}

// An unplug while "The board does not respond!" is open: its box comes
// after that one, not on top of it, and both are centred on the main window.
void UnplugWhileTheNoAnswerBoxIsOpen(Script& s)
{
    const TMessageFormHook previous = Gui([] { return SetMessageFormHook({}); });
    Gui([] { TApplication::SetErrorSink(nullptr); });
    s.h.sim.SetSilent(true);
    s.ClickWidget(Find<QPushButton>(s.w, "BtnDrvCtrlGet"));
    if (s.Until([] { return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()) != nullptr; }, "the box")) {
        QWidget* first = TopBox();
        s.Check(CentresApart(first, &s.w) < 40, "the error box is centred on the main window " + std::to_string(CentresApart(first, &s.w)));
        s.h.sim.ClosePeer();
        s.Until([&s] { return !s.w.Board().IsOpen(); }, "the port closed");
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        s.Check(BoxesShown() == 1 && TopBox() == first, "no second box on top");
        s.Keys("Return");
        const QString said = QStringLiteral("The module on %1 was unplugged.").arg(s.h.sim.DevicePath());
        if (s.Until([said] { return TopBoxText() == said; },
                    "the unplug's box after it")) {
            s.Check(CentresApart(TopBox(), &s.w) < 40, "centred alike");
            s.Keys("Return");
            s.Until([] { return QApplication::activeModalWidget() == nullptr; }, "the box closed");
        }
    }
    Gui([previous] {
        SetMessageFormHook(previous);
        TApplication::SetErrorSink([](const QString& text) { WindowHarness::ErrorBoxes().push_back(text); });
    });
}

// Ctrl+Tab, Ctrl+Shift+Tab, Ctrl+PgDn and Ctrl+PgUp change pages from every
// kind of field, a list among them, and never the field's value.
void PageKeysFromEveryField(Script& s)
{
    if (!s.Focus())
        return;
    Gui([&s] { Find<QComboBox>(s.w, "CbChopConfTbl")->setCurrentIndex(2); });  // "36 clocks"
    const struct {
        const char* field;
        const char* keys;
        int step;
    } presses[] = {
        {"CbChopConfTbl", "ctrl+Tab", 1},           {"CbChopConfTbl", "ctrl+shift+Tab", -1},
        {"CbChopConfTbl", "ctrl+Page_Down", 1},     {"CbChopConfTbl", "ctrl+Page_Up", -1},
        {"EditChopConfHEnd", "ctrl+Page_Up", -1},   {"EditChopConfHEnd", "ctrl+Page_Down", 1},
        {"EditChopConfHEnd", "ctrl+Tab", 1},        {"CheckDrvCtrlIntpol", "ctrl+shift+Tab", -1},
        {"EditStepDirVelocity", "ctrl+Tab", 1},     {"EditStepDirVelocity", "ctrl+Page_Up", -1},
    };
    const auto valueOf = [&s](const char* field) {
        QWidget* widget = Find<QWidget>(s.w, field);
        if (auto* list = qobject_cast<QComboBox*>(widget))
            return QString::number(list->currentIndex());
        if (auto* check = qobject_cast<QCheckBox*>(widget))
            return QString::number(check->isChecked());
        return static_cast<TSpinEdit*>(widget)->Text();
    };
    for (const auto& press : presses) {
        const std::string what = std::string(press.keys) + " in " + press.field;
        const int count = Gui([&s] { return Find<QTabWidget>(s.w, "PageControl")->count(); });
        const int from = Gui([&s, &press] {
            QWidget* field = Find<QWidget>(s.w, press.field);
            auto* pages = Find<QTabWidget>(s.w, "PageControl");
            for (QWidget* page = field; page; page = page->parentWidget())
                if (pages->indexOf(page) >= 0)
                    s.h.ShowPage(page);
            field->setFocus(Qt::TabFocusReason);
            return pages->currentIndex();
        });
        // A spin edit's focus is its line edit's.
        if (!s.Until([&s, &press] {
                    const QWidget* focus = QApplication::focusWidget();
                    return focus && (focus == Find<QWidget>(s.w, press.field) || focus->parentWidget() == Find<QWidget>(s.w, press.field));
                },
                     "the focus in " + std::string(press.field)))
            return;
        const QString before = Gui([&] { return valueOf(press.field); });
        s.Keys(press.keys);
        const int to = (from + press.step + count) % count;
        s.Until([&s, to] { return Find<QTabWidget>(s.w, "PageControl")->currentIndex() == to; }, what + " changes the page");
        s.Check(Gui([&] { return valueOf(press.field); }) == before, what + " changed the value from " + before.toStdString());
    }
}

struct Scenario
{
    const char* name;
    bool connected;  // connected by the program before the script starts
    void (*run)(Script&);
    int misses = 0;  // exchanges the scenario means to end without a reply
    int boxes = 0;   // "The board does not respond!" boxes it means to see
};

const Scenario kScenarios[] = {
    {"CloseDuringTheConnect", false, &CloseDuringTheConnect},
    {"GetDuringTheConnect", false, &GetDuringTheConnect},
    {"ResetWhile182IsRead", true, &ResetWhile182IsRead},
    {"RegisterTabDuringACycle", true, &RegisterTabDuringACycle},
    {"LoadWhilePolling", true, &LoadWhilePolling},
    {"DirectCommandWhileAPollReadWaits", true, &DirectCommandWhileAPollReadWaits},
    {"ExitDuringAWait", true, &ExitDuringAWait, 1},
    {"ExitDuringAConnectToASilentModule", false, &ExitDuringAConnectToASilentModule, 1},
    {"ConnectGetAndSetWithASilentModule", false, &ConnectGetAndSetWithASilentModule, 1, 1},
    {"DEdgeTickedWhileTheSetWaits", true, &DEdgeTickedWhileTheSetWaits},
    {"DEdgeTickedAfterItsWrite", true, &DEdgeTickedAfterItsWrite},
    {"AltSStopsTheMotor", true, &AltSStopsTheMotor},
    {"UnplugDuringTheConnect", false, &UnplugDuringTheConnect},
    {"UnplugDuringAGet", true, &UnplugDuringAGet},
    {"CancelDuringASweep", true, &CancelDuringASweep},
    {"CloseTheSweepWindowDuringASweep", true, &CloseTheSweepWindowDuringASweep},
    {"RecordIntoAPipe", true, &RecordIntoAPipe},
    {"StopInASweepsSettleWait", true, &StopInASweepsSettleWait},
    {"StopWhileASweepsReadWaits", true, &StopWhileASweepsReadWaits},
    {"ExitDuringASweepWithASilentModule", true, &ExitDuringASweepWithASilentModule, 2},
    {"UnplugWhileStartsQuestionIsOpen", true, &UnplugWhileStartsQuestionIsOpen},
    {"UnplugWhileTheNoAnswerBoxIsOpen", true, &UnplugWhileTheNoAnswerBoxIsOpen, 1},
    {"PageKeysFromEveryField", false, &PageKeysFromEveryField},
};

void PrintTo(const Scenario& scenario, std::ostream* os)
{
    *os << scenario.name;
}

class RealInput : public ::testing::TestWithParam<Scenario>
{
};

TEST_P(RealInput, Scenario)
{
    const Scenario& scenario = GetParam();
    // A reply held past the exchange's limit ends the exchange: such a run
    // shows nothing about the input and is tried again.
    for (int attempt = 1;; ++attempt) {
        WindowHarness h(scenario.connected);
        TFormEval953Main& w = *h.window;
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w, kDeadlineMs));
        int missed = 0;
        auto previous = w.Board().Exchange().OnIdle;
        w.Board().Exchange().OnIdle = [&] {
            if (!w.Board().Exchange().ReplyReady && w.Board().Comm().Enabled())
                ++missed;
            previous();
        };
        h.sim.ClearFrames();

        Script script{h, w, {}, {}};
        std::atomic<bool> done{false};
        std::thread runner([&] {
            scenario.run(script);
            h.sim.ReleaseReply();
            done = true;
        });
        while (!done)
            QTest::qWait(10);
        runner.join();
        w.Board().Exchange().OnIdle = previous;

        if ((missed > scenario.misses || !script.inconclusive.empty()) && attempt < 3) {
            std::fprintf(stderr, "attempt %d: %s; again\n", attempt,
                         script.inconclusive.empty() ? "a held reply outlasted the exchange's limit"
                                                     : script.inconclusive.c_str());
            continue;
        }
        EXPECT_LE(missed, scenario.misses) << "a reply was missed in every attempt";
        if (!script.inconclusive.empty())
            ADD_FAILURE() << script.inconclusive << ", in every attempt";
        for (const std::string& failure : script.failures)
            ADD_FAILURE() << failure;
        const std::vector<QString> boxes = WindowHarness::ErrorBoxes();
        EXPECT_EQ(boxes, std::vector<QString>(static_cast<std::size_t>(scenario.boxes),
                                              QStringLiteral("The board does not respond!")));
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(Xvfb, RealInput, ::testing::ValuesIn(kScenarios),
                         [](const ::testing::TestParamInfo<Scenario>& info) { return std::string(info.param.name); });

// An X server of our own on a free display, for this process only.
class TXServer
{
public:
    bool Start()
    {
        int fds[2];
        if (pipe(fds) != 0)
            return false;
        pid_ = fork();
        if (pid_ == 0) {
            prctl(PR_SET_PDEATHSIG, SIGTERM);  // never outlives the test
            close(fds[0]);
            const std::string fd = std::to_string(fds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp",
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        if (pid_ < 0) {
            close(fds[0]);
            return false;
        }
        // Xvfb writes the display number once it accepts connections.
        std::string number;
        char c = 0;
        while (read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        close(fds[0]);
        if (number.empty())
            return false;
        setenv("DISPLAY", (":" + number).c_str(), 1);
        return true;
    }
    ~TXServer()
    {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }

private:
    pid_t pid_ = -1;
};

} // namespace

// Read by the leak checker of sanitizer builds: libdbus, which the xcb
// platform loads, keeps a buffer for the life of the process.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libdbus-1.so\n";
}

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();
    TXServer server;
    if (!server.Start()) {
        std::fprintf(stderr, "cannot start Xvfb (packages xvfb and xdotool, see tools/install-deps)\n");
        return 1;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    TApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    return RUN_ALL_TESTS();
}
