#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>
#include <memory>

// The simulated module's end of the line: a pseudo-terminal whose other
// side the tool opens as its serial port, and a wake-up that ends the
// worker's waits. Bytes only; what they mean is the module's business.
// One file per system (SimTerminal_linux.cpp; SimTerminal_none.cpp opens
// nothing).
class TSimTerminal
{
public:
    TSimTerminal();
    ~TSimTerminal();  // closes
    TSimTerminal(const TSimTerminal&) = delete;
    TSimTerminal& operator=(const TSimTerminal&) = delete;

    // A new terminal in raw mode at 115200 baud; false with `error` set.
    bool Open(QString* error);
    // Closes both sides; the tool's end sees a hang-up. Not while the
    // worker waits on it: wake it with Wake and let it end first.
    void Close();
    QString DevicePath() const;  // the side the tool opens

    enum class TWait { Readable, Timeout, HungUp, Woken, Failed };
    // Waits for bytes from the tool, at most `timeoutMs` (-1: no limit).
    // Woken once Wake was called, and from then on.
    TWait WaitReadable(int timeoutMs);
    // Sleeps `ns` nanoseconds; false when woken by Wake.
    bool Sleep(std::int64_t ns);
    // Reads what is there, up to `size` bytes; 0 when nothing is.
    std::size_t Read(std::uint8_t* data, std::size_t size);
    // Writes every byte, from any thread; false when the tool does not read
    // (a full line) or the terminal is closed.
    bool WriteAll(const std::uint8_t* data, std::size_t size);
    // Ends every wait of the worker, now and later, until the next Open.
    void Wake();

    // Called on the worker's thread: the wire's timing needs wake-ups
    // within microseconds, not the system's default slack.
    static void SharpenTimers();
    // A symbolic link `path` to `target`; false with errno set.
    static bool MakeLink(const QString& target, const QString& path);

private:
    struct TState;
    std::unique_ptr<TState> state_;
};
