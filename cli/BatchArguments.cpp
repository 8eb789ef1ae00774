// The command line of the sub-commands: parsing, help text and the status
// line. Kept free of the window so it can be checked on its own.

#include "cli/BatchMode.h"

#include "monitor/StatusTable.h"
#include "toolkit/FileNames.h"

#include <stdexcept>
#include <utility>

namespace {

struct Keyword {
    const char* text;
    BatchCommand command;
};

constexpr Keyword kKeywords[] = {
    {"export", BatchCommand::Export},   {"apply", BatchCommand::Apply},
    {"read", BatchCommand::Read},       {"status", BatchCommand::Status},
    {"--help", BatchCommand::Help},     {"-h", BatchCommand::Help},
    {"-?", BatchCommand::Help},         {"help", BatchCommand::Help},
    {"--version", BatchCommand::Version}, {"-v", BatchCommand::Version},
};

BatchCommand CommandFor(const QString& word)
{
    for (const Keyword& k : kKeywords) {
        if (word == QLatin1String(k.text))
            return k.command;
    }
    return BatchCommand::None;
}

// What each sub-command takes besides its options.
struct SubCommand {
    BatchCommand command;
    const char* name;
    bool needsPort;
    int fileCount;
    QString BatchRequest::*firstFile;
    QString BatchRequest::*secondFile;
    const char* filesError;  // when the number of files is wrong
};

const SubCommand kSubCommands[] = {
    {BatchCommand::Export, "export", false, 2, &BatchRequest::config, &BatchRequest::output,
     "export needs CONFIG.953 and OUT.c"},
    {BatchCommand::Apply, "apply", true, 1, &BatchRequest::config, nullptr, "apply needs one CONFIG.953"},
    {BatchCommand::Read, "read", true, 1, &BatchRequest::output, nullptr, "read needs one OUT.953"},
    {BatchCommand::Status, "status", true, 0, nullptr, nullptr,
     "status takes no file, only --port PATH and its options"},
};

const SubCommand& SubCommandOf(BatchCommand command)
{
    for (const SubCommand& sub : kSubCommands) {
        if (sub.command == command)
            return sub;
    }
    throw std::logic_error("no such sub-command");
}

BatchRequest UsageError(const QString& text)
{
    BatchRequest r;
    r.error = text;
    return r;
}

// "--name VALUE" or "--name=VALUE". Returns false when `arg` is not the option.
bool TakeValue(const QStringList& args, int& i, const QString& name, QString& value, bool& missing)
{
    const QString& arg = args[i];
    missing = false;
    if (arg == name) {
        if (i + 1 >= args.size()) {
            missing = true;
            return true;
        }
        value = args[++i];
        return true;
    }
    if (arg.startsWith(name + u'=')) {
        value = arg.mid(name.size() + 1);
        return true;
    }
    return false;
}

// "--name N" with N a whole number, 0 or more, given once. Returns false
// when `arg` is not the option; `error` is set when it is but is wrong.
bool TakeCount(const QStringList& args, int& i, const QString& name, const char* wants, bool& given, int& count,
               QString& error)
{
    QString value;
    bool missing = false;
    if (!TakeValue(args, i, name, value, missing))
        return false;
    bool ok = false;
    const int n = missing ? -1 : value.toInt(&ok, 10);
    if (!ok || n < 0)
        error = QStringLiteral("%1 needs %2").arg(name, QLatin1String(wants));
    else if (given)
        error = QStringLiteral("%1 is given more than once").arg(name);
    given = true;
    count = n;
    return true;
}

// The options and file arguments after the sub-command, up to the first
// usage error or a request for help.
struct Options {
    QStringList files;
    bool portGiven = false;
    bool cyclesGiven = false;
    bool intervalGiven = false;
    bool help = false;
    QString error;
};

Options ReadOptions(const QStringList& args, BatchRequest& request)
{
    Options o;
    bool optionsEnded = false;
    for (int i = 1; i < args.size(); ++i) {
        const QString& arg = args[i];
        if (optionsEnded || arg == QLatin1String("-") || !arg.startsWith(u'-')) {
            o.files << arg;
            continue;
        }
        if (arg == QLatin1String("--")) {
            optionsEnded = true;
            continue;
        }
        if (arg == QLatin1String("--help") || arg == QLatin1String("-h")) {
            o.help = true;
            return o;
        }
        QString value;
        bool missing = false;
        if (TakeValue(args, i, QStringLiteral("--port"), value, missing)) {
            if (missing || value.isEmpty()) {
                o.error = QStringLiteral("--port needs a path");
                return o;
            }
            if (o.portGiven) {
                o.error = QStringLiteral("--port is given more than once");
                return o;
            }
            o.portGiven = true;
            request.port = value;
            continue;
        }
        if (TakeCount(args, i, QStringLiteral("--cycles"), "a whole number of 0 or more", o.cyclesGiven,
                      request.cycles, o.error) ||
            TakeCount(args, i, QStringLiteral("--interval"), "a whole number of milliseconds, 0 or more",
                      o.intervalGiven, request.intervalMs, o.error)) {
            if (!o.error.isEmpty())
                return o;
            continue;
        }
        if (arg == QLatin1String("--csv")) {
            request.csv = true;
            continue;
        }
        o.error = QStringLiteral("unknown option '%1'").arg(arg);
        return o;
    }
    return o;
}

} // namespace

bool IsBatchCommand(int argc, char** argv)
{
    if (argc < 2 || argv[1] == nullptr)
        return false;
    const QString first = DecodeFileName(argv[1]);
    return CommandFor(first) != BatchCommand::None || first == QLatin1String("-") || !first.startsWith(u'-');
}

QString UnknownSubCommand(const QString& word)
{
    QStringList names;
    for (const SubCommand& sub : kSubCommands)
        names << QString::fromLatin1(sub.name);
    return QStringLiteral("unknown sub-command '%1'; the sub-commands are %2").arg(word, names.join(QStringLiteral(", ")));
}

BatchRequest ParseBatchArguments(const QStringList& args)
{
    if (args.isEmpty())
        return UsageError(QStringLiteral("no sub-command given"));
    BatchRequest request;
    request.command = CommandFor(args.front());
    switch (request.command) {
    case BatchCommand::None:
        return UsageError(UnknownSubCommand(args.front()));
    case BatchCommand::Help:
    case BatchCommand::Version:
        return request;
    default:
        break;
    }
    const SubCommand& sub = SubCommandOf(request.command);
    const QString name = QString::fromLatin1(sub.name);

    const Options options = ReadOptions(args, request);
    if (!options.error.isEmpty())
        return UsageError(options.error);
    if (options.help) {
        BatchRequest help;
        help.command = BatchCommand::Help;
        return help;
    }

    if (sub.needsPort && !options.portGiven)
        return UsageError(QStringLiteral("%1 needs --port PATH").arg(name));
    if (!sub.needsPort && options.portGiven)
        return UsageError(QStringLiteral("%1 does not talk to a module and takes no --port").arg(name));
    if (request.command != BatchCommand::Status) {
        const std::pair<bool, const char*> statusOnly[] = {
            {options.cyclesGiven, "--cycles"}, {options.intervalGiven, "--interval"}, {request.csv, "--csv"}};
        for (const auto& [given, option] : statusOnly) {
            if (given)
                return UsageError(QStringLiteral("%1 belongs to status, not to %2").arg(QLatin1String(option), name));
        }
    }

    if (options.files.size() != sub.fileCount)
        return UsageError(QString::fromLatin1(sub.filesError));
    if (sub.firstFile)
        request.*sub.firstFile = options.files[0];
    if (sub.secondFile)
        request.*sub.secondFile = options.files[1];
    return request;
}

QString BatchUsage()
{
    return QStringLiteral(
        "Usage: qrxm-db718 [--port PATH]... [--simulate[=fast]]\n"
        "       qrxm-db718 export CONFIG.953 OUT.c\n"
        "       qrxm-db718 apply CONFIG.953 --port PATH\n"
        "       qrxm-db718 read --port PATH OUT.953\n"
        "       qrxm-db718 status --port PATH [--cycles N] [--interval MS] [--csv]\n"
        "       qrxm-db718 --help | --version\n"
        "\n"
        "Evaluation tool for the QRX953 stepper-motor driver on the QRXM-DB-718 module.\n"
        "Without a sub-command it opens the window. The sub-commands run the window's\n"
        "own code without showing it, so they give exactly what the window gives.\n"
        "\n"
        "Sub-commands:\n"
        "  export CONFIG.953 OUT.c\n"
        "      Loads CONFIG.953 as File > Load... does and writes the five SPI\n"
        "      datagrams to OUT.c as File > Export... does; - as OUT.c prints them.\n"
        "      Needs no module.\n"
        "  apply CONFIG.953 --port PATH\n"
        "      Opens PATH, loads CONFIG.953 and writes the five register groups to\n"
        "      the module in the order DRVCTRL, CHOPCONF, AMPTRIM, LWCSCONF, DRVCONF,\n"
        "      as a load on an open connection does. Reads nothing first.\n"
        "  read --port PATH OUT.953\n"
        "      Opens PATH, reads the five register groups as a connect does and saves\n"
        "      them to OUT.953 as File > Save... does.\n"
        "  status --port PATH [--cycles N] [--interval MS] [--csv]\n"
        "      Opens PATH, runs N status poll cycles (default 1) and prints one line\n"
        "      per cycle:\n"
        "      AT=<n> MSTEP=<n> PHA=<0|1> PHB=<0|1> LW=<n> FLAGS=<hex byte> LWPIN=<0|1>\n"
        "      With --csv it prints what File > Record status... writes instead: a\n"
        "      header, then one row per cycle, seconds since the start first:\n"
        "    time_s,AT,MSTEP,PHA,PHB,LW,FLAGS,STST,OLB,OLA,S2GB,S2GA,OTPW,OT,LWFLAG,LWPIN\n"
        "      Example, one row a second until Ctrl+C:\n"
        "      qrxm-db718 status --port /dev/ttyACM0 --csv --cycles 0 --interval 1000 \\\n"
        "          > run.csv\n"
        "\n"
        "Options:\n"
        "  --port PATH   the module's serial device (/dev/ttyACM0, a pseudo-terminal,\n"
        "                a socat link, ...); for the window, adds PATH to\n"
        "                Interface > Open (repeatable)\n"
        "  --cycles N    status: the number of poll cycles; 0 polls until SIGINT\n"
        "                (Ctrl+C), SIGTERM or SIGHUP, then ends with exit status 0\n"
        "  --interval MS status: waits at least MS milliseconds between two cycles\n"
        "                (default 0: as fast as the module answers)\n"
        "  --csv         status: prints CSV rows instead of AT=... lines\n"
        "  --simulate    window only: starts a simulated module and adds it to\n"
        "                Interface > Open; it answers at the pace of a real module\n"
        "                on its 115200-baud line\n"
        "  --simulate=fast  the same, but the simulated module answers at once\n"
        "  -h, --help    shows this text\n"
        "  -v, --version shows the version\n"
        "\n"
        "Exit status: 0 on success, 1 when the command failed or was interrupted\n"
        "(the reason is on standard error), 2 when the command line is wrong.\n");
}

QString BatchVersionText()
{
    return QStringLiteral("qrxm-db718 " QRXM_VERSION);
}

QString StatusLine(const StatusReading& r)
{
    QStringList parts;
    for (const StatusColumn& column : StatusColumns()) {
        if (!column.inLine)
            continue;
        const unsigned value = column.Get(r);
        const QString text = column.lineHex ? QString::number(value, 16).toUpper().rightJustified(2, u'0')
                                            : QString::number(value);
        parts << QString::fromLatin1(column.name) + u'=' + text;
    }
    return parts.join(u' ');
}
