// The command line of the sub-commands: parsing, help text and the status
// line. Kept free of the window so it can be checked on its own.

#include "cli/BatchMode.h"

#include "monitor/StatusTable.h"
#include "base/FileNames.h"

#include <climits>
#include <cstring>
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
    {"sweep", BatchCommand::Sweep},     {"send", BatchCommand::Send},
    {"ports", BatchCommand::Ports},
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
    int fileCount;           // -1: send's one to three words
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
    {BatchCommand::Sweep, "sweep", true, 0, nullptr, nullptr,
     "sweep takes no file, only --port PATH and its options"},
    {BatchCommand::Send, "send", true, -1, nullptr, nullptr, "send needs COMMAND and at most TYPE and VALUE"},
    {BatchCommand::Ports, "ports", false, 0, nullptr, nullptr, "ports takes no file, only --json"},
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

// "--name N" with N a whole number, `minimum` or more, given once. Returns
// false when `arg` is not the option; `error` is set when it is but is wrong.
bool TakeCount(const QStringList& args, int& i, const QString& name, const char* wants, bool& given, int& count,
               QString& error, int minimum = 0)
{
    QString value;
    bool missing = false;
    if (!TakeValue(args, i, name, value, missing))
        return false;
    bool ok = false;
    const int n = missing ? -1 : value.toInt(&ok, 10);
    if (!ok || n < minimum)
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
    bool fromGiven = false;
    bool toGiven = false;
    bool stepsGiven = false;
    bool accelerationGiven = false;
    bool settleGiven = false;
    bool samplesGiven = false;
    bool rootGiven = false;
    bool traceGiven = false;
    bool help = false;
    QString error;
};

Options ReadOptions(const QStringList& args, BatchRequest& request)
{
    Options o;
    bool optionsEnded = false;
    for (int i = 1; i < args.size(); ++i) {
        const QString& arg = args[i];
        // No option starts with a digit: "-1" is send's value.
        const bool negativeNumber = arg.size() > 1 && arg[1].isDigit();
        if (optionsEnded || arg == QLatin1String("-") || !arg.startsWith(u'-') || negativeNumber) {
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
                      o.intervalGiven, request.intervalMs, o.error) ||
            TakeCount(args, i, QStringLiteral("--from"), "a whole number of pps", o.fromGiven, request.sweep.from,
                      o.error, INT_MIN) ||
            TakeCount(args, i, QStringLiteral("--to"), "a whole number of pps", o.toGiven, request.sweep.to, o.error,
                      INT_MIN) ||
            TakeCount(args, i, QStringLiteral("--steps"), "a whole number of velocities", o.stepsGiven,
                      request.sweep.steps, o.error) ||
            TakeCount(args, i, QStringLiteral("--acceleration"), "a whole number of pps/s", o.accelerationGiven,
                      request.sweep.acceleration, o.error) ||
            TakeCount(args, i, QStringLiteral("--settle"), "a whole number of milliseconds", o.settleGiven,
                      request.sweep.settleMs, o.error) ||
            TakeCount(args, i, QStringLiteral("--samples"), "a whole number of readings", o.samplesGiven,
                      request.sweep.samples, o.error)) {
            if (!o.error.isEmpty())
                return o;
            continue;
        }
        if (arg == QLatin1String("--csv")) {
            request.csv = true;
            continue;
        }
        if (arg == QLatin1String("--json")) {
            request.json = true;
            continue;
        }
        if (TakeValue(args, i, QStringLiteral("--trace"), value, missing)) {
            if (missing || value.isEmpty()) {
                o.error = QStringLiteral("--trace needs a file");
                return o;
            }
            if (o.traceGiven) {
                o.error = QStringLiteral("--trace is given more than once");
                return o;
            }
            o.traceGiven = true;
            request.trace = value;
            continue;
        }
        if (TakeValue(args, i, QStringLiteral("--root"), value, missing)) {
            if (missing || value.isEmpty()) {
                o.error = QStringLiteral("--root needs a folder");
                return o;
            }
            o.rootGiven = true;
            request.root = value;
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
    // After "--" the next word is a sub-command whatever it looks like.
    if (std::strcmp(argv[1], "--") == 0)
        return argc > 2 && argv[2] != nullptr;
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

QString WindowArgumentError(const QString& word)
{
    if (CommandFor(word) == BatchCommand::None || word.startsWith(u'-'))
        return UnknownSubCommand(word);
    return QStringLiteral("'%1' is a sub-command and comes first: qrxm-db718 %1 ...").arg(word);
}

BatchRequest ParseBatchArguments(const QStringList& given)
{
    QStringList args = given;
    if (!args.isEmpty() && args.front() == QLatin1String("--"))
        args.removeFirst();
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
    const bool status = request.command == BatchCommand::Status;
    const bool sweep = request.command == BatchCommand::Sweep;
    const bool ports = request.command == BatchCommand::Ports;
    const struct {
        bool given;
        const char* option;
        bool belongs;
        const char* owners;
    } owned[] = {
        {options.cyclesGiven, "--cycles", status, "status"},
        {options.intervalGiven, "--interval", status, "status"},
        {request.csv, "--csv", status || sweep, "status and sweep"},
        {options.fromGiven, "--from", sweep, "sweep"},
        {options.toGiven, "--to", sweep, "sweep"},
        {options.stepsGiven, "--steps", sweep, "sweep"},
        {options.accelerationGiven, "--acceleration", sweep, "sweep"},
        {options.settleGiven, "--settle", sweep, "sweep"},
        {options.samplesGiven, "--samples", sweep, "sweep"},
        {request.json, "--json", ports, "ports"},
        {options.rootGiven, "--root", ports, "ports"},
        {options.traceGiven, "--trace", sub.needsPort, "apply, read, status, sweep and send"},
    };
    for (const auto& o : owned) {
        if (o.given && !o.belongs)
            return UsageError(QStringLiteral("%1 belongs to %2, not to %3")
                                  .arg(QLatin1String(o.option), QLatin1String(o.owners), name));
    }
    if (sweep) {
        if (!options.fromGiven || !options.toGiven || !options.stepsGiven)
            return UsageError(QStringLiteral("sweep needs --from V1, --to V2 and --steps N"));
        try {
            CheckSweepPlan(request.sweep);
        } catch (const std::invalid_argument& e) {
            return UsageError(QStringLiteral("--") + QString::fromUtf8(e.what()));  // names the option
        }
    }

    if (sub.fileCount < 0) {
        if (options.files.isEmpty() || options.files.size() > 3)
            return UsageError(QString::fromLatin1(sub.filesError));
        const TCommandParse parsed = ParseCommandText(options.files.value(0), options.files.value(1),
                                                      options.files.value(2));
        if (!parsed.request)
            return UsageError(parsed.error);
        request.send = *parsed.request;
        return request;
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
        "Usage: qrxm-db718 [--port PATH]... [--simulate[=fast] [--load N]]\n"
        "       qrxm-db718 export CONFIG.953 OUT.c\n"
        "       qrxm-db718 apply CONFIG.953 --port PATH\n"
        "       qrxm-db718 read --port PATH OUT.953\n"
        "       qrxm-db718 status --port PATH [--cycles N] [--interval MS] [--csv]\n"
        "       qrxm-db718 sweep --port PATH --from V1 --to V2 --steps N\n"
        "                  [--acceleration A] [--settle MS] [--samples K] [--csv]\n"
        "       qrxm-db718 send --port PATH COMMAND [TYPE] [VALUE]\n"
        "       qrxm-db718 ports [--json] [--root DIR]\n"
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
        "  sweep --port PATH --from V1 --to V2 --steps N [--acceleration A]\n"
        "        [--settle MS] [--samples K] [--csv]\n"
        "      Opens PATH and measures loadWatch over velocity, to tune LWT: at each of\n"
        "      N velocities from V1 to V2 (pps, evenly spaced, -131000 to 131000) it\n"
        "      rotates as the Rotate button does with acceleration A (pps/s, default\n"
        "      1000) and stop on stall 0, waits MS milliseconds (default 500), reads\n"
        "      loadWatch, ampTrim and the flags K times (default 20) and prints a line\n"
        "      as soon as the velocity is done:\n"
        "      <v> pps: loadWatch <min>..<max>, mean <m>, std <s>; ampTrim <a>[; flag]\n"
        "      With --csv: a header, then one row per velocity:\n"
        "    velocity,lw_min,lw_mean,lw_max,lw_std,at_mean,flag\n"
        "      The motor turns: it is stopped as the Stop button does at the end and\n"
        "      on every way out (a failure, SIGINT (Ctrl+C), SIGTERM, SIGHUP); only a\n"
        "      module that is gone cannot be stopped.\n"
        "  send --port PATH COMMAND [TYPE] [VALUE]\n"
        "      Opens PATH, sends one frame and prints the reply's value in decimal\n"
        "      and hex and its status byte: value=<n> hex=0x<8 digits> status=<n>\n"
        "      COMMAND: get, set, rotate, stop, move, driver or a number (0 to 255);\n"
        "      TYPE: a number (0 to 255), for get and set also a parameter's name\n"
        "      (TOff, LWThreshold, LW, Velocity, ...); VALUE: -2147483648 to\n"
        "      2147483647, or 0x and up to 8 hex digits. TYPE and VALUE are 0 unless\n"
        "      given. Examples: send --port P get 206; send --port P set 174 -1;\n"
        "      send --port P rotate 0 2000. The frame goes out as given: the module\n"
        "      is told what to do, and a rotate is not stopped afterwards.\n"
        "  ports [--json] [--root DIR]\n"
        "      Lists the serial ports present, as Interface > Open does, one line a\n"
        "      port: the device, the USB vendor and product id, the serial number\n"
        "      and the description (\"-\" where a port has none); \"*\" marks the\n"
        "      module's own ports. With --json: an array of objects with path, name,\n"
        "      description, vendorId, productId, serial and module. Needs no module.\n"
        "\n"
        "  apply, read, status, sweep and send end at once with exit status 1 and\n"
        "  \"PATH was unplugged.\" when the module goes away during the run; read\n"
        "  then writes no file. send ends with exit status 1 and \"The board does\n"
        "  not respond!\" when no reply comes.\n"
        "\n"
        "Options:\n"
        "  --port PATH   the module's serial device (/dev/ttyACM0, a pseudo-terminal,\n"
        "                a socat link, ...); for the window, adds PATH to\n"
        "                Interface > Open (repeatable)\n"
        "  --cycles N    status: the number of poll cycles; 0 polls until SIGINT\n"
        "                (Ctrl+C), SIGTERM or SIGHUP, then ends with exit status 0\n"
        "  --interval MS status: waits at least MS milliseconds between two cycles\n"
        "                (default 0: as fast as the module answers)\n"
        "  --csv         status, sweep: prints CSV rows instead of lines\n"
        "  --from V1, --to V2, --steps N, --acceleration A, --settle MS, --samples K\n"
        "                sweep: the velocities and what is measured at each (above)\n"
        "  --trace FILE  apply, read, status, sweep, send: writes every frame of the\n"
        "                run to FILE as CSV, one row per frame as it is exchanged:\n"
        "    time_ms,frame,hex,command,type,parameter,value,value_hex,status,exchange_ms,note\n"
        "                time_ms since the port opened; frame request or reply; hex\n"
        "                the 9 bytes; a reply that did not come has no bytes and its\n"
        "                note says why (no reply, unplugged, interrupted)\n"
        "  --json        ports: prints JSON instead of lines\n"
        "  --root DIR    ports: reads the device tree (sys/, dev/) below DIR instead\n"
        "                of /, e.g. a copy made for a bug report\n"
        "  --simulate    window only: starts a simulated module and adds it to\n"
        "                Interface > Open; it answers at the pace of a real module\n"
        "                on its 115200-baud line\n"
        "  --simulate=fast  the same, but the simulated module answers at once\n"
        "  --load N      window only, with --simulate: the simulated motor's load in\n"
        "                percent (0 to 1000) of the torque full current holds at\n"
        "                standstill; 0 unless given (see qrxm-sim(1))\n"
        "  -h, --help    shows this text\n"
        "  -v, --version shows the version\n"
        "\n"
        "Exit status: 0 on success, 1 when the command failed or was interrupted\n"
        "(the reason is on standard error; a sweep's motor is stopped), 2 when the\n"
        "command line is wrong.\n");
}

QString SendLine(const ModuleReply& reply)
{
    const std::int32_t value = ReplyValue(reply.data());
    return QStringLiteral("value=%1 hex=%2 status=%3").arg(value).arg(ValueHex(value)).arg(reply[kReplyStatusByte]);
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
