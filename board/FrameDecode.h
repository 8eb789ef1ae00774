#pragma once

// The module's frames in words: a command's name, a parameter's name from
// the field, status and motion tables, the value signed and in hex, a
// reply's status byte. Also reads a command the user types (by name or
// number, type, value). The frame window, the command line's send and
// --trace, and Python's exchange() all decode through here.

#include <QString>

#include <cstdint>
#include <optional>

#include "link/Frame.h"

// "get", "set", "rotate", "stop", "move", "driver", else the code in decimal.
QString CommandName(std::uint8_t command);
// Get and set carry a parameter number in their type byte.
bool CommandHasParameter(std::uint8_t command);
// What a command may be, as the messages and hints say it: "get, set, ...,
// driver or a number from 0 to 255".
QString CommandChoice();

// The parameter's name: a register field's key ("TOff"; the keys of the
// fields of both chopper modes that share a number, "HDec/FDMode"), a
// status value's column ("LW") or a motion setting ("Velocity"); empty for
// a number the tool does not use.
QString ParameterName(std::uint8_t parameter);
// The number of a name ParameterName gives, or of one of the keys it
// joins; any case. Nothing for an unknown name.
std::optional<std::uint8_t> ParameterFromName(const QString& name);

// What a command's type byte means: the parameter's name for get and set,
// "absolute" or "relative" for move; empty otherwise.
QString TypeMeaning(std::uint8_t command, std::uint8_t type);

// "01 06 A2 00 00 00 00 00 A9"
QString FrameHex(const std::uint8_t* frame);
// "0xFFFFFFFF": the four value bytes as sent.
QString ValueHex(std::int32_t value);

// A reply names the module (byte 1), its status (byte 2) and the command it
// answers (byte 3); the type it answers is its request's.
struct TDecodedFrame {
    std::uint8_t command = 0;
    std::uint8_t type = 0;
    QString commandName;
    QString typeMeaning;   // see TypeMeaning
    std::int32_t value = 0;
    std::optional<std::uint8_t> status;  // a reply's
};
TDecodedFrame DecodeRequest(const ModuleCommand& request);
TDecodedFrame DecodeReply(const ModuleReply& reply, const ModuleCommand& request);
inline constexpr int kReplyStatusByte = 2;

// A command as the user gives it. COMMAND: a name as CommandName gives it
// (any case) or a number from 0 to 255; TYPE: a number from 0 to 255, for
// get and set also a parameter's name; VALUE: a whole number from
// -2147483648 to 2147483647, or 0x and up to eight hex digits (the value's
// four bytes). An empty TYPE or VALUE is 0. Anything else is refused before
// a frame is built; `error` then says why.
struct TCommandRequest {
    std::uint8_t command = 0;
    std::uint8_t type = 0;
    std::int32_t value = 0;
};
struct TCommandParse {
    std::optional<TCommandRequest> request;
    QString error;
};
TCommandParse ParseCommandText(const QString& command, const QString& type = QString(),
                               const QString& value = QString());
std::optional<std::uint8_t> ParseCommandWord(const QString& command);
std::optional<std::uint8_t> ParseTypeWord(std::uint8_t command, const QString& type);
std::optional<std::int32_t> ParseValueWord(const QString& value);
