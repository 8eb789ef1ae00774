#pragma once

// The command-line sub-commands (their table: cli/SubCommands.cpp), run on
// the board layer that the window stands on, so they share every rule with
// it.

#include <QString>
#include <QStringList>

#include "board/SweepPlan.h"
#include "board/FrameDecode.h"
#include "monitor/StatusReading.h"

// A first argument that is no option is a sub-command, known or not: a
// mistyped one must not open the window. So is the word after a first "--".
bool IsBatchCommand(int argc, char** argv);
int RunBatchMode(int argc, char** argv);

// Exit status of a sub-command.
inline constexpr int kBatchExitOk = 0;
inline constexpr int kBatchExitFailure = 1;   // the command ran and failed
inline constexpr int kBatchExitUsage = 2;     // the command line is wrong

enum class BatchCommand { None, Help, Version, Export, Apply, Read, Status, Sweep, Send, Ports };

struct BatchRequest {
    BatchCommand command = BatchCommand::None;
    QString config;   // export, apply: the .953 file to load
    QString output;   // export: the .c file; read: the .953 file
    QString port;     // apply, read, status, sweep, send
    QString trace;    // apply, read, status, sweep, send: the CSV file of every frame; empty for none
    TCommandRequest send;  // send: COMMAND [TYPE] [VALUE]
    int cycles = 1;   // status; 0: until SIGINT or SIGTERM
    bool csv = false; // status, sweep: CSV rows instead of lines for people
    TSweepPlan sweep; // sweep
    int intervalMs = 0;  // status: the least wait between two cycles
    bool json = false;   // ports: JSON instead of lines
    QString root = QStringLiteral("/");  // ports: the folder the device tree is read below
    QString error;    // a usage error; empty when the command line is sound
};

// The arguments after the program name; a first "--" is passed over.
BatchRequest ParseBatchArguments(const QStringList& args);

// "unknown sub-command 'WORD'; the sub-commands are ..."
QString UnknownSubCommand(const QString& word);
// A word left over behind the window's options: a sub-command in the
// wrong place, or an unknown one.
QString WindowArgumentError(const QString& word);

QString BatchUsage();
QString BatchVersionText();   // "qrxm-db718 1.3.0"

// "AT=31 MSTEP=300 PHA=0 PHB=1 LW=120 FLAGS=81 LWPIN=1"
QString StatusLine(const StatusReading& reading);
// send's reply: "value=-1 hex=0xFFFFFFFF status=100"
QString SendLine(const ModuleReply& reply);
