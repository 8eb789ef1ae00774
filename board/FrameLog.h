#pragma once

// One exchange with the module as a listener of the board sees it (request,
// reply, times, what went wrong), in the words of FrameDecode: the frame
// window's cells and filter, and the CSV rows of the window's Save and of
// the command line's --trace, one row per frame.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <deque>
#include <optional>

#include "link/Frame.h"

enum class TExchangeEnd {
    Answered,
    NoReply,      // the limit passed
    Unplugged,    // the port went away
    CalledOff,    // the port was closed or the program is leaving
    Interrupted,  // a stop signal or Ctrl+C
};

struct TFrameExchange {
    // False for an unplug found while no request was out: no frame, a note.
    bool sent = true;
    // A read of the status cycle (the poll, status, Python's status()).
    bool statusPoll = false;
    std::int64_t sentUs = 0;      // since the port was opened
    std::int64_t exchangeUs = 0;  // from the write to the reply or the end of the wait
    ModuleCommand request{};
    ModuleReply reply{};          // when answered
    TExchangeEnd end = TExchangeEnd::Answered;
    int noiseBytes = 0;           // received bytes skipped as no reply to it
};

bool ExchangeAnswered(const TFrameExchange& e);

// What went wrong, "" when nothing did: "no reply", "unplugged", "called
// off", "interrupted", "3 bytes of noise skipped", joined by "; ".
QString ExchangeNote(const TFrameExchange& e);

// The value that tells most: the reply's for get and for a command the tool
// does not know, the request's for the others (what was set or commanded).
std::optional<std::int32_t> ExchangeValue(const TFrameExchange& e);

// Milliseconds with one decimal: "1234.5".
QString MsText(std::int64_t us);

enum class TFrameColumn { Time, Request, Reply, Command, Parameter, Value, Hex, Status, Duration, Note, Count };
inline constexpr int kFrameColumnCount = static_cast<int>(TFrameColumn::Count);
QString FrameColumnTitle(TFrameColumn column);
QString FrameCell(const TFrameExchange& e, TFrameColumn column);
// The cells of one exchange separated by tabs, as copied.
QString FrameRowText(const TFrameExchange& e);

// Which exchanges show: those of one command, of one parameter (the type
// byte: get and set's parameter number), not the status cycle's reads.
// An unplug without a frame always shows.
struct TFrameFilter {
    std::optional<std::uint8_t> command;
    std::optional<std::uint8_t> parameter;
    bool hideStatusPolls = false;
};
bool FrameFilterAccepts(const TFrameFilter& filter, const TFrameExchange& e);

// "time_ms,frame,hex,command,type,parameter,value,value_hex,status,exchange_ms,note\n"
QByteArray FrameCsvHeader();
// One row per frame, request then reply; an unanswered request's second row
// has no bytes and says why; an unplug without a frame is one row of kind
// "event".
QByteArray FrameCsvRows(const TFrameExchange& e);

// The last `capacity` exchanges, oldest first; a new one beyond that
// replaces the oldest.
class TExchangeRing
{
public:
    explicit TExchangeRing(std::size_t capacity);
    std::size_t Capacity() const { return capacity_; }
    std::size_t Size() const { return items_.size(); }
    // Returns how many of the oldest were dropped to make room (0 or 1).
    std::size_t Push(const TFrameExchange& e);
    void DropOldest(std::size_t n);
    const TFrameExchange& At(std::size_t i) const;  // 0 is the oldest
    void Clear();

private:
    std::size_t capacity_;
    std::deque<TFrameExchange> items_;
};

// A reply as the direct command shows it: "get 206 LW: 971 (0x000003CB),
// status 100".
QString ReplySummary(const ModuleCommand& request, const ModuleReply& reply);
