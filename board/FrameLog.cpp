/*
 * Turns one recorded exchange into the text shown in the frame window, in a copied row and in the
 * CSV export, and keeps a bounded history of exchanges. FrameCell picks each column's text from
 * the raw request and reply bytes, while FrameCsvRows goes through DecodeRequest and DecodeReply.
 * Both use ExchangeValue to choose whose value to report and ExchangeAnswered to gate every reply
 * field. TExchangeRing is a deque capped at its capacity.
 */
#include "board/FrameLog.h"

#include <QStringList>

#include <algorithm>
#include <stdexcept>

#include "board/FrameDecode.h"
#include "link/ModuleParameters.h"

namespace {

// Answered has no text; ExchangeNote only asks for the other ends.
QString EndText(TExchangeEnd end)
{
    switch (end) {
    case TExchangeEnd::Answered: break;
    case TExchangeEnd::NoReply: return QStringLiteral("no reply");
    case TExchangeEnd::Unplugged: return QStringLiteral("unplugged");
    case TExchangeEnd::CalledOff: return QStringLiteral("called off");
    case TExchangeEnd::Interrupted: return QStringLiteral("interrupted");
    }
    return QString();
}

// CommandName falls back to the decimal code, so an unnamed code such as 200 gives "200" and
// counts as unknown.
bool KnownCommand(std::uint8_t command)
{
    return CommandName(command) != QString::number(command);
}

// Gives a form such as "206 LW", or the bare number when the type means nothing.
QString TypeText(std::uint8_t command, std::uint8_t type)
{
    const QString meaning = TypeMeaning(command, type);
    return meaning.isEmpty() ? QString::number(type) : QString::number(type) + u' ' + meaning;
}

} // namespace

bool ExchangeAnswered(const TFrameExchange& e)
{
    return e.sent && e.end == TExchangeEnd::Answered;
}

// The end comes first, then the noise count; an answered exchange without noise gives an empty
// note.
QString ExchangeNote(const TFrameExchange& e)
{
    QStringList parts;
    if (e.end != TExchangeEnd::Answered)
        parts << EndText(e.end);
    if (e.noiseBytes == 1)
        parts << QStringLiteral("1 byte of noise skipped");
    else if (e.noiseBytes > 1)
        parts << QStringLiteral("%1 bytes of noise skipped").arg(e.noiseBytes);
    return parts.join(QStringLiteral("; "));
}

// Byte 1 is the command. Get and unknown commands carry their answer in the reply, so nothing
// shows until one arrives; the others show the request's value even when no reply came.
std::optional<std::int32_t> ExchangeValue(const TFrameExchange& e)
{
    if (!e.sent)
        return std::nullopt;
    const std::uint8_t command = e.request[1];
    if (command == kCmdGetParameter || !KnownCommand(command)) {
        if (!ExchangeAnswered(e))
            return std::nullopt;
        return ReplyValue(e.reply.data());
    }
    return ReplyValue(e.request.data());
}

QString MsText(std::int64_t us)
{
    // Rounded to a tenth, with the sign kept apart so -0.05 ms reads -0.1.
    const bool negative = us < 0;
    // For example, 1234 us gives (1234 + 50) / 100 = 12 tenths, "1.2", and 1250 us gives 13,
    // "1.3".
    const std::int64_t tenths = ((negative ? -us : us) + 50) / 100;
    return QStringLiteral("%1%2.%3").arg(negative ? QStringLiteral("-") : QString()).arg(tenths / 10).arg(tenths % 10);
}

QString FrameColumnTitle(TFrameColumn column)
{
    switch (column) {
    case TFrameColumn::Time: return QStringLiteral("Time (ms)");
    case TFrameColumn::Request: return QStringLiteral("Request");
    case TFrameColumn::Reply: return QStringLiteral("Reply");
    case TFrameColumn::Command: return QStringLiteral("Command");
    case TFrameColumn::Parameter: return QStringLiteral("Type / parameter");
    case TFrameColumn::Value: return QStringLiteral("Value");
    case TFrameColumn::Hex: return QStringLiteral("Value (hex)");
    case TFrameColumn::Status: return QStringLiteral("Status");
    case TFrameColumn::Duration: return QStringLiteral("Took (ms)");
    case TFrameColumn::Note: return QStringLiteral("Note");
    case TFrameColumn::Count: break;
    }
    return QString();
}

QString FrameCell(const TFrameExchange& e, TFrameColumn column)
{
    // A frame-less unplug fills only the time and the note.
    if (!e.sent) {
        if (column == TFrameColumn::Time)
            return MsText(e.sentUs);
        return column == TFrameColumn::Note ? ExchangeNote(e) : QString();
    }
    // Byte 2 of the request is its type.
    const std::uint8_t command = e.request[1];
    switch (column) {
    case TFrameColumn::Time: return MsText(e.sentUs);
    case TFrameColumn::Request: return FrameHex(e.request.data());
    case TFrameColumn::Reply: return ExchangeAnswered(e) ? FrameHex(e.reply.data()) : QString();
    case TFrameColumn::Command: return CommandName(command);
    case TFrameColumn::Parameter: return TypeText(command, e.request[2]);
    case TFrameColumn::Value: {
        const auto value = ExchangeValue(e);
        return value ? QString::number(*value) : QString();
    }
    case TFrameColumn::Hex: {
        const auto value = ExchangeValue(e);
        return value ? ValueHex(*value) : QString();
    }
    case TFrameColumn::Status: return ExchangeAnswered(e) ? QString::number(e.reply[kReplyStatusByte]) : QString();
    case TFrameColumn::Duration: return MsText(e.exchangeUs);
    case TFrameColumn::Note: return ExchangeNote(e);
    case TFrameColumn::Count: break;
    }
    return QString();
}

QString FrameRowText(const TFrameExchange& e)
{
    QStringList cells;
    for (int c = 0; c < kFrameColumnCount; ++c)
        cells << FrameCell(e, static_cast<TFrameColumn>(c));
    return cells.join(u'\t');
}

bool FrameFilterAccepts(const TFrameFilter& filter, const TFrameExchange& e)
{
    // Frame-less events pass every filter; the other tests must all hold.
    if (!e.sent)
        return true;
    if (filter.hideStatusPolls && e.statusPoll)
        return false;
    if (filter.command && e.request[1] != *filter.command)
        return false;
    if (filter.parameter && e.request[2] != *filter.parameter)
        return false;
    return true;
}

QByteArray FrameCsvHeader()
{
    // Eleven fields, matched cell for cell by every row FrameCsvRows writes.
    return QByteArrayLiteral("time_ms,frame,hex,command,type,parameter,value,value_hex,status,exchange_ms,note\n");
}

QByteArray FrameCsvRows(const TFrameExchange& e)
{
    // No field holds a comma: names, numbers and notes joined by "; ".
    const auto row = [](const QStringList& cells) { return cells.join(u',').toUtf8() + '\n'; };
    if (!e.sent)
        return row({MsText(e.sentUs), QStringLiteral("event"), {}, {}, {}, {}, {}, {}, {}, {}, ExchangeNote(e)});
    const TDecodedFrame request = DecodeRequest(e.request);
    // Status, exchange time and note belong to the reply row, so the request row leaves them
    // empty.
    QByteArray out = row({MsText(e.sentUs), QStringLiteral("request"), FrameHex(e.request.data()), request.commandName,
                          QString::number(request.type), request.typeMeaning, QString::number(request.value),
                          ValueHex(request.value), {}, {}, {}});
    // The reply row is stamped when the wait ended: sent at 1000 us after a 2500 us exchange gives
    // "3.5".
    const QString at = MsText(e.sentUs + e.exchangeUs);
    // This row repeats the request's command and type so the pair still reads together, but it has
    // no bytes, value or status.
    if (!ExchangeAnswered(e))
        return out + row({at, QStringLiteral("reply"), {}, request.commandName, QString::number(request.type),
                          request.typeMeaning, {}, {}, {}, MsText(e.exchangeUs), ExchangeNote(e)});
    const TDecodedFrame reply = DecodeReply(e.reply, e.request);
    return out + row({at, QStringLiteral("reply"), FrameHex(e.reply.data()), reply.commandName,
                      QString::number(reply.type), reply.typeMeaning, QString::number(reply.value),
                      ValueHex(reply.value), QString::number(*reply.status), MsText(e.exchangeUs), ExchangeNote(e)});
}

TExchangeRing::TExchangeRing(std::size_t capacity)
    : capacity_(capacity)
{
    // Push pops the front whenever the size equals the capacity, which an empty ring could not do.
    if (capacity_ == 0)
        throw std::invalid_argument("TExchangeRing: no room");
}

std::size_t TExchangeRing::Push(const TFrameExchange& e)
{
    std::size_t dropped = 0;
    // Dropping before appending keeps the size at most the capacity.
    if (items_.size() == capacity_) {
        items_.pop_front();
        dropped = 1;
    }
    items_.push_back(e);
    return dropped;
}

void TExchangeRing::DropOldest(std::size_t n)
{
    // n is clamped to the size; asking for more than are held empties the ring.
    items_.erase(items_.begin(), items_.begin() + static_cast<std::ptrdiff_t>(std::min(n, items_.size())));
}

const TFrameExchange& TExchangeRing::At(std::size_t i) const
{
    if (i >= items_.size())
        throw std::out_of_range("TExchangeRing::At");
    return items_[i];
}

void TExchangeRing::Clear()
{
    // Swapping with an empty deque releases the storage too.
    std::deque<TFrameExchange>().swap(items_);
}

QString ReplySummary(const ModuleCommand& request, const ModuleReply& reply)
{
    const TDecodedFrame d = DecodeReply(reply, request);
    QString what = d.commandName;
    // The type is added for get, set and move, and for any other command whose type has a meaning,
    // so a rotate's summary omits it.
    if (CommandHasParameter(request[1]) || request[1] == kCmdMove || !d.typeMeaning.isEmpty())
        what += u' ' + TypeText(request[1], request[2]);
    return QStringLiteral("%1: %2 (%3), status %4").arg(what).arg(d.value).arg(ValueHex(d.value)).arg(*d.status);
}
