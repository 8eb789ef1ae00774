#pragma once

#include <QByteArray>
#include <QString>

// How a write to standard output ended.
enum class TOutputResult {
    Written,     // every byte
    ReaderGone,  // the pipe's reader closed it (EPIPE): nobody wants more
    Failed,      // any other error; its code is given back
    Stopped,     // a stop signal came while the reader did not take the bytes
};

// Writes all of `bytes` to standard output, unbuffered. A failure part-way
// takes back from a file what of `bytes` reached it, so a file ends with
// the last whole write: one row each. A reader that stops
// reading holds the write up, but never past a stop signal.
TOutputResult WriteStandardOutput(const QByteArray& bytes, int* error = nullptr);

// "Cannot write to standard output: REASON."
QString StandardOutputFailure(int error);
