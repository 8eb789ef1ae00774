// The command line of the sub-commands: parsing, help text and the status
// line. Kept free of the window so it can be checked on its own.

#include "cli/BatchMode.h"

#include "base/FileNames.h"
#include "cli/SubCommands.h"
#include "monitor/StatusTable.h"

#include <climits>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace {

// The words that ask for the help or the version instead of a sub-command.
struct Keyword {
    // Matched against the whole word, case and all, so "--HELP" or "-help" is no keyword.
    const char* text;
    BatchCommand command;
};

// Only words that start a command line are looked up here; after a sub-command only "--help" and
// "-h" ask for help, and ReadOptions checks those on its own.
constexpr Keyword kKeywords[] = {
    {"--help", BatchCommand::Help},     {"-h", BatchCommand::Help},
    {"-?", BatchCommand::Help},         {"help", BatchCommand::Help},
    {"--version", BatchCommand::Version}, {"-v", BatchCommand::Version},
};

// Sub-command names are tried before the keywords, so a word that is both would count as the
// sub-command. Anything else gives BatchCommand::None, which callers take as an unknown word.
BatchCommand CommandFor(const QString& word)
{
    if (const SubCommandDef* sub = SubCommandNamed(word))
        return sub->command;
    for (const Keyword& k : kKeywords) {
        if (word == QLatin1String(k.text))
            return k.command;
    }
    return BatchCommand::None;
}

// A request carrying only the message; callers return it at once, so no option read so far takes
// effect.
BatchRequest UsageError(const QString& text)
{
    BatchRequest r;
    r.error = text;
    return r;
}

// "--name VALUE" or "--name=VALUE". Returns false when `arg` is not the option.
bool TakeValue(const QStringList& args, int& i, const QString& name, QString& value, bool& missing)
{
    // A reference into `args`; it stays valid because `i` only moves the index and `args` is not
    // changed.
    const QString& arg = args[i];
    missing = false;
    if (arg == name) {
        // "--port" as the last word has no value; true still says the option was recognised, and
        // the caller turns `missing` into its own message.
        if (i + 1 >= args.size()) {
            missing = true;
            return true;
        }
        // Consumes the next word whatever it looks like, so "--from -500" takes "-500" even though
        // ReadOptions would otherwise treat a leading dash as an option.
        value = args[++i];
        return true;
    }
    // The "=" keeps a longer option such as "--portx" from matching "--port"; "--port=" gives an
    // empty value, which callers reject like a missing one.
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
    // A missing value leaves `ok` false, so the -1 only fills `n`; the error comes from `!ok`
    // either way. Example: "--steps=3x" fails toInt, and "--cycles=-2" passes toInt but is below
    // 0, so both report what the option needs.
    const int n = missing ? -1 : value.toInt(&ok, 10);
    if (!ok || n < minimum)
        error = QStringLiteral("%1 needs %2").arg(name, QLatin1String(wants));
    else if (given)
        error = QStringLiteral("%1 is given more than once").arg(name);
    // `given` and `count` are set even when `error` is set; ReadOptions stops at the first error,
    // so the bad count is never used.
    given = true;
    count = n;
    return true;
}

// The options and file arguments after the sub-command, up to the first
// usage error or a request for help.
struct Options {
    // Words that are not options, in order: positional file names, "-" for standard output, and
    // the values of send.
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
    // Unlike the other flags this one is never checked for repeats: a second --root simply
    // replaces the first.
    bool rootGiven = false;
    bool traceGiven = false;
    bool help = false;
    QString error;
};

// Starts at index 1 because args[0] is the sub-command word. Options are stored straight into
// `request`, while the flags in Options are kept for the later checks of which sub-command takes
// which option.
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
        // Returns before any later word is read, so "status --help --bogus" shows the help instead
        // of an error.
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
        // The `||` chain stops at the first TakeCount that recognises `arg`; the others return
        // false without touching `i`. The values land directly in `request`, and only --from and
        // --to accept negative numbers because they are passed INT_MIN as the minimum.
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

// Decides from argv alone whether the command line is for batch mode. A known word, "-", or any
// word without a leading dash counts, so a misspelt sub-command still reaches ParseBatchArguments
// and gets its message there. An unknown option such as "--foo" returns false.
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
    for (const SubCommandDef& sub : SubCommands())
        names << QString::fromLatin1(sub.name);
    return QStringLiteral("unknown sub-command '%1'; the sub-commands are %2").arg(word, names.join(QStringLiteral(", ")));
}

// Explains a word the window cannot use. A sub-command name that was not given first gets the hint
// to move it; unknown words, and keywords that start with a dash, get the list of sub-commands.
QString WindowArgumentError(const QString& word)
{
    if (CommandFor(word) == BatchCommand::None || word.startsWith(u'-'))
        return UnknownSubCommand(word);
    return QStringLiteral("'%1' is a sub-command and comes first: qrxm-db718 %1 ...").arg(word);
}

// Only one leading "--" is removed, so "-- -- x" names "--" as the sub-command. Help and Version
// return before the options are read, so anything after them is ignored.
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
    const SubCommandDef& sub = SubCommandOf(request.command);
    const QString name = QString::fromLatin1(sub.name);

    const Options options = ReadOptions(args, request);
    if (!options.error.isEmpty())
        return UsageError(options.error);
    if (options.help) {
        // A fresh request, so any options parsed before --help are dropped.
        BatchRequest help;
        help.command = BatchCommand::Help;
        return help;
    }

    if (sub.TalksToModule() && !options.portGiven)
        return UsageError(QStringLiteral("%1 needs --port PATH").arg(name));
    if (!sub.TalksToModule() && options.portGiven)
        return UsageError(QStringLiteral("%1 does not talk to a module and takes no --port").arg(name));
    const bool sweep = request.command == BatchCommand::Sweep;
    // The first option in this table's order that the sub-command does not take is the one
    // reported, whichever came first on the command line.
    const struct {
        bool given;
        const char* option;
    } given[] = {
        {options.cyclesGiven, "--cycles"},
        {options.intervalGiven, "--interval"},
        {request.csv, "--csv"},
        {options.fromGiven, "--from"},
        {options.toGiven, "--to"},
        {options.stepsGiven, "--steps"},
        {options.accelerationGiven, "--acceleration"},
        {options.settleGiven, "--settle"},
        {options.samplesGiven, "--samples"},
        {request.json, "--json"},
        {options.rootGiven, "--root"},
        {options.traceGiven, "--trace"},
    };
    for (const auto& o : given) {
        const QString option = QLatin1String(o.option);
        if (o.given && !sub.Takes(option))
            return UsageError(QStringLiteral("%1 belongs to %2, not to %3").arg(option, OptionOwners(option), name));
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

    // A negative fileCount marks a sub-command whose one to three words form a command; value()
    // fills missing positions with empty strings.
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
    // The pointers to members say which BatchRequest field each positional word fills. Because the
    // count was matched exactly above, the indexes stay within `files`.
    if (sub.firstFile)
        request.*sub.firstFile = options.files[0];
    if (sub.secondFile)
        request.*sub.secondFile = options.files[1];
    return request;
}

// Prints the reply's value both as decimal and as ValueHex gives it, then the status byte of the
// reply.
QString SendLine(const ModuleReply& reply)
{
    const std::int32_t value = ReplyValue(reply.data());
    return QStringLiteral("value=%1 hex=%2 status=%3").arg(value).arg(ValueHex(value)).arg(reply[kReplyStatusByte]);
}

QString BatchVersionText()
{
    return QStringLiteral("qrxm-db718 " QRXM_VERSION);
}

// Columns marked Absent are skipped. HexByte columns are padded to at least two upper-case digits,
// for example 10 gives "0A" and 0x1F3 gives "1F3"; the other columns are decimal. Pairs are
// written as name=value and separated by single spaces.
QString StatusLine(const StatusReading& r)
{
    QStringList parts;
    for (const StatusColumn& column : StatusColumns()) {
        if (column.line == LineForm::Absent)
            continue;
        const unsigned value = column.Get(r);
        const QString text = column.line == LineForm::HexByte
                                 ? QString::number(value, 16).toUpper().rightJustified(2, u'0')
                                 : QString::number(value);
        parts << QString::fromLatin1(column.name) + u'=' + text;
    }
    return parts.join(u' ');
}
