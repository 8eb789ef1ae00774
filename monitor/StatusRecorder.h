#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

#include "monitor/StatusReading.h"

// Writes one CSV row per status reading to a file the user chose. Rows are
// on disk at most a second after they were taken, so an unplug or a crash
// loses no more than that; a write that fails ends the recording, and the
// file then ends with the last whole row.
//
// The file is placed as the tool's other files are (settings, exports):
// only a regular file is written, never a pipe or a device, so nothing
// waits for a reader; links are followed as the kernel would follow them,
// and a replaced file keeps its owner, group and permission bits.
class TStatusRecorder : public QObject
{
    Q_OBJECT
public:
    explicit TStatusRecorder(QObject* parent = nullptr);
    ~TStatusRecorder() override;
    TStatusRecorder(const TStatusRecorder&) = delete;
    TStatusRecorder& operator=(const TStatusRecorder&) = delete;

    // Starts a recording with its header row; the clock of the rows starts
    // here. An existing file is replaced only once the new header is on disk.
    // False when the file cannot be written: nothing is recording then, and
    // Refusal() says why when a link was refused.
    bool Start(const QString& fileName);
    // Writes what is left and closes the file. Nothing happens when no
    // recording runs.
    void Stop();

    bool Recording() const { return fd_ >= 0; }
    QString FileName() const { return fileName_; }
    qint64 Rows() const { return rows_; }
    // "PATH is a link owned by another user." after a refused Start; empty
    // otherwise.
    QString Refusal() const { return refusal_; }
    // The system's word for the last failure ("No space left on device").
    QString FailureReason() const { return reason_; }

    void Append(const StatusReading& reading);
    void Flush();

    static constexpr int kFlushIntervalMs = 1000;

signals:
    void RecordingChanged(bool recording);
    // A row could not be written; the recording has already stopped.
    void WriteFailed();

private:
    // Writes the rows held back; false when that failed.
    bool WriteRows();
    bool Close();
    void Fail();

    int fd_ = -1;
    QByteArray held_;  // whole rows not yet written
    qint64 size_ = 0;       // bytes in the file, every one of them in whole rows
    QString fileName_;
    QString refusal_;
    QString reason_;
    QElapsedTimer clock_;
    QTimer flushTimer_;
    qint64 lastFlushMs_ = 0;
    qint64 rows_ = 0;
};
