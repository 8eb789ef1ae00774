#pragma once

#include <QString>

#include <functional>

class TBoard;
struct TFrameExchange;

// --trace FILE: every frame of the run as a CSV row, written as it is
// exchanged. Streamed rather than written whole at the end: an endless
// status run would otherwise hold hours of frames in memory, and a run
// that fails or is killed keeps the frames that explain it. The file is put
// in place as a recording is (OpenGrowingFile): the header goes to a new
// file that replaces FILE once it is on disk.
class TTraceFile
{
public:
    // `fail` reports a failure; the run's exit status follows it.
    TTraceFile(TBoard& board, std::function<void(const QString&)> fail);
    ~TTraceFile();  // stops listening and closes the file
    TTraceFile(const TTraceFile&) = delete;
    TTraceFile& operator=(const TTraceFile&) = delete;

    // Creates FILE with the header and listens to the board's frames. An
    // empty name traces nothing. False, with the reason printed, when the
    // file cannot be made.
    bool Open(const QString& fileName);
    // Stops listening; false when a write or the close failed (reported).
    bool Close();

private:
    void Write(const TFrameExchange& exchange);

    TBoard& board_;
    std::function<void(const QString&)> fail_;
    QString fileName_;
    int fd_ = -1;
    qint64 size_ = 0;  // bytes in the file, all in whole rows
    bool failed_ = false;
};
