#include "app/QRXM_DB718Main.h"

#include <QCoreApplication>
#include <QTabWidget>

#include "app/graph/GraphPage.h"
#include "app/status/StatusPage.h"
#include "board/Board.h"
#include "app/StatusPoll.h"

void PostStatusPoll(QObject* window)
{
    QCoreApplication::postEvent(window, new QEvent(static_cast<QEvent::Type>(WM_STATUS_POLL)));
}

void TFormEval953Main::PageControlChange()
{
    if (PollPageShowing() && board_->IsOpen()) {
        // One poll message circulates at most: switching between the two
        // poll pages must not start a second loop.
        if (PollPending)
            return;
        PollPending = true;
        PostStatusPoll(this);
    }
}

bool TFormEval953Main::PollPageShowing() const
{
    QWidget* page = PageControl->currentWidget();
    return page == statusPage_ || page == graphPage_;
}

bool TFormEval953Main::PollMayGoOn() const
{
    // A sweep owns the link while it runs; the poll resumes after it.
    return PollPageShowing() && board_->IsOpen() && !SweepRunning();
}

// Each value reaches the status page as soon as its reply is in (its
// ShowStatus, on the board's signal), so a cycle that stops half way still
// shows what it read.
StatusReading TFormEval953Main::RunStatusCycle()
{
    return board_->ReadStatus([this] { return PollMayGoOn(); });
}

void TFormEval953Main::WMStatusPoll()
{
    try {
        RunStatusCycle();
    } catch (const EStatusStopped&) {
        // A sweep has the link: a recording pauses with the poll and goes on
        // after it (the sweep's end starts the poll again).
        PollPending = false;
        if (!SweepRunning())
            StopStatusRecording();
        return;
    } catch (...) {
        // The loop stops silently; a page change starts it again. A
        // recording ends with it, its file complete.
        PollPending = false;
        StopStatusRecording();
        return;
    }
    PostStatusPoll(this);
}
