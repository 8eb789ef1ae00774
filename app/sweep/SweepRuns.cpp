/*
 * Turns the kept runs into text: the legend names, the CSV file, the time left and Start's
 * question.
 */
#include "app/sweep/SweepRuns.h"

#include <cmath>

QString SweepLegendText(const TSweepRunRecord& run)
{
    return QStringLiteral("Run %1: LWT %2, SFILT %3, CS %4")
        .arg(run.number)
        .arg(run.settings.lwt)
        .arg(run.settings.sfilt ? QStringLiteral("on") : QStringLiteral("off"))
        .arg(run.settings.cs);
}

QByteArray SweepRunsCsv(const std::vector<TSweepRunRecord>& runs)
{
    // The four run columns lead the row header, and everything is written as Latin-1.
    QByteArray text = "run,lwt,sfilt,cs," + SweepCsvHeader().toLatin1() + '\n';
    for (const TSweepRunRecord& run : runs) {
        // The lead is built once per run and put in front of each of its rows.
        const QByteArray lead = QByteArray::number(run.number) + ',' + QByteArray::number(run.settings.lwt) + ',' +
                                (run.settings.sfilt ? "1" : "0") + ',' + QByteArray::number(run.settings.cs) + ',';
        for (const TSweepRow& row : run.rows)
            text += lead + SweepCsvRow(row).toLatin1() + '\n';
    }
    return text;
}

QString SweepTimeLeftText(double seconds)
{
    // Seconds are rounded up and floored at 0: 12.1 becomes 13, and a negative estimate becomes 0.
    const long long s = std::max(0LL, std::llround(std::ceil(seconds)));
    if (s < 60)
        return QStringLiteral("About %1 s left").arg(s);
    // 125 seconds gives 2 min and 05 s, with the seconds padded to two digits.
    return QStringLiteral("About %1 min %2 s left").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
}

QString SweepStartQuestion(const TSweepPlan& plan)
{
    // One step, or equal ends, turns at From alone.
    if (plan.steps <= 1 || plan.from == plan.to)
        return QStringLiteral("The motor will turn at a velocity of %1. Start?").arg(plan.from);
    return QStringLiteral("The motor will turn at velocities from %1 to %2. Start?").arg(plan.from).arg(plan.to);
}
