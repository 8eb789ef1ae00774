#include "app/QRXM_DB718Main.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

#include "app/calc/SpeedGroup.h"
#include "app/frames/FrameWindow.h"
#include "app/stepdir/StepDirPage.h"
#include "board/Board.h"
#include "app/sweep/SweepWindow.h"
#include "toolkit/Application.h"

void TFormEval953Main::BuildToolsMenu()
{
    QMenu* menuTools = menuBar()->addMenu(QStringLiteral("Tools"));
    menuTools->setObjectName(QStringLiteral("MenuTools"));
    itemToolsSweep_ = menuTools->addAction(QStringLiteral("loadWatch sweep..."), this,
                                           [this] { RunHandler([this] { ItemToolsSweepClick(); }); });
    itemToolsSweep_->setObjectName(QStringLiteral("ItemToolsSweep"));
    menuTools->addAction(QStringLiteral("Frames..."), this, [this] { RunHandler([this] { ItemToolsFramesClick(); }); })
        ->setObjectName(QStringLiteral("ItemToolsFrames"));
}

void TFormEval953Main::ItemToolsFramesClick()
{
    if (!frameWindow_) {
        frameWindow_ = new TFrameWindow(*board_, *actions_, this);
        frameWindow_->SetConnected(itemToolsSweep_->isEnabled());
        frameWindow_->PlaceBeside(this);
    }
    frameWindow_->show();
    frameWindow_->raise();
    frameWindow_->activateWindow();
}

void TFormEval953Main::ItemToolsSweepClick()
{
    if (!sweepWindow_) {
        sweepWindow_ = new TSweepWindow(*board_, *actions_, this);
        sweepWindow_->SetConnected(itemToolsSweep_->isEnabled());
        sweepWindow_->PlaceBeside(this);
        // The poll gives the link up while a sweep runs (PollMayGoOn) and
        // takes it back after, unless the window is closing.
        connect(sweepWindow_, &TSweepWindow::RunEnded, this, [this] {
            if (closeRequested_ || formClosed_)
                return;
            RunHandler([this] { PageControlChange(); });
            // A recording paused by the sweep goes on only with the poll.
            if (!PollPending)
                StopStatusRecording();
        });
        // Step/Dir's speed shows what the sweep commands.
        connect(sweepWindow_, &TSweepWindow::VelocityCommanded, this, [this] { stepDirPage_->Speed().CbMotorFullStepsChange(); });
        connect(sweepWindow_, &TSweepWindow::StopNotSent, this, [this](std::int32_t acceleration) {
            // Unplugged: the Stop goes out first when this port is chosen again.
            if (!board_->IsOpen() || board_->PortLost())
                owedStop_ = TOwedStop{board_->PortPath(), acceleration};
        });
    }
    sweepWindow_->show();
    sweepWindow_->raise();
    sweepWindow_->activateWindow();
}

bool TFormEval953Main::SweepRunning() const
{
    return sweepWindow_ && sweepWindow_->Running();
}

void TFormEval953Main::StopSweepThen(std::function<void()> then)
{
    if (!sweepWindow_) {
        if (then)
            then();
        return;
    }
    sweepWindow_->StopRun(std::move(then));
}
