/*
 * Turns module frames and typed command words into text and back: names for commands, parameters
 * and move types, hex text of frames and values, decoded requests and replies, and the parsing of
 * a typed command, type and value into a request. Parameter names come from one table built on
 * first use from the field table, the status columns and the motion settings. Names that share a
 * parameter number are joined with '/'. ParseCommandText checks the command, then the type, then
 * the value, and stops at the first one that fails, with its error text.
 */
#include "board/FrameDecode.h"

#include <QStringList>

#include <array>
#include <limits>

#include "config/FieldNames.h"
#include "config/FieldTable.h"
#include "link/ModuleParameters.h"
#include "monitor/StatusTable.h"

namespace {

struct TCommandWord {
    std::uint8_t code;
    const char* name;
};

// The words a command may be typed as and is shown by; any other code is shown as its number and
// can only be typed as one.
constexpr TCommandWord kCommands[] = {
    {kCmdGetParameter, "get"}, {kCmdSetParameter, "set"}, {kCmdRotate, "rotate"},
    {kCmdStop, "stop"},        {kCmdMove, "move"},        {kCmdDriverStage, "driver"},
};

// The Step/Dir settings the motion commands write; the page's captions
// without their units, in the keys' spelling.
struct TMotionName {
    std::uint8_t parameter;
    const char* name;
};
constexpr TMotionName kMotionNames[] = {
    {kParMaxVelocity, "Velocity"},
    {kParAcceleration, "Acceleration"},
    {kParStopOnStall, "StopOnStall"},
};

// Built once from the tables; every number the tool uses has its name.
const std::array<QString, 256>& Names()
{
    // Built on the first call only, as a function-local static. Fields go in first, then status
    // columns, then motion settings, so a joined slot lists its names in that order.
    static const std::array<QString, 256> names = [] {
        std::array<QString, 256> out;
        const auto add = [&](std::uint8_t parameter, const QString& name) {
            QString& slot = out[parameter];
            // A name already in the slot is not added again, so a status column spelled like a
            // field key on the same parameter appears once.
            if (!slot.split(u'/').contains(name))
                slot = slot.isEmpty() ? name : slot + u'/' + name;
        };
        for (const FieldDef& f : Fields())
            add(f.parameter, FieldKey(f.id));
        for (const StatusColumn& column : StatusColumns()) {
            // The value's own column, not one derived from it (PHA, STST).
            if (!column.derive)
                add(StatusValueOf(column.source).parameter, QString::fromLatin1(column.name));
        }
        for (const TMotionName& m : kMotionNames)
            add(m.parameter, QString::fromLatin1(m.name));
        return out;
    }();
    return names;
}

// Decimal only, surrounding spaces ignored. A leading '+' is refused even though toUInt accepts
// it; "-1" fails toUInt, and "256" with a maximum of 255 fails the range check.
std::optional<unsigned> Unsigned(const QString& text, unsigned maximum)
{
    bool ok = false;
    const unsigned n = text.trimmed().toUInt(&ok, 10);
    if (!ok || n > maximum || text.trimmed().startsWith(u'+'))
        return std::nullopt;
    return n;
}

} // namespace

QString CommandName(std::uint8_t command)
{
    for (const TCommandWord& c : kCommands) {
        if (c.code == command)
            return QString::fromLatin1(c.name);
    }
    return QString::number(command);
}

QString CommandChoice()
{
    QStringList names;
    for (const TCommandWord& c : kCommands)
        names << QString::fromLatin1(c.name);
    return names.join(QStringLiteral(", ")) + QStringLiteral(" or a number from 0 to 255");
}

bool CommandHasParameter(std::uint8_t command)
{
    return command == kCmdGetParameter || command == kCmdSetParameter;
}

QString ParameterName(std::uint8_t parameter)
{
    return Names()[parameter];
}

std::optional<std::uint8_t> ParameterFromName(const QString& name)
{
    const QString wanted = name.trimmed();
    if (wanted.isEmpty())
        return std::nullopt;
    // Case-insensitive. The whole joined slot matches first ("a/b" finds "A/B"), then each name in
    // it. When two numbers carry the same name, the lowest number wins.
    for (int p = 0; p < 256; ++p) {
        const QString& names = Names()[static_cast<std::size_t>(p)];
        if (names.isEmpty())
            continue;
        if (names.compare(wanted, Qt::CaseInsensitive) == 0)
            return static_cast<std::uint8_t>(p);
        for (const QString& one : names.split(u'/')) {
            if (one.compare(wanted, Qt::CaseInsensitive) == 0)
                return static_cast<std::uint8_t>(p);
        }
    }
    return std::nullopt;
}

QString TypeMeaning(std::uint8_t command, std::uint8_t type)
{
    if (CommandHasParameter(command))
        return ParameterName(type);
    if (command == kCmdMove) {
        if (type == kMoveAbsolute)
            return QStringLiteral("absolute");
        if (type == kMoveRelative)
            return QStringLiteral("relative");
    }
    return QString();
}

// Expects kFrameSize bytes at `frame`. Each byte becomes two upper-case hex digits with one space
// between bytes, so the reserved 3 * kFrameSize - 1 characters fit exactly.
QString FrameHex(const std::uint8_t* frame)
{
    static const char digits[] = "0123456789ABCDEF";
    QString text;
    text.reserve(3 * kFrameSize - 1);
    for (int i = 0; i < kFrameSize; ++i) {
        if (i > 0)
            text += u' ';
        text += QLatin1Char(digits[frame[i] >> 4]);
        text += QLatin1Char(digits[frame[i] & 15]);
    }
    return text;
}

QString ValueHex(std::int32_t value)
{
    // Shows the bit pattern as unsigned, padded to eight digits: -1 gives 0xFFFFFFFF and 255 gives
    // 0x000000FF.
    return QStringLiteral("0x") +
           QString::number(static_cast<std::uint32_t>(value), 16).toUpper().rightJustified(8, QLatin1Char('0'));
}

TDecodedFrame DecodeRequest(const ModuleCommand& request)
{
    TDecodedFrame d;
    // Byte 1 is taken as the command and byte 2 as the type; the value comes from ReplyValue on
    // the request's bytes.
    d.command = request[1];
    d.type = request[2];
    d.commandName = CommandName(d.command);
    d.typeMeaning = TypeMeaning(d.command, d.type);
    d.value = ReplyValue(request.data());
    return d;
}

TDecodedFrame DecodeReply(const ModuleReply& reply, const ModuleCommand& request)
{
    TDecodedFrame d = DecodeRequest(request);
    // The command the reply says it answers: the request's, for a reply the
    // exchange took, since it matches only then.
    d.command = reply[3];
    d.commandName = CommandName(d.command);
    d.typeMeaning = TypeMeaning(d.command, d.type);
    // The value and status are the reply's, but the type stays the request's, so a get still shows
    // the parameter it asked for.
    d.value = ReplyValue(reply.data());
    d.status = reply[kReplyStatusByte];
    return d;
}

std::optional<std::uint8_t> ParseCommandWord(const QString& command)
{
    const QString word = command.trimmed();
    for (const TCommandWord& c : kCommands) {
        if (word.compare(QLatin1String(c.name), Qt::CaseInsensitive) == 0)
            return c.code;
    }
    // A word that is not a command name may still be any number from 0 to 255, including codes
    // with no name.
    if (const auto n = Unsigned(word, 255))
        return static_cast<std::uint8_t>(*n);
    return std::nullopt;
}

std::optional<std::uint8_t> ParseTypeWord(std::uint8_t command, const QString& type)
{
    // An empty type means 0. A number is tried before a name, and names are looked up only for get
    // and set.
    if (type.trimmed().isEmpty())
        return std::uint8_t{0};
    if (const auto n = Unsigned(type, 255))
        return static_cast<std::uint8_t>(*n);
    if (CommandHasParameter(command))
        return ParameterFromName(type);
    return std::nullopt;
}

std::optional<std::int32_t> ParseValueWord(const QString& value)
{
    const QString word = value.trimmed();
    // An empty value means 0.
    if (word.isEmpty())
        return 0;
    bool ok = false;
    // At most eight hex digits after 0x, read as unsigned bits and cast, so 0xFFFFFFFF gives -1. A
    // sign after the prefix is refused.
    if (word.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        const QString digits = word.mid(2);
        if (digits.isEmpty() || digits.size() > 8 || digits.startsWith(u'+') || digits.startsWith(u'-'))
            return std::nullopt;
        const uint bits = digits.toUInt(&ok, 16);
        return ok ? std::optional<std::int32_t>(static_cast<std::int32_t>(bits)) : std::nullopt;
    }
    // Read as 64-bit first so the int32 range can be checked: 2147483648 is refused rather than
    // wrapped.
    const qlonglong n = word.toLongLong(&ok, 10);
    if (!ok || n < std::numeric_limits<std::int32_t>::min() || n > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return static_cast<std::int32_t>(n);
}

TCommandParse ParseCommandText(const QString& command, const QString& type, const QString& value)
{
    TCommandParse out;
    const auto code = ParseCommandWord(command);
    if (!code) {
        // The error text quotes the input untrimmed, as it was given.
        out.error = QStringLiteral("the command must be %1, not '%2'").arg(CommandChoice(), command);
        return out;
    }
    const auto t = ParseTypeWord(*code, type);
    if (!t) {
        out.error = CommandHasParameter(*code)
                        ? QStringLiteral("the type must be a parameter's number (0 to 255) or name, not '%1'").arg(type)
                        : QStringLiteral("the type must be a number from 0 to 255, not '%1'").arg(type);
        return out;
    }
    const auto v = ParseValueWord(value);
    if (!v) {
        out.error = QStringLiteral("the value must be a whole number from -2147483648 to 2147483647 (or 0x and up to "
                                   "8 hex digits), not '%1'")
                        .arg(value);
        return out;
    }
    out.request = TCommandRequest{*code, *t, *v};
    return out;
}
