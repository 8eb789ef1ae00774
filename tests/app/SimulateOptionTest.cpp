#include <QStringList>
#include <gtest/gtest.h>

#include "app/SimulateOption.h"

namespace {

TEST(SimulateOption, PacesTheModuleAsTheCommandLineAsks)
{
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
        QStringList args = row.args;
        const SimulateChoice choice = TakeSimulateOption(args);
        const std::string name = row.args.join(u' ').toStdString();
        EXPECT_EQ(choice.pace, row.pace) << name;
        EXPECT_EQ(args, row.left) << name;
        EXPECT_EQ(!choice.error.isEmpty(), row.error) << name;
    }
}

} // namespace
