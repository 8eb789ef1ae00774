#include "monitor/StatusRecorder.h"

#include "monitor/StatusCsv.h"
#include "base/WholeFile.h"

namespace {

// Rows held back at most, should a poll run faster than a second allows for.
constexpr qsizetype kHeldBytes = 16 * 1024;

} // namespace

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
    refusal_.clear();
    reason_.clear();
    const QByteArray header = StatusCsvHeader();
    fd_ = OpenGrowingFile(fileName, header, &refusal_, &reason_);
    if (fd_ < 0)
        return false;
    size_ = header.size();
    held_.clear();
    clock_.start();
    lastFlushMs_ = 0;
    emit RecordingChanged(true);
    return true;
}

void TStatusRecorder::Stop()
{
    if (fd_ < 0)
        return;
    flushTimer_.stop();
    const bool written = WriteRows();
    // A failed close can be the first word of a failed write.
    const bool closed = Close();
    emit RecordingChanged(false);
    if (!written || !closed)
        emit WriteFailed();
}

void TStatusRecorder::Append(const StatusReading& reading)
{
    if (fd_ < 0)
        return;
    const qint64 now = clock_.elapsed();
    held_ += StatusCsvRow(now, reading);
    ++rows_;
    // A steady poll flushes here; the timer covers a poll that has stopped.
    if (now - lastFlushMs_ >= kFlushIntervalMs || held_.size() >= kHeldBytes)
        Flush();
    else if (!flushTimer_.isActive())
        flushTimer_.start(int(kFlushIntervalMs - (now - lastFlushMs_)));
}

void TStatusRecorder::Flush()
{
    if (fd_ < 0)
        return;
    flushTimer_.stop();
    lastFlushMs_ = clock_.elapsed();
    if (!WriteRows())
        Fail();
}

bool TStatusRecorder::WriteRows()
{
    const int error = AppendRows(fd_, size_, held_);
    held_.clear();
    if (error != 0)
        reason_ = qt_error_string(error);
    return error == 0;
}

bool TStatusRecorder::Close()
{
    const int error = CloseGrowingFile(fd_);
    if (error != 0)
        reason_ = qt_error_string(error);
    fd_ = -1;
    return error == 0;
}

void TStatusRecorder::Fail()
{
    flushTimer_.stop();
    Close();
    emit RecordingChanged(false);
    emit WriteFailed();
}
