/*
 * Checks the field table, which gives each configuration field its control name, kind, range,
 * start value, group and parameter number, and the exchanges built on it. SetSequence and the
 * step-by-step TRegisterSet turn field values into parameter writes in exchange order.
 * TRegisterGet, with DecodeFromModule and FieldValueAfterSet, turns the replies back into field
 * values, and CHOPCONF takes its branch from CHM. RunGet copies the window's Get loop against a
 * map of parameter numbers, so the encodings, edits made during a Set and a random Set-then-Get
 * round trip can be tested without a module. The last test covers micro-step counts and sense
 * voltages.
 */
#include "config/FieldTable.h"

#include <gtest/gtest.h>

#include <QSet>

#include <map>
#include <random>

namespace {

// A stand-in for the module's parameter store: a Set stores the value sent,
// a Get returns it.
using ParamStore = std::map<int, std::int32_t>;

// Runs a Get the way the window does: each reply is put into its field with
// the field's own behaviour, and the CHOPCONF branch looks at the CHM field
// as it stands after the reply.
std::vector<int> RunGet(RegisterGroup group, const ParamStore& module, RegisterValues& fields)
{
    // Next receives CHM as it stands after each reply, so once 163 has been read the CHOPCONF
    // branch follows the value just stored.
    std::vector<int> exchanged;
    TRegisterGet get(group);
    while (auto step = get.Next(fields[FieldId::Chm])) {
        exchanged.push_back(step->parameter);
        const auto it = module.find(step->parameter);
        // A parameter absent from the map replies 0.
        const std::int32_t reply = it == module.end() ? 0 : it->second;
        // The decoded reply still passes through FieldValueAfterSet, which clamps spin values and
        // turns out-of-list selections into -1, as a program write into the control would.
        fields[step->field] = FieldValueAfterSet(step->field, get.Apply(reply));
    }
    return exchanged;
}

// Keeps only the parameter numbers, so a whole write order fits in one comparison.
std::vector<int> Parameters(const std::vector<ParamWrite>& writes)
{
    std::vector<int> out;
    for (const ParamWrite& w : writes)
        out.push_back(w.parameter);
    return out;
}

// Control names must be unique and start with the prefix of their kind. Lists must span 0 to
// items-1, and every start value must lie inside its range.
TEST(FieldTable, EveryFieldOnceWithItsPageAndControl)
{
    QSet<QString> controls;
    for (const FieldDef& f : Fields()) {
        EXPECT_FALSE(controls.contains(QString::fromLatin1(f.controlName))) << f.controlName;
        controls.insert(QString::fromLatin1(f.controlName));
        const char* prefix = f.kind == FieldKind::List ? "Cb" : f.kind == FieldKind::Spin ? "Edit" : "Check";
        EXPECT_TRUE(QString::fromLatin1(f.controlName).startsWith(QLatin1String(prefix))) << f.controlName;
        if (f.kind == FieldKind::List) {
            EXPECT_EQ(f.minimum, 0) << f.controlName;
            EXPECT_EQ(f.maximum, static_cast<int>(f.items.size()) - 1) << f.controlName;
        } else {
            EXPECT_TRUE(f.items.empty()) << f.controlName;
        }
        EXPECT_GE(f.start, f.minimum);
        EXPECT_LE(f.start, f.maximum);
    }
    // 28 controls exist, but the file order holds only 27, because TST is not saved.
    EXPECT_EQ(controls.size(), 28);
    EXPECT_EQ(FileOrder().size(), 27u);  // all but TST

    // Every field of a group takes part in its Get and Set, exactly once per mode.
    for (RegisterGroup g : kRegisterGroups) {
        QSet<int> both;
        for (bool standard : {true, false}) {
            const auto order = ExchangeOrder(g, standard);
            QSet<int> params;
            for (FieldId id : order) {
                EXPECT_EQ(Field(id).group, g);
                params.insert(Field(id).parameter);
                both.insert(static_cast<int>(id));
            }
            EXPECT_EQ(params.size(), static_cast<int>(order.size())) << GroupName(g);
        }
        int inGroup = 0;
        for (const FieldDef& f : Fields())
            inGroup += f.group == g;
        EXPECT_EQ(both.size(), inGroup) << GroupName(g);
    }
}

TEST(FieldTable, ItemsExactlyAsShown)
{
    // The item texts are kept exactly, uneven spacing included ("4 -128 clk" next to "13 - 416
    // clk"). An index outside the list gives an empty string.
    EXPECT_EQ(ItemText(FieldId::FDTime, 4), QStringLiteral("4 -128 clk"));
    EXPECT_EQ(ItemText(FieldId::FDTime, 13), QStringLiteral("13 - 416 clk"));
    EXPECT_EQ(ItemTexts(FieldId::FDTime).size(), 16);
    EXPECT_EQ(ItemText(FieldId::TS2G, 0), QStringLiteral("0 - 3.2\u00B5s"));
    // Index 7 must be the single code point U+00B5, not a two-byte sequence read as Latin-1.
    EXPECT_EQ(ItemText(FieldId::TS2G, 0).at(7).unicode(), 0x00B5);
    EXPECT_EQ(ItemTexts(FieldId::MRes),
              QStringList({"Fullstep", "2", "4", "8", "16", "32", "64", "128", "256"}));
    EXPECT_EQ(ItemText(FieldId::MRes, 9), QString());
    EXPECT_EQ(ItemText(FieldId::MRes, -1), QString());
    EXPECT_EQ(Caption(FieldId::TestMode), QStringLiteral("TST- test mode"));
    EXPECT_EQ(QString::fromLatin1(Field(FieldId::HStr).controlName), QStringLiteral("EditChopConfHStart"));
}

TEST(FieldTable, PageLayout)
{
    EXPECT_EQ(PageLeftColumn(RegisterGroup::ChopConf),
              (std::vector<FieldId>{FieldId::Tbl, FieldId::Chm, FieldId::HDec, FieldId::HEnd, FieldId::HStr,
                                    FieldId::TOff}));
    EXPECT_EQ(PageApart(RegisterGroup::ChopConf),
              (std::vector<FieldId>{FieldId::RndTf, FieldId::FDMode, FieldId::SinOffset, FieldId::FDTime}));
    // FDTime shares its row with HStr, though it sits apart from the left column.
    EXPECT_EQ(Field(FieldId::FDTime).row, Field(FieldId::HStr).row);
    EXPECT_EQ(PageApart(RegisterGroup::DrvConf), std::vector<FieldId>{FieldId::TestMode});
    EXPECT_EQ(ModeFields(ChopperMode::Standard),
              (std::vector<FieldId>{FieldId::HDec, FieldId::HEnd, FieldId::HStr}));
    EXPECT_EQ(ModeFields(ChopperMode::ConstToff),
              (std::vector<FieldId>{FieldId::FDMode, FieldId::SinOffset, FieldId::FDTime}));
}

TEST(FieldTable, FieldBehaviourWhenSetByProgram)
{
    struct Case { FieldId id; int in; int out; };
    // Spin fields clamp: HEnd -5→-3 and 20→12, LWT ±100→63/-64, HStr 0→1 and 9→8. Lists give -1
    // outside their items (MRes 9, Chm 2). A check box turns any nonzero value, even -1, into 1.
    const Case cases[] = {
        {FieldId::HEnd, -5, -3}, {FieldId::HEnd, 20, 12}, {FieldId::LWT, 100, 63}, {FieldId::LWT, -100, -64},
        {FieldId::HStr, 0, 1}, {FieldId::HStr, 9, 8}, {FieldId::MRes, 9, -1}, {FieldId::MRes, -1, -1},
        {FieldId::MRes, 8, 8}, {FieldId::Chm, 2, -1}, {FieldId::Intpol, 7, 1}, {FieldId::Intpol, -1, 1},
        {FieldId::SDOff, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FieldValueAfterSet(c.id, c.in), c.out) << Field(c.id).controlName << " " << c.in;
}

TEST(SetSequence, StartValuesInExchangeOrder)
{
    const RegisterValues v = StartValues();
    // Each group has a fixed parameter order; DRVCTRL ends with 140 and LWSCONF with 6, both
    // outside their groups' runs of numbers.
    EXPECT_EQ(Parameters(SetSequence(RegisterGroup::DrvCtrl, v)), (std::vector<int>{160, 161, 140}));
    EXPECT_EQ(Parameters(SetSequence(RegisterGroup::ChopConf, v)),
              (std::vector<int>{162, 163, 164, 165, 166, 167, 184}));
    EXPECT_EQ(Parameters(SetSequence(RegisterGroup::AmpTrim, v)), (std::vector<int>{168, 169, 170, 171, 172}));
    EXPECT_EQ(Parameters(SetSequence(RegisterGroup::LwsConf, v)), (std::vector<int>{173, 174, 6}));
    EXPECT_EQ(Parameters(SetSequence(RegisterGroup::DrvConf, v)),
              (std::vector<int>{175, 176, 177, 178, 179, 183, 185}));
    const auto chop = SetSequence(RegisterGroup::ChopConf, v);
    // The module sees HEnd+3 and HStr-1: HEnd 0 goes out as 3, and HStr 1 as 0.
    EXPECT_EQ(chop[3].value, 3);  // HEND 0
    EXPECT_EQ(chop[4].value, 0);  // HSTR 1
}

TEST(SetSequence, ChopperModeEncodings)
{
    RegisterValues v = StartValues();
    v[FieldId::Chm] = 1;
    v[FieldId::FDMode] = 1;
    v[FieldId::FDTime] = 10;  // "10 - 320 clk"
    v[FieldId::SinOffset] = -3;
    v[FieldId::HDec] = 3;     // the standard group must not go out
    // FDTime 10 is split into 8, carried as bit 0 of parameter 164, and 2, sent to 166. FDMode
    // adds bit 1, so 164 carries 3. SinOffset -3 goes out as 0 at 165.
    auto w = SetSequence(RegisterGroup::ChopConf, v);
    ASSERT_EQ(w.size(), 7u);
    EXPECT_EQ(w[2].field, FieldId::FDMode);
    EXPECT_EQ(w[2].parameter, 164);
    EXPECT_EQ(w[2].value, 3);
    EXPECT_EQ(w[3].value, 0);
    EXPECT_EQ(w[4].parameter, 166);
    EXPECT_EQ(w[4].value, 2);

    v[FieldId::FDMode] = 0;
    v[FieldId::FDTime] = 7;
    w = SetSequence(RegisterGroup::ChopConf, v);
    // FDTime 7 needs no high part, and with FDMode 0, 164 carries 0 while 166 carries 7.
    EXPECT_EQ(w[2].value, 0);
    EXPECT_EQ(w[4].value, 7);

    RegisterValues s = StartValues();
    s[FieldId::HEnd] = -3;
    s[FieldId::HStr] = 1;
    s[FieldId::FDMode] = 1;  // the const. Toff group must not go out
    // In the standard branch 164–166 carry HDec, HEnd+3 (-3→0) and HStr-1 (1→0).
    w = SetSequence(RegisterGroup::ChopConf, s);
    EXPECT_EQ(w[2].field, FieldId::HDec);
    EXPECT_EQ(w[3].parameter, 165);
    EXPECT_EQ(w[3].value, 0);
    EXPECT_EQ(w[4].parameter, 166);
    EXPECT_EQ(w[4].value, 0);

    // A list with no selection goes out as it is, and no selection counts as
    // const. Toff.
    s[FieldId::Chm] = -1;
    // CHM -1 is sent unchanged as -1, yet it selects the const. Toff writes.
    w = SetSequence(RegisterGroup::ChopConf, s);
    EXPECT_EQ(w[1].value, -1);
    EXPECT_EQ(w[2].field, FieldId::FDMode);
}

TEST(SetSequence, LwtGoesOutAsSigned32)
{
    RegisterValues v = StartValues();
    v[FieldId::LWT] = -64;
    const auto w = SetSequence(RegisterGroup::LwsConf, v);
    // LWT goes out in 32-bit two's complement: -64 is 0xFFFFFFC0 and -1 is 0xFFFFFFFF.
    EXPECT_EQ(static_cast<std::uint32_t>(w[1].value), 0xFFFFFFC0u);
    v[FieldId::LWT] = -1;
    EXPECT_EQ(static_cast<std::uint32_t>(SetSequence(RegisterGroup::LwsConf, v)[1].value), 0xFFFFFFFFu);
}

// A Set built write by write: an edit made while an earlier write waits
// goes out with the later writes, an edit after a field's own write does
// not, and what was taken is what the module holds afterwards.
TEST(SetSequence, EachWriteTakesTheFieldsAsTheyStandThen)
{
    // An edit is applied just before write number afterWrites is asked for, so 0 means before the
    // first write.
    struct Edit { std::size_t afterWrites; FieldId id; int value; };
    const struct {
        const char* name;
        RegisterGroup group;
        std::vector<Edit> edits;
        std::vector<std::pair<int, std::int32_t>> writes;
        std::vector<std::pair<FieldId, int>> taken;
    } cases[] = {
        {"DEDGE ticked while INTPOL waits", RegisterGroup::DrvCtrl, {{1, FieldId::DEdge, 1}},
         {{160, 0}, {161, 1}, {140, 0}}, {{FieldId::DEdge, 1}}},
        {"DEDGE ticked after its own write", RegisterGroup::DrvCtrl, {{2, FieldId::DEdge, 1}, {2, FieldId::MRes, 8}},
         {{160, 0}, {161, 0}, {140, 8}}, {{FieldId::DEdge, 0}, {FieldId::MRes, 8}}},
        {"CHM changed after its write keeps the branch written", RegisterGroup::ChopConf,
         {{2, FieldId::Chm, 1}, {2, FieldId::HDec, 3}},
         {{162, 0}, {163, 0}, {164, 3}, {165, 3}, {166, 0}, {167, 0}, {184, 0}}, {{FieldId::Chm, 0}}},
        {"CHM changed before its write picks the other branch", RegisterGroup::ChopConf, {{1, FieldId::Chm, 1}},
         {{162, 0}, {163, 1}, {164, 0}, {165, 3}, {166, 0}, {167, 0}, {184, 0}}, {{FieldId::Chm, 1}}},
        // 164 and 166 share the fast decay time: both halves of one value.
        {"fast decay time changed between its two writes", RegisterGroup::ChopConf,
         {{0, FieldId::Chm, 1}, {0, FieldId::FDTime, 9}, {3, FieldId::FDTime, 6}},
         {{162, 0}, {163, 1}, {164, 1}, {165, 3}, {166, 1}, {167, 0}, {184, 0}}, {{FieldId::FDTime, 9}}},
        {"a typed CS beyond the range goes out clamped", RegisterGroup::LwsConf, {{2, FieldId::CS, 99}},
         {{173, 0}, {174, 0}, {6, 31}}, {{FieldId::CS, 31}}},
    };
    // Each Next reads the fields as they stand at that moment, and Taken returns the values each
    // write used. In the fast decay case, FDTime is set to 9 before the first write and to 6
    // before write 3, yet 166 still carries 1 (9 minus 8) and Taken holds 9. The second half of
    // the value comes from the first take.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RegisterValues fields = StartValues();
        TRegisterSet set(c.group);
        std::vector<std::pair<int, std::int32_t>> writes;
        for (;;) {
            for (const Edit& e : c.edits)
                if (e.afterWrites == writes.size())
                    fields[e.id] = e.value;
            const auto write = set.Next(fields);
            if (!write)
                break;
            writes.emplace_back(write->parameter, write->value);
        }
        EXPECT_EQ(writes, c.writes);
        for (const auto& [id, value] : c.taken)
            EXPECT_EQ(set.Taken()[id], value) << Field(id).controlName;
    }
}

TEST(GetSequence, ConstToffBranchFollowsChmJustRead)
{
    RegisterValues fields = StartValues();
    fields[FieldId::HDec] = 2;
    fields[FieldId::HEnd] = 5;
    fields[FieldId::HStr] = 4;
    const RegisterValues before = fields;
    // CHM reply 1 takes the const. Toff branch. 164=3 gives FDMode 1 and a high part of 8, and
    // 166=5 then makes FDTime 13. Of 0x0103 only the low byte 3 counts, giving SinOffset 0, and
    // 0x100 gives RndTf 0.
    const ParamStore module = {{162, 1}, {163, 1}, {164, 3}, {165, 0x0103}, {166, 5}, {167, 9}, {184, 0x100}};
    const auto exchanged = RunGet(RegisterGroup::ChopConf, module, fields);
    EXPECT_EQ(exchanged, (std::vector<int>{162, 163, 164, 165, 166, 167, 184}));
    EXPECT_EQ(fields[FieldId::Chm], 1);
    EXPECT_EQ(fields[FieldId::FDMode], 1);
    EXPECT_EQ(fields[FieldId::FDTime], 13);
    EXPECT_EQ(fields[FieldId::SinOffset], 0);  // low byte 3 only
    EXPECT_EQ(fields[FieldId::TOff], 9);
    EXPECT_EQ(fields[FieldId::RndTf], 0);      // low byte 0
    for (FieldId id : ModeFields(ChopperMode::Standard))
        EXPECT_EQ(fields[id], before[id]);

    // 164 with only bit 0: FDMODE unchecked, fast decay 8 + low byte.
    RegisterValues f2 = StartValues();
    f2[FieldId::FDMode] = 1;
    RunGet(RegisterGroup::ChopConf, {{163, 1}, {164, 1}, {166, 7}}, f2);
    EXPECT_EQ(f2[FieldId::FDMode], 0);
    EXPECT_EQ(f2[FieldId::FDTime], 15);

    // A chopper mode outside the list leaves no selection and takes the
    // const. Toff branch; a fast decay reply beyond the items leaves no selection.
    RegisterValues f3 = StartValues();
    // 163=5 lies beyond the CHM list, so CHM becomes -1 and the const. Toff branch is taken. 8 +
    // 200 = 208 lies beyond the FDTime items and leaves -1.
    RunGet(RegisterGroup::ChopConf, {{163, 5}, {164, 1}, {166, 200}}, f3);
    EXPECT_EQ(f3[FieldId::Chm], -1);
    EXPECT_EQ(f3[FieldId::FDTime], -1);
    // With the high part set, 250 wraps: (8 + 250) mod 256 = 2.
    EXPECT_EQ(DecodeFromModule(FieldId::FDTime, 250, true), 2);  // (8 + 250) mod 256
}

TEST(GetSequence, StandardBranchAndSignedLwt)
{
    RegisterValues fields = StartValues();
    fields[FieldId::FDTime] = 6;
    const auto exchanged =
        RunGet(RegisterGroup::ChopConf, {{163, 0x200}, {164, 2}, {165, 0}, {166, 0}}, fields);
    EXPECT_EQ(exchanged, (std::vector<int>{162, 163, 164, 165, 166, 167, 184}));
    EXPECT_EQ(fields[FieldId::HDec], 2);
    EXPECT_EQ(fields[FieldId::HEnd], -3);
    EXPECT_EQ(fields[FieldId::HStr], 1);
    EXPECT_EQ(fields[FieldId::FDTime], 6);

    // 20-3 = 17 clamps to 12, and 255+1 = 256 clamps to 8.
    RunGet(RegisterGroup::ChopConf, {{165, 20}, {166, 255}}, fields);
    EXPECT_EQ(fields[FieldId::HEnd], 12);  // 17 clamped
    EXPECT_EQ(fields[FieldId::HStr], 8);   // 256 clamped

    RegisterValues lws = StartValues();
    const std::int32_t ffffffc0 = static_cast<std::int32_t>(0xFFFFFFC0u);
    // The signed reply 0xFFFFFFC0 reads back as LWT -64; 0x100 leaves SFilt 0, and 0x11F reads as
    // CS 31.
    EXPECT_EQ(RunGet(RegisterGroup::LwsConf, {{173, 0x100}, {174, ffffffc0}, {6, 0x11F}}, lws),
              (std::vector<int>{173, 174, 6}));
    EXPECT_EQ(lws[FieldId::LWT], -64);
    EXPECT_EQ(lws[FieldId::SFilt], 0);
    EXPECT_EQ(lws[FieldId::CS], 31);

    RegisterValues drv = StartValues();
    // TST is read back through 185 even though the file never saves it.
    EXPECT_EQ(RunGet(RegisterGroup::DrvConf, {{185, 1}}, drv),
              (std::vector<int>{175, 176, 177, 178, 179, 183, 185}));
    EXPECT_EQ(drv[FieldId::TestMode], 1);
}

// What a Set sends, a Get reads back into the same values, for every group,
// both chopper modes and the full ranges.
TEST(GetSequence, SetThenGetRoundTrips)
{
    // A fixed seed gives the same 500 random rounds on every run. Only the fields exchanged in the
    // sent values' chopper mode are compared, because the other branch is never written.
    std::mt19937 rng(953);
    for (int round = 0; round < 500; ++round) {
        RegisterValues sent = StartValues();
        for (const FieldDef& f : Fields())
            sent[f.id] = std::uniform_int_distribution<int>(f.minimum, f.maximum)(rng);
        for (RegisterGroup g : kRegisterGroups) {
            ParamStore module;
            for (const ParamWrite& w : SetSequence(g, sent))
                module[w.parameter] = w.value;
            RegisterValues read = StartValues();
            RunGet(g, module, read);
            for (FieldId id : ExchangeOrder(g, IsStandardMode(sent[FieldId::Chm])))
                ASSERT_EQ(read[id], sent[id]) << Field(id).controlName << " round " << round;
        }
    }
}

TEST(DerivedState, MicroStepsAndSenseVoltage)
{
    // Index n gives 2^n micro-steps (0→1, 4→16, 8→256), and no selection (-1) counts as full step.
    EXPECT_EQ(MotorMicroStepsForIndex(0), 1u);
    EXPECT_EQ(MotorMicroStepsForIndex(4), 16u);
    EXPECT_EQ(MotorMicroStepsForIndex(8), 256u);
    EXPECT_EQ(MotorMicroStepsForIndex(-1), 1u);
    EXPECT_EQ(MotorMicroSteps(QStringLiteral("Fullstep")), 1u);
    // Index 0 gives 0.30 V; any other index, -1 included, gives 0.16 V.
    EXPECT_DOUBLE_EQ(SenseVoltage(0), 0.30);
    EXPECT_DOUBLE_EQ(SenseVoltage(1), 0.16);
    EXPECT_DOUBLE_EQ(SenseVoltage(-1), 0.16);
}

} // namespace
