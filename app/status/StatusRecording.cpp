#include "app/QRXM_DB718Main.h"

#include <QAction>
#include <QLabel>

#include "app/msgbox/QRXLMsgBox.h"
#include "monitor/StatusRecorder.h"
#include "toolkit/Application.h"

void TFormEval953Main::BuildRecording()
{
    Recorder = new TStatusRecorder(this);
    connect(this, &TFormEval953Main::StatusReadingReady, Recorder, &TStatusRecorder::Append);

    // Beside the scale, outside what a picture of the graph shows.
    LblGraphRecording = new QLabel(QStringLiteral("\u25CF REC"), TabGraph);
    LblGraphRecording->setObjectName(QStringLiteral("LblGraphRecording"));
    LblGraphRecording->setGeometry(482, 4, 34, 14);
    LblGraphRecording->setStyleSheet(QStringLiteral("color: #FF0000;"));
    LblGraphRecording->setAccessibleName(QStringLiteral("Recording status"));
    LblGraphRecording->hide();

    connect(Recorder, &TStatusRecorder::RecordingChanged, this, [this](bool recording) {
        ItemFileRecord->setChecked(recording);
        LblGraphRecording->setVisible(recording);
        LblGraphRecording->setToolTip(recording ? Recorder->FileName() : QString());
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
