#pragma once

#include <QElapsedTimer>
#include <QFile>
#include <QObject>
#include <QString>
#include <QTimer>

#include "monitor/StatusReading.h"

// Writes one CSV row per status reading to a file the user chose. Rows are
// on disk at most a second after they were taken, so an unplug or a crash
// loses no more than that; a write that fails ends the recording.
class TStatusRecorder : public QObject
{
    Q_OBJECT
public:
    explicit TStatusRecorder(QObject* parent = nullptr);
    ~TStatusRecorder() override;

    // Starts a recording with its header row; the clock of the rows starts
    // here. An existing file is replaced only once the new header is on disk.
    // False when the file cannot be written: nothing is recording then.
    bool Start(const QString& fileName);
    // Flushes and closes the file. Nothing happens when no recording runs.
    void Stop();

    bool Recording() const { return file_.isOpen(); }
    QString FileName() const { return fileName_; }
    qint64 Rows() const { return rows_; }

    void Append(const StatusReading& reading);
    void Flush();

    static constexpr int kFlushIntervalMs = 1000;

signals:
    void RecordingChanged(bool recording);
    // A row could not be written; the recording has already stopped.
    void WriteFailed();

private:
    bool Write(const QByteArray& bytes);
    bool OpenReplacing(const QString& fileName);
    void Fail();

    QFile file_;
    QString fileName_;
    QElapsedTimer clock_;
    QTimer flushTimer_;
    qint64 lastFlushMs_ = 0;
    qint64 rows_ = 0;
};
