/*
 * Checks TakeSimulateOption on whole argument lists. It removes its options from the list, picks
 * the pace and load, and reports a bad value in error; arguments after -- stay untouched.
 */
#include <QStringList>
#include <gtest/gtest.h>

#include "app/SimulateOption.h"

namespace {

TEST(SimulateOption, PacesTheModuleAsTheCommandLineAsks)
{
    // A bare --simulate means Wire; =fast and =wire name the pace; an unknown pace such as slow is
    // an error and leaves None.
    const struct { QStringList args; SimulatePace pace; QStringList left; bool error; } rows[] = {
        {{"qrxm-db718"}, SimulatePace::None, {"qrxm-db718"}, false},
        {{"qrxm-db718", "--simulate"}, SimulatePace::Wire, {"qrxm-db718"}, false},
        {{"qrxm-db718", "--simulate=fast"}, SimulatePace::Fast, {"qrxm-db718"}, false},
        {{"qrxm-db718", "--simulate=wire"}, SimulatePace::Wire, {"qrxm-db718"}, false},
        // ./run passes its own arguments after --simulate: the last one counts.
        {{"qrxm-db718", "--simulate", "--simulate=fast"}, SimulatePace::Fast, {"qrxm-db718"}, false},
        {{"qrxm-db718", "--port", "/tmp/a", "--simulate"}, SimulatePace::Wire, {"qrxm-db718", "--port", "/tmp/a"}, false},
        {{"qrxm-db718", "--simulate=slow"}, SimulatePace::None, {"qrxm-db718"}, true},
        {{"qrxm-db718", "--", "--simulate"}, SimulatePace::None, {"qrxm-db718", "--", "--simulate"}, false},
    };
    for (const auto& row : rows) {
        // A copy, since TakeSimulateOption edits the list in place; name joins the original for
        // the failure message.
        QStringList args = row.args;
        const SimulateChoice choice = TakeSimulateOption(args);
        const std::string name = row.args.join(u' ').toStdString();
        EXPECT_EQ(choice.pace, row.pace) << name;
        EXPECT_EQ(args, row.left) << name;
        EXPECT_EQ(!choice.error.isEmpty(), row.error) << name;
    }
}

TEST(SimulateOption, LoadGoesToTheSimulatedModule)
{
    // Load comes as --load N or --load=N, before or after --simulate, and the last one wins: 5
    // then 1000 gives 1000. Without --simulate, outside 0 to 1000, with a comma, or with no value,
    // it is an error, yet the option is still removed.
    const struct { QStringList args; double load; QStringList left; bool error; } rows[] = {
        {{"qrxm-db718", "--simulate"}, 0.0, {"qrxm-db718"}, false},
        {{"qrxm-db718", "--simulate", "--load", "30"}, 30.0, {"qrxm-db718"}, false},
        {{"qrxm-db718", "--load=12.5", "--simulate=fast"}, 12.5, {"qrxm-db718"}, false},
        {{"qrxm-db718", "--load", "5", "--port", "/tmp/a", "--simulate", "--load", "1000"}, 1000.0,
         {"qrxm-db718", "--port", "/tmp/a"}, false},
        {{"qrxm-db718", "--load", "30"}, 30.0, {"qrxm-db718"}, true},  // no simulated module to load
        {{"qrxm-db718", "--simulate", "--load", "-1"}, 0.0, {"qrxm-db718"}, true},
        {{"qrxm-db718", "--simulate", "--load=1000.5"}, 0.0, {"qrxm-db718"}, true},
        {{"qrxm-db718", "--simulate", "--load", "3,5"}, 0.0, {"qrxm-db718"}, true},
        {{"qrxm-db718", "--simulate", "--load"}, 0.0, {"qrxm-db718"}, true},
        {{"qrxm-db718", "--simulate", "--", "--load", "9"}, 0.0, {"qrxm-db718", "--", "--load", "9"}, false},
    };
    for (const auto& row : rows) {
        QStringList args = row.args;
        const SimulateChoice choice = TakeSimulateOption(args);
        const std::string name = row.args.join(u' ').toStdString();
        EXPECT_EQ(args, row.left) << name;
        EXPECT_EQ(!choice.error.isEmpty(), row.error) << name << ": " << choice.error.toStdString();
        // A failed row's load is left unchecked.
        if (!row.error) {
            EXPECT_EQ(choice.load, row.load) << name;
        }
    }
}

} // namespace
