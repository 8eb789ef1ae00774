#include "app/SimulateOption.h"

SimulateChoice TakeSimulateOption(QStringList& arguments)
{
    SimulateChoice choice;
    const QString bare = QStringLiteral("--simulate");
    const QString withValue = QStringLiteral("--simulate=");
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
        } else {
            ++i;
            continue;
        }
        arguments.removeAt(i);
    }
    return choice;
}
