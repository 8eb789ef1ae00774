/*
 * Takes the simulator options out of the argument list before the command line parser sees it.
 * TakeSimulateOption removes each --simulate and --load form it meets and passes --load values to
 * TakeLoad for parsing and range checks. Later options overwrite earlier ones, and the last error
 * found is the one kept.
 */
#include "app/SimulateOption.h"

#include <QLocale>

#include "sim/LoadModel.h"

namespace {

// Parses with the C locale, so "12.5" reads the same under any user locale. The negated range test
// also rejects NaN. On failure *load is left unchanged; success returns an empty string.
QString TakeLoad(const QString& text, double* load)
{
    bool ok = false;
    const double value = QLocale::c().toDouble(text, &ok);
    if (!ok || !(value >= 0.0 && value <= kMaxLoad))
        return QStringLiteral("--load needs a percentage from 0 to 1000, not \"%1\"").arg(text);
    *load = value;
    return {};
}

}  // namespace

SimulateChoice TakeSimulateOption(QStringList& arguments)
{
    SimulateChoice choice;
    const QString bare = QStringLiteral("--simulate");
    const QString withValue = QStringLiteral("--simulate=");
    const QString load = QStringLiteral("--load");
    const QString loadWithValue = QStringLiteral("--load=");
    bool loadGiven = false;
    // Index 0, the program name, is kept. A matched option is removed and i stays put, while
    // anything else advances i: prog --simulate=fast --load 50 -x leaves prog -x, with Fast and
    // 50.
    for (int i = 1; i < arguments.size();) {
        const QString& arg = arguments.at(i);
        if (arg == QLatin1String("--")) {
            break;  // what follows is no option
        } else if (arg == bare) {
            choice.pace = SimulatePace::Wire;
        } else if (arg.startsWith(withValue)) {
            const QString mode = arg.mid(withValue.size());
            if (mode == QLatin1String("fast")) {
                choice.pace = SimulatePace::Fast;
            } else if (mode == QLatin1String("wire")) {
                choice.pace = SimulatePace::Wire;
            } else {
                choice.error = QStringLiteral("unknown --simulate mode \"%1\" (wire or fast)").arg(mode);
            }
        } else if (arg == load || arg.startsWith(loadWithValue)) {
            loadGiven = true;
            QString value;
            if (arg == load) {
                if (i + 1 >= arguments.size()) {
                    choice.error = QStringLiteral("--load needs a percentage from 0 to 1000");
                    arguments.removeAt(i);
                    continue;
                }
                // The next argument is taken as the value whatever it looks like, even when it
                // starts with "--".
                value = arguments.takeAt(i + 1);
            } else {
                value = arg.mid(loadWithValue.size());
            }
            if (const QString problem = TakeLoad(value, &choice.load); !problem.isEmpty())
                choice.error = problem;
        } else {
            ++i;
            continue;
        }
        arguments.removeAt(i);
    }
    // Checked only after the whole scan and only when no other error is set, so a bad value is
    // reported first.
    if (loadGiven && choice.pace == SimulatePace::None && choice.error.isEmpty())
        choice.error = QStringLiteral("--load is for the simulated module: give --simulate too");
    return choice;
}
