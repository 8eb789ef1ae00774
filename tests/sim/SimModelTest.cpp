// The simulated module's model apart from its line: the status answers as
// the status table lists them, and the motor behaviours behind their seam.

#include <QThread>
#include <gtest/gtest.h>

#include <map>

#include "link/ModuleParameters.h"
#include "monitor/StatusTable.h"
#include "sim/SimModel.h"
#include "sim/SimMotors.h"

namespace {

ModuleReply Ask(TSimModel& model, uint8_t command, uint8_t type, int32_t value)
{
    ModuleReply reply{};
    EXPECT_TRUE(model.Answer(BuildModuleCommand(kSimModuleAddress, command, type, kMotor, value), reply));
    return reply;
}

// The module as a motor sees it: stored settings and a stall flag a test sets.
class TFakeSurroundings final : public TMotorSurroundings
{
public:
    std::int32_t Setting(std::uint8_t number) const override
    {
        const auto it = settings.find(number);
        return it == settings.end() ? 0 : it->second;
    }
    bool StallFlag() const override { return stall; }

    std::map<std::uint8_t, std::int32_t> settings;
    bool stall = false;
};

} // namespace

// Every value of the status table is answered by the model, never stored:
// a frame cannot set it, and what a test pins is what a get reports.
TEST(SimModelStatus, EveryStatusValueIsComputedNotStored)
{
    TSimModel model;
    for (const StatusValueDef& def : StatusValues()) {
        SCOPED_TRACE(def.caption);
        const ModuleReply set = Ask(model, kCmdSetParameter, def.parameter, 5);
        EXPECT_EQ(set[2], kSimStatusBadType);
        model.OverrideStatus(def.parameter, 77);
        const ModuleReply get = Ask(model, kCmdGetParameter, def.parameter, 0);
        EXPECT_EQ(get[2], kSimStatusOk);
        EXPECT_EQ(ReplyValue(get.data()), 77);
        EXPECT_EQ(model.Parameter(def.parameter), 77);
    }
    model.ClearOverrides();
    // A parameter outside the table is stored as it is set.
    Ask(model, kCmdSetParameter, kParLwThreshold, 5);
    EXPECT_EQ(ReplyValue(Ask(model, kCmdGetParameter, kParLwThreshold, 0).data()), 5);
}

// What the chip reports at rest and when the load stalls a turning motor:
// each status value computed from the motor and the load, not stored.
TEST(SimModelStatus, RestAndStallAsTheChipReportsThem)
{
    struct Case {
        const char* what;
        double load;
        int32_t velocity;
        int32_t flags;
        int32_t pin;
        bool stallReading;  // loadWatch 0, else the reading at rest
    } cases[] = {
        {"standing", 0.0, 0, kFlagStandStill, 0, false},
        {"stalled while turning", kMaxLoad, 3000, kFlagLoadWatch, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TSimModel model;
        model.SetParameter(kParAcceleration, 0);
        model.SetLoad(c.load);
        Ask(model, kCmdRotate, 0, c.velocity);
        const auto answer = [&](StatusValue value) { return model.Parameter(StatusValueOf(value).parameter); };
        EXPECT_EQ(answer(StatusValue::Flags), c.flags);
        EXPECT_EQ(answer(StatusValue::Pin), c.pin);
        if (c.stallReading)
            EXPECT_EQ(answer(StatusValue::LoadWatch), 0);
        else
            EXPECT_NEAR(answer(StatusValue::LoadWatch), kStandstillLoadWatch, kJitter);
        EXPECT_EQ(answer(StatusValue::AmpTrim), model.Parameter(kParCurrentScale));  // ampTrim off
    }
    // The microstep position follows the motor: 16 microsteps, 16 table
    // entries each.
    TSimModel model;
    Ask(model, kCmdMove, kMoveAbsolute, 3);
    for (int waited = 0; model.ActualPosition() != 3 && waited < 5000; waited += 10)
        QThread::msleep(10);
    EXPECT_EQ(model.Parameter(StatusValueOf(StatusValue::Position).parameter), 3 * 16);
}

TEST(SimMotors, EveryKindIsMadeByItsNameAndUnknownNamesAreRefused)
{
    ASSERT_FALSE(SimMotorKinds().empty());
    for (const SimMotorKind& kind : SimMotorKinds()) {
        SCOPED_TRACE(kind.name);
        const std::unique_ptr<TSimMotor> motor = MakeSimMotor(QString::fromLatin1(kind.name));
        ASSERT_TRUE(motor);
        EXPECT_FALSE(motor->Turning());
        EXPECT_EQ(motor->Position(), 0.0);
        EXPECT_EQ(motor->Velocity(), 0.0);
    }
    EXPECT_FALSE(MakeSimMotor(QStringLiteral("no such motor")));
    TSimModel model;
    EXPECT_FALSE(model.SetMotor(QStringLiteral("no such motor")));
    EXPECT_TRUE(model.SetMotor(QString::fromLatin1(SimMotorKinds().front().name)));
}

// The chip's ramp: each case one command, then some time, then where the
// motor is.
TEST(SimRampMotor, FollowsItsRamp)
{
    struct Case {
        const char* what;
        int32_t acceleration;
        int32_t maxVelocity;
        void (*command)(TSimMotor&);
        double seconds;
        double velocity;
        double position;
        bool turning;
    } cases[] = {
        {"rotate ramps up at the acceleration", 1000, 0, [](TSimMotor& m) { m.Rotate(500); }, 0.2, 200, 20.1, true},
        {"rotate then cruises", 1000, 0, [](TSimMotor& m) { m.Rotate(100); }, 1.0, 100, 95.05, true},
        {"no acceleration: at once", 0, 0, [](TSimMotor& m) { m.Rotate(-300); }, 0.5, -300, -150, true},
        {"a move ends on its target", 5000, 2000, [](TSimMotor& m) { m.MoveTo(1000); }, 3.0, 0, 1000, false},
        {"a move backwards too", 0, 2000, [](TSimMotor& m) { m.MoveTo(-25); }, 1.0, 0, -25, false},
        {"stop from standstill stays", 1000, 0, [](TSimMotor& m) { m.Stop(); }, 1.0, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TFakeSurroundings module;
        module.settings[kParAcceleration] = c.acceleration;
        module.settings[kParMaxVelocity] = c.maxVelocity;
        const std::unique_ptr<TSimMotor> motor = MakeSimMotor(QStringLiteral("ramp"));
        c.command(*motor);
        EXPECT_FALSE(motor->Advance(c.seconds, module));
        EXPECT_NEAR(motor->Velocity(), c.velocity, 1e-6);
        EXPECT_NEAR(motor->Position(), c.position, 1e-6);
        EXPECT_EQ(motor->Turning(), c.turning);
    }
}

TEST(SimRampMotor, StopsOnAStallOnlyAtTheStallVelocity)
{
    TFakeSurroundings module;
    module.settings[kParAcceleration] = 1000;
    module.settings[kParStopOnStall] = 300;
    module.stall = true;
    const std::unique_ptr<TSimMotor> motor = MakeSimMotor(QStringLiteral("ramp"));
    motor->Rotate(1000);
    // Below the stall velocity the flag stops nothing.
    EXPECT_FALSE(motor->Advance(0.25, module));
    EXPECT_TRUE(motor->Turning());
    EXPECT_TRUE(motor->Advance(0.1, module));
    EXPECT_FALSE(motor->Turning());
    EXPECT_EQ(motor->Velocity(), 0.0);
    const double stoppedAt = motor->Position();
    EXPECT_FALSE(motor->Advance(1.0, module));
    EXPECT_EQ(motor->Position(), stoppedAt);
}

TEST(SimRampMotor, HaltKeepsTheCommandForLater)
{
    TFakeSurroundings module;
    module.settings[kParAcceleration] = 1000;
    const std::unique_ptr<TSimMotor> motor = MakeSimMotor(QStringLiteral("ramp"));
    motor->Rotate(500);
    motor->Advance(0.2, module);
    motor->Halt();
    EXPECT_EQ(motor->Velocity(), 0.0);
    EXPECT_TRUE(motor->Turning());
    motor->Advance(0.1, module);
    EXPECT_NEAR(motor->Velocity(), 100.0, 1e-6);  // ramps up again from rest
}
