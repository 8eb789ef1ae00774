#include "app/QRXM_DB718Main.h"

#include <QAction>

#include "app/graph/GraphPage.h"
#include "app/msgbox/QRXLMsgBox.h"
#include "monitor/StatusRecorder.h"
#include "toolkit/Application.h"

void TFormEval953Main::BuildRecording()
{
    Recorder = new TStatusRecorder(this);
    connect(this, &TFormEval953Main::StatusReadingReady, Recorder, &TStatusRecorder::Append);

    connect(Recorder, &TStatusRecorder::RecordingChanged, this, [this](bool recording) {
        ItemFileRecord->setChecked(recording);
        graphPage_->ShowRecording(recording, Recorder->FileName());
    });
    // A row fails inside a poll cycle: the box waits until the cycle has ended.
    connect(Recorder, &TStatusRecorder::WriteFailed, this, [] { RunHandler([] { ShowFileWriteError(); }); }, Qt::QueuedConnection);
}

void TFormEval953Main::ItemFileRecordClick()
{
    // The click toggled the check mark; the recorder decides what it shows.
    ItemFileRecord->setChecked(Recorder->Recording());
    if (Recorder->Recording()) {
        Recorder->Stop();
        return;
    }
    if (!RecordDialog.Execute(this))
        return;
    if (!Recorder->Start(RecordDialog.FileName))
        ShowFileWriteError(Recorder->Refusal());
}

void TFormEval953Main::StopStatusRecording()
{
    if (Recorder)
        Recorder->Stop();
}
