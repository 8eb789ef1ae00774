// The status record's text, written out from the status page's rules: the
// flag byte's bit 7 is STST, then OLB, OLA, S2GB, S2GA, OTPW, OT and bit 0
// the loadWatch flag; PHA is bit 9 of the micro-step position, PHB bit 9 XOR bit 8.

#include <QLocale>
#include <gtest/gtest.h>

#include <clocale>
#include <utility>
#include <vector>

#include "monitor/StatusCsv.h"

namespace {

// Fills a reading through Store, one call for each value, so rows are built from stored replies;
// the pin goes in as 1 or 0.
StatusReading Reading(int ampTrim, int position, int loadWatch, int flags, bool pin)
{
    StatusReading r;
    for (const auto& [value, reply] : std::vector<std::pair<StatusValue, int>>{
             {StatusValue::AmpTrim, ampTrim}, {StatusValue::Position, position}, {StatusValue::LoadWatch, loadWatch},
             {StatusValue::Flags, flags}, {StatusValue::Pin, pin ? 1 : 0}})
        r.Store(value, reply);
    return r;
}

} // namespace

TEST(StatusCsv, HeaderNamesEveryColumn)
{
    EXPECT_EQ(StatusCsvHeader(),
              QByteArray("time_s,AT,MSTEP,PHA,PHB,LW,FLAGS,STST,OLB,OLA,S2GB,S2GA,OTPW,OT,LWFLAG,LWPIN\n"));
}

TEST(StatusCsv, RowsFromReadings)
{
    // Each case pairs milliseconds since the start with the expected row: 1234 ms prints as 1.234
    // and -5 ms as 0.000. In the second case the position 300 has bit 9 clear and bit 8 set, so
    // PHA is 0 and PHB is 1. In the third case 0x0A sets bits 3 and 1, which are S2GA and OT.
    const struct {
        const char* name;
        std::int64_t ms;
        StatusReading reading;
        const char* row;
    } rows[] = {
        {"start state", 0, Reading(0, 0, 0, 0, false), "0.000,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0\n"},
        {"STST and LW flags, PHB only", 1234, Reading(31, 300, 120, 129, true),
         "1.234,31,300,0,1,120,129,1,0,0,0,0,0,0,1,1\n"},
        {"S2GA and OT, PHA only, largest values", 59, Reading(255, 65535, 65535, 0x0A, false),
         "0.059,255,65535,1,0,65535,10,0,0,0,0,1,0,1,0,0\n"},
        {"OLB OLA S2GB OTPW, both phases, an hour in", 3600005, Reading(0, 512, 0, 0x74, false),
         "3600.005,0,512,1,1,0,116,0,1,1,1,0,1,0,0,0\n"},
        {"every flag", 10, Reading(7, 1023, 1023, 0xFF, true), "0.010,7,1023,1,0,1023,255,1,1,1,1,1,1,1,1,1\n"},
        {"a clock before the start counts as the start", -5, Reading(1, 1, 1, 0, false),
         "0.000,1,1,0,0,1,0,0,0,0,0,0,0,0,0,0\n"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(StatusCsvRow(row.ms, row.reading), QByteArray(row.row)) << row.name;
}

TEST(StatusCsv, DecimalPointWhateverTheLocale)
{
    // Both Qt's default locale and the C numeric locale are saved, so each can be put back after
    // the row is built.
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const char* cBefore = std::setlocale(LC_NUMERIC, nullptr);
    const std::string numericBefore = cBefore ? cBefore : "C";
    // If the German locale is not installed this call does nothing, and the Qt default alone then
    // asks for a decimal comma.
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");  // when installed
    const QByteArray row = StatusCsvRow(1234567, Reading(1, 2, 3, 4, false));
    // Both locales are restored before the check, so a failed check cannot leave the comma locale
    // set for later tests.
    std::setlocale(LC_NUMERIC, numericBefore.c_str());
    QLocale::setDefault(before);
    // 1234567 ms is 1234.567 s, written with a point whatever locale was set.
    EXPECT_EQ(row, QByteArray("1234.567,1,2,0,0,3,4,0,0,0,0,0,1,0,0,0\n"));
}
