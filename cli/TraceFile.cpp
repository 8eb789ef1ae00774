#include "cli/TraceFile.h"

#include <utility>

#include "board/Board.h"
#include "board/FrameLog.h"
#include "base/WholeFile.h"

TTraceFile::TTraceFile(TBoard& board, std::function<void(const QString&)> fail)
    : board_(board), fail_(std::move(fail))
{
}

TTraceFile::~TTraceFile()
{
    Close();
}

bool TTraceFile::Open(const QString& fileName)
{
    if (fileName.isEmpty())
        return true;
    fileName_ = fileName;
    QString refusal;
    QString reason;
    const QByteArray header = FrameCsvHeader();
    fd_ = OpenGrowingFile(fileName, header, &refusal, &reason);
    if (fd_ < 0) {
        fail_(refusal.isEmpty() ? QStringLiteral("%1: %2").arg(fileName, reason) : refusal);
        return false;
    }
    size_ = header.size();
    board_.FrameTrace = [this](const TFrameExchange& e) { Write(e); };
    return true;
}

void TTraceFile::Write(const TFrameExchange& exchange)
{
    if (fd_ < 0)
        return;
    // A full disk ends the trace with its last whole row; the run goes on,
    // its motor not left to a trace.
    if (const int error = AppendRows(fd_, size_, FrameCsvRows(exchange))) {
        fail_(QStringLiteral("%1: %2; the trace ends there").arg(fileName_, qt_error_string(error)));
        failed_ = true;
        board_.FrameTrace = nullptr;
        CloseGrowingFile(fd_);
        fd_ = -1;
    }
}

bool TTraceFile::Close()
{
    if (fd_ < 0)
        return !failed_;
    board_.FrameTrace = nullptr;
    // A failed close can be the first word of a failed write.
    if (const int error = CloseGrowingFile(fd_)) {
        fail_(QStringLiteral("%1: %2").arg(fileName_, qt_error_string(error)));
        failed_ = true;
    }
    fd_ = -1;
    return !failed_;
}
