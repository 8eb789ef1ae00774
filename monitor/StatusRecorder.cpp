#include "monitor/StatusRecorder.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <cstdio>

#include "monitor/StatusCsv.h"

TStatusRecorder::TStatusRecorder(QObject* parent)
    : QObject(parent)
{
    flushTimer_.setSingleShot(true);
    flushTimer_.setTimerType(Qt::PreciseTimer);  // a coarse one may come late
    connect(&flushTimer_, &QTimer::timeout, this, &TStatusRecorder::Flush);
}

TStatusRecorder::~TStatusRecorder()
{
    // No signals from a dying object; the file is still completed.
    const QSignalBlocker quiet(this);
    Stop();
}

bool TStatusRecorder::Start(const QString& fileName)
{
    Stop();
    rows_ = 0;
    fileName_ = fileName;
    if (!OpenReplacing(fileName))
        return false;
    clock_.start();
    lastFlushMs_ = 0;
    emit RecordingChanged(true);
    return true;
}

bool TStatusRecorder::OpenReplacing(const QString& fileName)
{
    const QFileInfo target(fileName);
    // A device or a pipe (a live plotter, say) is written as it is; a regular
    // file the user has is kept until the new one holds its header.
    if (target.exists() && !target.isFile()) {
        file_.setFileName(fileName);
        if (!file_.open(QIODevice::WriteOnly))
            return false;
        if (Write(StatusCsvHeader()) && file_.flush())
            return true;
        file_.close();
        return false;
    }
    const QString temp = QStringLiteral("%1.%2.part").arg(target.absoluteFilePath()).arg(QCoreApplication::applicationPid());
    file_.setFileName(temp);
    if (!file_.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return false;
    // A replaced recording keeps who may read it.
    if (target.exists())
        file_.setPermissions(target.permissions());
    // The open descriptor follows the file through the rename.
    const bool ok = Write(StatusCsvHeader()) && file_.flush() &&
                    std::rename(QFile::encodeName(temp).constData(),
                                QFile::encodeName(target.absoluteFilePath()).constData()) == 0;
    if (!ok) {
        file_.close();
        QFile::remove(temp);
        return false;
    }
    return true;
}

void TStatusRecorder::Stop()
{
    if (!file_.isOpen())
        return;
    flushTimer_.stop();
    const bool flushed = file_.flush();
    file_.close();
    emit RecordingChanged(false);
    if (!flushed)
        emit WriteFailed();
}

void TStatusRecorder::Append(const StatusReading& reading)
{
    if (!file_.isOpen())
        return;
    const qint64 now = clock_.elapsed();
    if (!Write(StatusCsvRow(now, reading))) {
        Fail();
        return;
    }
    ++rows_;
    // A steady poll flushes here; the timer covers a poll that has stopped.
    if (now - lastFlushMs_ >= kFlushIntervalMs)
        Flush();
    else if (!flushTimer_.isActive())
        flushTimer_.start(int(kFlushIntervalMs - (now - lastFlushMs_)));
}

void TStatusRecorder::Flush()
{
    if (!file_.isOpen())
        return;
    flushTimer_.stop();
    lastFlushMs_ = clock_.elapsed();
    if (!file_.flush())
        Fail();
}

bool TStatusRecorder::Write(const QByteArray& bytes)
{
    return file_.write(bytes) == bytes.size();
}

void TStatusRecorder::Fail()
{
    flushTimer_.stop();
    file_.close();
    emit RecordingChanged(false);
    emit WriteFailed();
}
