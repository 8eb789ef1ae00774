// A load's Sets read each field as its write goes out, as a Set button's
// do: a field the user changes while an earlier write of the group waits
// reaches the module, and the displays follow what the module got.

#include <QCheckBox>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "board/Board.h"
#include "monitor/LiveHelpers.h"
#include "toolkit/TSpinEdit.h"
#include "toolkit/TStaticText.h"

namespace {

TEST(LoadWhileEditing, AFieldChangedDuringTheLoadsSetGoesOutAsItStandsThen)
{
    WindowHarness h;
    TFormEval953Main& w = *h.window;
    ASSERT_TRUE(w.ConnectedPortItem()) << "the window did not connect to the simulated module";
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("load.953"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[DRVCTRL]\r\nIntpol=0\r\nDEdge=0\r\nMStepRes=4\r\n"
                   "[LWSCONF]\r\nCS=10\r\n[Special]\r\nRsense=0.33\r\nFullsteps=200\r\n");
    }
    w.Board().SetActualVelocityForTests(1000);
    h.sim.ClearFrames();
    // DEDGE ticked while INTPOL's write waits; CS changed after its own write.
    h.sim.HoldReplyTo(kCmdSetParameter, 160);
    live::ActWhen tick([&] { return h.sim.WaitReplyHeld(0); }, [&] {
        Find<QCheckBox>(w, "CheckDrvCtrlDEdge")->setChecked(true);
        h.sim.HoldReplyTo(kCmdSetParameter, 6);
        h.sim.ReleaseReply();
    });
    live::ActWhen change([&] { return tick.Done() && h.sim.WaitReplyHeld(0); }, [&] {
        Find<TSpinEdit>(w, "EditLWSConfCurrentScale")->SetValue(31);
        h.sim.ReleaseReply();
    });
    // What File > Load... runs once its dialog has given the file.
    w.RunBoardAction([&] { w.LoadConfiguration(path); });
    ASSERT_TRUE(tick.Done() && change.Done());
    const auto frames = h.sim.Frames();
    const auto sent = [&frames](uint8_t parameter) {
        for (const ModuleCommand& f : frames)
            if (f[1] == kCmdSetParameter && f[2] == parameter)
                return f;
        return ModuleCommand{};
    };
    EXPECT_EQ(frames.size(), 25u) << Hex(frames).toStdString();
    EXPECT_EQ(sent(161), Frame(kCmdSetParameter, 161, 1));
    EXPECT_EQ(sent(6), Frame(kCmdSetParameter, 6, 10));
    EXPECT_EQ(h.sim.Parameter(161), 1);
    EXPECT_TRUE(w.Board().Derived().DoubleEdge);
    // 1000 pps, "16", 200 full steps, double edges
    EXPECT_EQ(Find<TStaticText>(w, "StaticMotorRPS")->text(), QStringLiteral("0.625"));
    EXPECT_EQ(w.Board().Derived().CurrentScale, 10u) << "CS 31 came after its write";
    EXPECT_EQ(Find<TSpinEdit>(w, "EditLWSConfCurrentScale")->Value(), 31);
    EXPECT_TRUE(WindowHarness::ErrorBoxes().empty());
}

} // namespace
