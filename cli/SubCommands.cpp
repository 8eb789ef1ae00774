/*
 * Holds the one table of sub-commands, each row built by chaining setters on TSubCommandRow and
 * converted to a SubCommandDef. The lookup functions and list builders all walk this table in its
 * own order, so help text, option owners and module lists agree with it. The table is a
 * function-local static built on the first call, so the pointers and references handed out stay
 * valid for the rest of the program.
 */
#include "cli/SubCommands.h"

#include <stdexcept>
#include <utility>

#include "cli/SubCommandRuns.h"

namespace {

// One row, each value by its name.
class TSubCommandRow
{
public:
    // Only the command and name are set here; every other field keeps SubCommandDef's defaults
    // until a setter changes it.
    TSubCommandRow(BatchCommand command, const char* name)
    {
        def_.command = command;
        def_.name = name;
    }
    // The option words this sub-command accepts; Takes matches them exactly.
    TSubCommandRow& Options(std::vector<const char*> options) { def_.options = std::move(options); return *this; }
    // The number of positional words and the message used when there are not that many. send
    // passes -1, since its word count varies from one to three.
    TSubCommandRow& Words(int count, const char* error)
    {
        def_.fileCount = count;
        def_.filesError = error;
        return *this;
    }
    // Pointers to the BatchRequest fields that take the positional words, in order. For example,
    // export fills config and then output. The second pointer is null for sub-commands that take
    // one word.
    TSubCommandRow& Files(QString BatchRequest::*first, QString BatchRequest::*second = nullptr)
    {
        def_.firstFile = first;
        def_.secondFile = second;
        return *this;
    }
    TSubCommandRow& Usage(const char* line) { def_.usage = line; return *this; }
    TSubCommandRow& Help(const char* paragraph) { def_.help = paragraph; return *this; }
    TSubCommandRow& Run(int (*handler)(const BatchRequest&)) { def_.run = handler; return *this; }
    // Copies def_ out, so the temporary row builders may end once the table is built.
    operator SubCommandDef() const { return def_; }

private:
    SubCommandDef def_;
};

using C = BatchCommand;

} // namespace

// An exact, case-sensitive match against the listed words; "--csv=1" does not match "--csv".
bool SubCommandDef::Takes(const QString& option) const
{
    for (const char* o : options) {
        if (option == QLatin1String(o))
            return true;
    }
    return false;
}

const std::vector<SubCommandDef>& SubCommands()
{
    // Row order is the order of the usage lines, the help paragraphs and every list built below.
    // The placeholders {groups}, {status-line}, {status-csv} and {sweep-csv} in the help strings
    // are replaced when the help is printed; paragraph lines are indented by 6 spaces and header
    // lines by 4.
    static const std::vector<SubCommandDef> table = {
        TSubCommandRow(C::Export, "export")
            .Words(2, "export needs CONFIG.953 and OUT.c").Files(&BatchRequest::config, &BatchRequest::output)
            .Usage("export CONFIG.953 OUT.c")
            .Help("      Loads CONFIG.953 as File > Load... does and writes the five SPI\n"
                  "      datagrams to OUT.c as File > Export... does; - as OUT.c prints them.\n"
                  "      Needs no module.\n")
            .Run(RunExport),
        TSubCommandRow(C::Apply, "apply")
            .Options({"--port", "--trace"})
            .Words(1, "apply needs one CONFIG.953").Files(&BatchRequest::config)
            .Usage("apply CONFIG.953 --port PATH")
            .Help("      Opens PATH, loads CONFIG.953 and writes the five register groups to\n"
                  "      the module in the order {groups},\n"
                  "      as a load on an open connection does. Reads nothing first.\n")
            .Run(RunApply),
        TSubCommandRow(C::Read, "read")
            .Options({"--port", "--trace"})
            .Words(1, "read needs one OUT.953").Files(&BatchRequest::output)
            .Usage("read --port PATH OUT.953")
            .Help("      Opens PATH, reads the five register groups as a connect does and saves\n"
                  "      them to OUT.953 as File > Save... does.\n")
            .Run(RunRead),
        TSubCommandRow(C::Status, "status")
            .Options({"--port", "--cycles", "--interval", "--csv", "--trace"})
            .Words(0, "status takes no file, only --port PATH and its options")
            .Usage("status --port PATH [--cycles N] [--interval MS] [--csv]")
            .Help("      Opens PATH, runs N status poll cycles (default 1) and prints one line\n"
                  "      per cycle:\n"
                  "      {status-line}\n"
                  "      With --csv it prints what File > Record status... writes instead: a\n"
                  "      header, then one row per cycle, seconds since the start first:\n"
                  "    {status-csv}\n"
                  "      Example, one row a second until Ctrl+C:\n"
                  "      qrxm-db718 status --port /dev/ttyACM0 --csv --cycles 0 --interval 1000 \\\n"
                  "          > run.csv\n")
            .Run(RunStatus),
        TSubCommandRow(C::Sweep, "sweep")
            .Options({"--port", "--from", "--to", "--steps", "--acceleration", "--settle", "--samples", "--csv",
                      "--trace"})
            .Words(0, "sweep takes no file, only --port PATH and its options")
            .Usage("sweep --port PATH --from V1 --to V2 --steps N [--acceleration A] [--settle MS] [--samples K] "
                   "[--csv]")
            .Help("      Opens PATH and measures loadWatch over velocity, to tune LWT: at each of\n"
                  "      N velocities from V1 to V2 (pps, evenly spaced, -131000 to 131000) it\n"
                  "      rotates as the Rotate button does with acceleration A (pps/s, default\n"
                  "      1000) and stop on stall 0, waits MS milliseconds (default 500), reads\n"
                  "      loadWatch, ampTrim and the flags K times (default 20) and prints a line\n"
                  "      as soon as the velocity is done:\n"
                  "      <v> pps: loadWatch <min>..<max>, mean <m>, std <s>; ampTrim <a>[; flag]\n"
                  "      With --csv: a header, then one row per velocity:\n"
                  "    {sweep-csv}\n"
                  "      The motor turns: it is stopped as the Stop button does at the end and\n"
                  "      on every way out (a failure, SIGINT (Ctrl+C), SIGTERM, SIGHUP); only a\n"
                  "      module that is gone cannot be stopped.\n")
            .Run(RunSweepCommand),
        TSubCommandRow(C::Send, "send")
            .Options({"--port", "--trace"})
            .Words(-1, "send needs COMMAND and at most TYPE and VALUE")
            .Usage("send --port PATH COMMAND [TYPE] [VALUE]")
            .Help("      Opens PATH, sends one frame and prints the reply's value in decimal\n"
                  "      and hex and its status byte: value=<n> hex=0x<8 digits> status=<n>\n"
                  "      COMMAND: get, set, rotate, stop, move, driver or a number (0 to 255);\n"
                  "      TYPE: a number (0 to 255), for get and set also a parameter's name\n"
                  "      (TOff, LWThreshold, LW, Velocity, ...); VALUE: -2147483648 to\n"
                  "      2147483647, or 0x and up to 8 hex digits. TYPE and VALUE are 0 unless\n"
                  "      given. Examples: send --port P get 206; send --port P set 174 -1;\n"
                  "      send --port P rotate 0 2000. The frame goes out as given: the module\n"
                  "      is told what to do, and a rotate is not stopped afterwards.\n")
            .Run(RunSend),
        TSubCommandRow(C::Ports, "ports")
            .Options({"--json", "--root"})
            .Words(0, "ports takes no file, only --json")
            .Usage("ports [--json] [--root DIR]")
            .Help("      Lists the serial ports present, as Interface > Open does, one line a\n"
                  "      port: the device, the USB vendor and product id, the serial number\n"
                  "      and the description (\"-\" where a port has none); \"*\" marks the\n"
                  "      module's own ports. With --json: an array of objects with path, name,\n"
                  "      description, vendorId, productId, serial and module. Needs no module.\n")
            .Run(RunPorts),
    };
    // A reference into the static table, valid from now to program exit.
    return table;
}

// An exact match on the name; any other word, such as a misspelling, gives nullptr.
const SubCommandDef* SubCommandNamed(const QString& word)
{
    for (const SubCommandDef& sub : SubCommands()) {
        if (word == QLatin1String(sub.name))
            return &sub;
    }
    return nullptr;
}

// None, Help and Version have no row, so asking for them throws std::logic_error.
const SubCommandDef& SubCommandOf(BatchCommand command)
{
    for (const SubCommandDef& sub : SubCommands()) {
        if (sub.command == command)
            return sub;
    }
    throw std::logic_error("no such sub-command");
}

// Worked cases: an empty list gives "", {"a"} gives "a", and {"a","b","c"} gives "a, b and c".
QString EnglishList(const QStringList& words)
{
    if (words.size() < 2)
        return words.join(QString());
    return words.mid(0, words.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" and ") + words.back();
}

// Names the sub-commands that take an option, in table order. For example, "--csv" gives "status
// and sweep", "--trace" gives "apply, read, status, sweep and send", and an option that no
// sub-command takes gives "".
QString OptionOwners(const QString& option)
{
    QStringList names;
    for (const SubCommandDef& sub : SubCommands()) {
        if (sub.Takes(option))
            names << QString::fromLatin1(sub.name);
    }
    return EnglishList(names);
}

// The rows whose TalksToModule holds, in table order; HelpText joins them with EnglishList.
QStringList ModuleSubCommandNames()
{
    QStringList names;
    for (const SubCommandDef& sub : SubCommands()) {
        if (sub.TalksToModule())
            names << QString::fromLatin1(sub.name);
    }
    return names;
}
