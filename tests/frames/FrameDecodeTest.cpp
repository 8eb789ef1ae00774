// The decoder on its own: names from the tables, values, replies, the
// command a user types, the CSV rows and the ring that bounds the log.

#include <gtest/gtest.h>

#include <QList>

#include <climits>

#include "board/FrameDecode.h"
#include "board/FrameLog.h"
#include "link/ModuleParameters.h"

namespace {

// Builds a request to the module's address and motor. The bytes go in this order: address,
// command, type, motor, four value bytes and a checksum, as the hex strings below show.
ModuleCommand Request(std::uint8_t command, std::uint8_t type, std::int32_t value)
{
    return BuildModuleCommand(kModuleAddress, command, type, kMotor, value);
}

// As the module answers: host and module address, status, the command answered.
ModuleReply Reply(std::uint8_t status, std::uint8_t command, std::int32_t value)
{
    // The status goes into the byte a request uses for its type, and the command being answered
    // goes into the motor byte. So a reply carries no type of its own, and DecodeReply has to take
    // it from the paired request.
    return BuildModuleCommand(2, 1, status, command, value);
}

// Each row runs DecodeRequest on a frame and checks the command's name and the type's meaning. An
// empty meaning is expected where no table holds the pair, and an unknown command is named by its
// number.
TEST(FrameDecode, NamesOfCommandsAndParametersComeFromTheTables)
{
    const struct {
        std::uint8_t command;
        std::uint8_t type;
        const char* commandName;
        const char* meaning;
    } rows[] = {
        {kCmdGetParameter, 167, "get", "TOff"},
        {kCmdSetParameter, 174, "set", "LWThreshold"},
        {kCmdGetParameter, 6, "get", "CS"},
        {kCmdGetParameter, 185, "get", "Tst"},
        // Two chopper modes share these numbers.
        {kCmdSetParameter, 164, "set", "HDec/FDMode"},
        {kCmdSetParameter, 165, "set", "HEnd/SinOffset"},
        {kCmdSetParameter, 166, "set", "HStr/FDTime"},
        // Status values by their column, motion settings by the page's words.
        {kCmdGetParameter, 180, "get", "AT"},
        {kCmdGetParameter, 182, "get", "MSTEP"},
        {kCmdGetParameter, 206, "get", "LW"},
        {kCmdGetParameter, 207, "get", "LWPIN"},
        {kCmdGetParameter, 208, "get", "FLAGS"},
        {kCmdSetParameter, 4, "set", "Velocity"},
        {kCmdSetParameter, 5, "set", "Acceleration"},
        {kCmdSetParameter, 181, "set", "StopOnStall"},
        {kCmdGetParameter, 99, "get", ""},
        {kCmdMove, 0, "move", "absolute"},
        {kCmdMove, 1, "move", "relative"},
        {kCmdMove, 2, "move", ""},
        {kCmdRotate, 0, "rotate", ""},
        {kCmdStop, 0, "stop", ""},
        {kCmdDriverStage, 0, "driver", ""},
        // The type of a command that is no parameter's is no parameter.
        {kCmdRotate, 167, "rotate", ""},
        {7, 167, "7", ""},
    };
    for (const auto& row : rows) {
        // The trace names a failing row by its command and type bytes, because several rows share
        // a command name.
        SCOPED_TRACE(std::to_string(row.command) + " " + std::to_string(row.type));
        const TDecodedFrame d = DecodeRequest(Request(row.command, row.type, 0));
        EXPECT_EQ(d.commandName, QLatin1String(row.commandName));
        EXPECT_EQ(d.typeMeaning, QLatin1String(row.meaning));
        // A request carries no status, so the status stays empty for every row here.
        EXPECT_FALSE(d.status.has_value());
    }
}

TEST(FrameDecode, ValuesSignedAndInHexAndTheReplysStatus)
{
    const ModuleCommand set = Request(kCmdSetParameter, 174, -1);
    // The value is written high byte first, so -1 fills four FF bytes. The last byte is the byte
    // sum mod 256: 1+5+174+0+4·255 = 1200, and 1200 − 1024 = 176 = B0.
    EXPECT_EQ(FrameHex(set.data()), QStringLiteral("01 05 AE 00 FF FF FF FF B0"));
    EXPECT_EQ(DecodeRequest(set).value, -1);
    // ValueHex shows the 32-bit two's-complement pattern as eight zero-padded digits: 2000 is 7D0,
    // so it reads 0x000007D0.
    EXPECT_EQ(ValueHex(-1), QStringLiteral("0xFFFFFFFF"));
    EXPECT_EQ(ValueHex(INT32_MIN), QStringLiteral("0x80000000"));
    EXPECT_EQ(ValueHex(2000), QStringLiteral("0x000007D0"));

    const ModuleCommand get = Request(kCmdGetParameter, 206, 0);
    // The reply answers a get of 206 with 70000. Name, type and meaning come from the paired
    // request; value and status come from the reply.
    const TDecodedFrame reply = DecodeReply(Reply(100, kCmdGetParameter, 70000), get);
    EXPECT_EQ(reply.commandName, QStringLiteral("get"));
    EXPECT_EQ(reply.type, 206);
    EXPECT_EQ(reply.typeMeaning, QStringLiteral("LW"));
    EXPECT_EQ(reply.value, 70000);
    ASSERT_TRUE(reply.status.has_value());
    EXPECT_EQ(*reply.status, 100);
    // A refusal's status is told as it came.
    EXPECT_EQ(*DecodeReply(Reply(2, 7, 0), Request(7, 0, 0)).status, 2);
}

TEST(FrameDecode, TheCommandAUserTypes)
{
    // Each row holds the three texts a user types and the expected request. typeByte and v are
    // only checked where code is not negative.
    const struct {
        const char* command;
        const char* type;
        const char* value;
        int code;  // -1: refused
        int typeByte;
        std::int32_t v;
    } rows[] = {
        {"get", "206", "", kCmdGetParameter, 206, 0},
        {"GET", "lwthreshold", "", kCmdGetParameter, 174, 0},
        {"set", "174", "-1", kCmdSetParameter, 174, -1},
        {"set", "FDMode", "1", kCmdSetParameter, 164, 1},
        {"rotate", "0", "2000", kCmdRotate, 0, 2000},
        {"stop", "", "", kCmdStop, 0, 0},
        {"driver", "0", "1", kCmdDriverStage, 0, 1},
        {"move", "1", "-2147483648", kCmdMove, 1, INT32_MIN},
        {"6", "255", "2147483647", kCmdGetParameter, 255, INT32_MAX},
        {"200", "0", "0xffffffff", 200, 0, -1},
        {"0", "0", "0x7D0", 0, 0, 2000},
        {" set ", " 5 ", " 10 ", kCmdSetParameter, 5, 10},
        // Refused before any frame is built.
        {"jump", "0", "0", -1, 0, 0},
        {"256", "0", "0", -1, 0, 0},
        {"-1", "0", "0", -1, 0, 0},
        {"get", "256", "0", -1, 0, 0},
        {"get", "-1", "0", -1, 0, 0},
        {"get", "nosuch", "0", -1, 0, 0},
        {"rotate", "TOff", "0", -1, 0, 0},  // names are parameters' only
        {"set", "174", "2147483648", -1, 0, 0},
        {"set", "174", "-2147483649", -1, 0, 0},
        {"set", "174", "0x100000000", -1, 0, 0},
        {"set", "174", "0x", -1, 0, 0},
        {"set", "174", "1.5", -1, 0, 0},
        {"set", "174", "ten", -1, 0, 0},
    };
    // Taken together, the rows show these rules. Command and parameter names match without regard
    // to case, and FDMode alone picks 164 from a shared name. Any number 0..255 is a command,
    // named or not. An empty type or value counts as 0. Values take decimal or 0x hex, and hex
    // above INT32_MAX wraps to negative, so 0xffffffff gives -1. Blanks around each text are
    // trimmed.
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.command) + "|" + row.type + "|" + row.value);
        const TCommandParse p = ParseCommandText(QString::fromLatin1(row.command), QString::fromLatin1(row.type),
                                                 QString::fromLatin1(row.value));
        // A refused row must give no request and a non-empty error, so a refusal always comes with
        // a reason.
        if (row.code < 0) {
            EXPECT_FALSE(p.request.has_value());
            EXPECT_FALSE(p.error.isEmpty());
            continue;
        }
        // If a row is refused when it should not be, the failure message prints the parser's own
        // error text.
        ASSERT_TRUE(p.request.has_value()) << p.error.toStdString();
        EXPECT_EQ(p.request->command, row.code);
        EXPECT_EQ(p.request->type, row.typeByte);
        EXPECT_EQ(p.request->value, row.v);
    }
}

// Builds one logged exchange, sent at 1234567 µs and lasting 1650 µs, so the time cells read
// 1234.6 and 1.7 ms. Only an Answered end gets a reply, with status 100 and the request's command.
TFrameExchange Exchange(std::uint8_t command, std::uint8_t type, std::int32_t value, TExchangeEnd end,
                        std::int32_t replyValue = 0, int noise = 0)
{
    TFrameExchange e;
    e.sentUs = 1234567;
    e.exchangeUs = 1650;
    e.request = Request(command, type, value);
    e.end = end;
    if (end == TExchangeEnd::Answered)
        e.reply = Reply(100, command, replyValue);
    e.noiseBytes = noise;
    return e;
}

// FrameRowText joins ten cells with tabs: time, request hex, reply hex, command, type with
// meaning, value, value hex, status, exchange time and note. The reply's checksum:
// 2+1+100+6+0+1+17+112 = 239 = EF, where 70000 is 0x11170.
TEST(FrameLog, CellsOfAGetAFailureAndNoise)
{
    const TFrameExchange get = Exchange(kCmdGetParameter, 206, 0, TExchangeEnd::Answered, 70000);
    EXPECT_EQ(FrameRowText(get), QStringLiteral("1234.6\t01 06 CE 00 00 00 00 00 D5\t02 01 64 06 00 01 11 70 EF\tget\t"
                                                "206 LW\t70000\t0x00011170\t100\t1.7\t"));
    const TFrameExchange lost = Exchange(kCmdSetParameter, 174, -1, TExchangeEnd::NoReply);
    EXPECT_EQ(FrameCell(lost, TFrameColumn::Reply), QString());
    // A set that got no reply still shows the value it sent. Its reply and status cells stay
    // empty.
    EXPECT_EQ(FrameCell(lost, TFrameColumn::Value), QStringLiteral("-1"));  // what was set
    EXPECT_EQ(FrameCell(lost, TFrameColumn::Status), QString());
    EXPECT_EQ(FrameCell(lost, TFrameColumn::Note), QStringLiteral("no reply"));
    // An unplugged get has no value to show. The note joins the end and the count of noise bytes
    // with a semicolon.
    const TFrameExchange lostGet = Exchange(kCmdGetParameter, 206, 0, TExchangeEnd::Unplugged, 0, 3);
    EXPECT_EQ(FrameCell(lostGet, TFrameColumn::Value), QString());  // nothing was read
    EXPECT_EQ(FrameCell(lostGet, TFrameColumn::Note), QStringLiteral("unplugged; 3 bytes of noise skipped"));
    const TFrameExchange noisy = Exchange(kCmdRotate, 0, 2000, TExchangeEnd::Answered, 0, 1);
    // A single noise byte is named in the singular.
    EXPECT_EQ(FrameCell(noisy, TFrameColumn::Note), QStringLiteral("1 byte of noise skipped"));
    EXPECT_EQ(FrameCell(noisy, TFrameColumn::Value), QStringLiteral("2000"));
    // An exchange that was never sent keeps only its time and note. Nine tabs still keep all ten
    // cells.
    TFrameExchange unplug;
    unplug.sent = false;
    unplug.end = TExchangeEnd::Unplugged;
    unplug.sentUs = 5000;
    EXPECT_EQ(FrameRowText(unplug), QStringLiteral("5.0\t\t\t\t\t\t\t\t\tunplugged"));
    // MsText turns microseconds into milliseconds with one decimal, rounding halves up. For
    // example, 49 µs is 0.049 ms and gives 0.0, 50 µs gives 0.1, and 1200001 µs gives 1200.0.
    EXPECT_EQ(MsText(0), QStringLiteral("0.0"));
    EXPECT_EQ(MsText(49), QStringLiteral("0.0"));
    EXPECT_EQ(MsText(50), QStringLiteral("0.1"));
    EXPECT_EQ(MsText(1200001), QStringLiteral("1200.0"));
}

// Each exchange yields two CSV rows, request then reply. The reply row's time is send time plus
// exchange time: 1234.567 + 1.650 = 1236.217, shown as 1236.2. Status, exchange time and note
// appear only on the reply row. A NoReply exchange still gets a reply row, with empty hex and
// value. Request checksum: 1+5+164+3 = 173 = AD.
TEST(FrameLog, CsvHasOneRowPerFrame)
{
    const QByteArray csv = FrameCsvHeader() +
                           FrameCsvRows(Exchange(kCmdSetParameter, 164, 3, TExchangeEnd::Answered, 3, 2)) +
                           FrameCsvRows(Exchange(kCmdGetParameter, 180, 0, TExchangeEnd::NoReply));
    EXPECT_EQ(csv, QByteArray("time_ms,frame,hex,command,type,parameter,value,value_hex,status,exchange_ms,note\n"
                              "1234.6,request,01 05 A4 00 00 00 00 03 AD,set,164,HDec/FDMode,3,0x00000003,,,\n"
                              "1236.2,reply,02 01 64 05 00 00 00 03 6F,set,164,HDec/FDMode,3,0x00000003,100,1.7,"
                              "2 bytes of noise skipped\n"
                              "1234.6,request,01 06 B4 00 00 00 00 00 BB,get,180,AT,0,0x00000000,,,\n"
                              "1236.2,reply,,get,180,AT,,,,1.7,no reply\n"));
    // Every row has the header's columns.
    for (const QByteArray& line : csv.split('\n')) {
        // Splitting on newlines leaves an empty piece after the final one; that piece has no
        // columns to count.
        if (!line.isEmpty()) {
            // Eleven header columns mean ten commas on every row.
            EXPECT_EQ(line.count(','), 10) << line.toStdString();
        }
    }
}

// As the rows use it, the filter holds a command, a parameter number and a flag that hides status
// polls. An unset field lets everything through.
TEST(FrameLog, FilterByCommandParameterAndStatusPolls)
{
    TFrameExchange poll = Exchange(kCmdGetParameter, 206, 0, TExchangeEnd::Answered);
    poll.statusPoll = true;
    const TFrameExchange get206 = Exchange(kCmdGetParameter, 206, 0, TExchangeEnd::Answered);
    const TFrameExchange set174 = Exchange(kCmdSetParameter, 174, 0, TExchangeEnd::Answered);
    TFrameExchange unplug;
    unplug.sent = false;
    // Each row gives a filter and whether it accepts the poll, the plain get of 206, the set of
    // 174 and the unsent exchange. The unsent exchange passes every filter here, even the one that
    // matches no sent frame.
    const struct {
        TFrameFilter filter;
        bool poll, get206, set174, unplug;
    } rows[] = {
        {{}, true, true, true, true},
        {{std::nullopt, std::nullopt, true}, false, true, true, true},
        {{kCmdGetParameter, std::nullopt, false}, true, true, false, true},
        {{std::nullopt, 174, false}, false, false, true, true},
        {{kCmdSetParameter, 206, false}, false, false, false, true},
    };
    int i = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(i++);
        EXPECT_EQ(FrameFilterAccepts(row.filter, poll), row.poll);
        EXPECT_EQ(FrameFilterAccepts(row.filter, get206), row.get206);
        EXPECT_EQ(FrameFilterAccepts(row.filter, set174), row.set174);
        EXPECT_EQ(FrameFilterAccepts(row.filter, unplug), row.unplug);
    }
}

TEST(FrameLog, TheRingKeepsTheLastOnes)
{
    // Push returns how many exchanges it dropped to make room. With a capacity of three, seven
    // pushes drop the first four and keep sentUs 4, 5 and 6, with the oldest at index 0.
    TExchangeRing ring(3);
    std::size_t dropped = 0;
    for (int i = 0; i < 7; ++i) {
        TFrameExchange e;
        e.sentUs = i;
        dropped += ring.Push(e);
    }
    EXPECT_EQ(dropped, 4u);
    ASSERT_EQ(ring.Size(), 3u);
    EXPECT_EQ(ring.At(0).sentUs, 4);
    EXPECT_EQ(ring.At(2).sentUs, 6);
    // At checks its index against Size and throws for an index past the end.
    EXPECT_THROW(ring.At(3), std::out_of_range);
    ring.Clear();
    EXPECT_EQ(ring.Size(), 0u);
    for (int i = 9; i < 12; ++i) {
        TFrameExchange e;
        e.sentUs = i;
        // After Clear the ring fills again from empty, so three pushes drop nothing.
        EXPECT_EQ(ring.Push(e), 0u);
    }
    ring.DropOldest(2);
    ASSERT_EQ(ring.Size(), 1u);
    EXPECT_EQ(ring.At(0).sentUs, 11);
    // Asking to drop more exchanges than are held empties the ring without an error.
    ring.DropOldest(5);
    EXPECT_EQ(ring.Size(), 0u);
}

// ReplySummary reads "command type meaning: value (hex), status N". Get and move show their type;
// rotate and the unnamed command 7 show none. -200 shows as 0xFFFFFF38 because 0x100000000 − 200 =
// 0xFFFFFF38.
TEST(FrameLog, TheDirectCommandsReplyInWords)
{
    EXPECT_EQ(ReplySummary(Request(kCmdGetParameter, 206, 0), Reply(100, kCmdGetParameter, 971)),
              QStringLiteral("get 206 LW: 971 (0x000003CB), status 100"));
    EXPECT_EQ(ReplySummary(Request(kCmdMove, 1, -200), Reply(100, kCmdMove, -200)),
              QStringLiteral("move 1 relative: -200 (0xFFFFFF38), status 100"));
    EXPECT_EQ(ReplySummary(Request(kCmdRotate, 0, 2000), Reply(100, kCmdRotate, 2000)),
              QStringLiteral("rotate: 2000 (0x000007D0), status 100"));
    EXPECT_EQ(ReplySummary(Request(7, 3, 0), Reply(2, 7, 0)), QStringLiteral("7: 0 (0x00000000), status 2"));
}

} // namespace
