// --help: the usage lines and paragraphs of the sub-command table, the
// status line and the record's header from the status columns, the CSV
// headers from their writers.

#include "cli/BatchMode.h"

#include "board/FrameLog.h"
#include "board/SweepPlan.h"
#include "base/Messages.h"
#include "cli/SubCommands.h"
#include "config/FieldTable.h"
#include "monitor/StatusCsv.h"
#include "monitor/StatusTable.h"

namespace {

// Wrapped breaks a usage line once the next word would take it past this many columns; a single
// word longer than the room left still goes on its own line.
constexpr int kHelpWidth = 79;

// The words of `text` after `first`, wrapped before `width` columns with
// `indent` spaces in front of every further line; a bracketed group
// ("[--acceleration A]") stays on one line.
QString Wrapped(const QString& first, const QString& text, int indent, int width)
{
    // Words are first gathered into units, so that a bracketed group is never split:
    // "[--acceleration" raises depth to 1, so the following "A]" is glued onto it, and its "]"
    // brings depth back to 0. Nested brackets count up and down the same way.
    QStringList words;
    int depth = 0;
    for (const QString& word : text.split(u' ', Qt::SkipEmptyParts)) {
        if (depth > 0)
            words.back() += u' ' + word;
        else
            words << word;
        // The depth after a word decides whether the next word joins it. depth is always 0 before
        // the first word, so words.back() is only reached once a unit exists.
        depth += static_cast<int>(word.count(u'[')) - static_cast<int>(word.count(u']'));
    }
    QString out;
    // The first line starts with `first` and each further line with `indent` spaces. lineHasWord
    // keeps a line from ever being emitted empty, so a unit wider than the width still lands on a
    // line.
    QString line = first;
    bool lineHasWord = false;
    for (const QString& word : words) {
        // Worked case at width 79: a line of 75 columns and the unit "[--csv]" (7) give 75 + 1 + 7
        // = 83 > 79, so the line is closed and "[--csv]" starts the next line after the indent.
        if (lineHasWord && line.size() + 1 + word.size() > width) {
            out += line + u'\n';
            line = QString(indent, u' ');
            lineHasWord = false;
        }
        // No space is put before the first unit on a line, because `first` and the indent already
        // end in spaces.
        line += (lineHasWord ? QStringLiteral(" ") : QString()) + word;
        lineHasWord = true;
    }
    // The result always ends in a line break; empty text gives just `first` and a line break.
    return out + line + u'\n';
}

// Drops the whitespace around a CSV header, such as a closing line break, so it can sit inside a
// line of help text.
QString Chopped(const QByteArray& line)
{
    return QString::fromLatin1(line).trimmed();
}

// "AT=<n> MSTEP=<n> ... FLAGS=<hex byte> LWPIN=<0|1>"
QString StatusLineForm()
{
    // Follows the order of the status column table, and columns whose line form is Absent are left
    // out. So the help text's status line always matches the columns.
    QStringList parts;
    for (const StatusColumn& column : StatusColumns()) {
        switch (column.line) {
        case LineForm::Absent:
            continue;
        case LineForm::Number:
            parts << QString::fromLatin1(column.name) + QStringLiteral("=<n>");
            break;
        case LineForm::Bit:
            parts << QString::fromLatin1(column.name) + QStringLiteral("=<0|1>");
            break;
        case LineForm::HexByte:
            parts << QString::fromLatin1(column.name) + QStringLiteral("=<hex byte>");
            break;
        }
    }
    return parts.join(u' ');
}

// The captions of kRegisterGroups in array order, joined by ", ". This fills {groups} in apply's
// paragraph.
QString GroupOrder()
{
    QStringList captions;
    for (RegisterGroup group : kRegisterGroups)
        captions << QString::fromLatin1(TabCaption(group));
    return captions.join(QStringLiteral(", "));
}

QString Paragraph(const SubCommandDef& sub)
{
    // Replaces each placeholder with text made from the same tables and writers the output comes
    // from. A paragraph without placeholders passes through unchanged. Help is decoded as UTF-8,
    // whereas usage lines are decoded as Latin-1.
    return QString::fromUtf8(sub.help)
        .replace(QStringLiteral("{status-line}"), StatusLineForm())
        .replace(QStringLiteral("{status-csv}"), Chopped(StatusCsvHeader()))
        .replace(QStringLiteral("{sweep-csv}"), SweepCsvHeader())
        .replace(QStringLiteral("{groups}"), GroupOrder());
}

} // namespace

QString BatchUsage()
{
    QString text = QStringLiteral("Usage: qrxm-db718 [--port PATH]... [--simulate[=fast] [--load N]]\n");
    // This prefix is 18 columns wide and is also the indent, so a wrapped usage line continues
    // under the sub-command's name.
    const QString program = QStringLiteral("       qrxm-db718 ");
    for (const SubCommandDef& sub : SubCommands())
        text += Wrapped(program, QString::fromLatin1(sub.usage), static_cast<int>(program.size()), kHelpWidth);
    text += QStringLiteral(
        "       qrxm-db718 --help | --version\n"
        "\n"
        "Evaluation tool for the QRX953 stepper-motor driver on the QRXM-DB-718 module.\n"
        "Without a sub-command it opens the window. The sub-commands run the window's\n"
        "own code without showing it, so they give exactly what the window gives.\n"
        "\n"
        "Sub-commands:\n");
    for (const SubCommandDef& sub : SubCommands()) {
        // Worked case for "status": 2 + 6 + 1 = 9, so the continuation lines of its usage start
        // under the first word after the name.
        const int indent = 2 + static_cast<int>(qstrlen(sub.name)) + 1;
        text += Wrapped(QStringLiteral("  "), QString::fromLatin1(sub.usage), indent, kHelpWidth);
        text += Paragraph(sub);
    }
    text += u'\n';
    // The module sub-commands are joined into an English list such as "a, b and c". This block
    // wraps at 74 columns with an indent of 2, not at kHelpWidth.
    text += Wrapped(QStringLiteral("  "),
                    EnglishList(ModuleSubCommandNames()) +
                        QStringLiteral(" end at once with exit status 1 and \"PATH was unplugged.\" when the module "
                                       "goes away during the run; read then writes no file. send ends with exit "
                                       "status 1 and \"%1\" when no reply comes.")
                            .arg(QLatin1String(kBoardDoesNotRespond)),
                    2, 74);
    // %1 is filled with the frame log's CSV header, trimmed as above.
    text += QStringLiteral(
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
        "    %1\n"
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
        "command line is wrong.\n")
                .arg(Chopped(FrameCsvHeader()));
    return text;
}
