/*
 * Builds the one table of settings fields from chained row descriptions and derives everything
 * else from it: the page layout, the exchange order with the module, the file order, start values,
 * clamping, the encoding to and from module parameters, and file reads and writes. The table is
 * built on the first call to Fields and checked: every row must be complete and sit at its
 * FieldId's index. TRegisterSet and TRegisterGet step through one group's parameters one exchange
 * at a time. In CHOPCONF, the CHM value decides which mode's fields follow.
 */
#include "config/FieldTable.h"

#include "config/IniFile.h"
#include "link/ModuleParameters.h"

#include <algorithm>
#include <iterator>
#include <stdexcept>
#include <string>
#include <utility>

namespace {

using G = RegisterGroup;
using K = FieldKind;
using E = Encoding;
using M = ChopperMode;

// One row of the table, each value by its name. A list's range is its
// items, a check box's 0 and 1; a row without a key is not stored.
class TFieldRow
{
public:
    TFieldRow(FieldId id, RegisterGroup group, FieldKind kind)
    {
        def_.id = id;
        def_.group = group;
        def_.kind = kind;
        // Only the constructor sets a check box's maximum. A later Range call on the row would
        // replace it.
        if (kind == FieldKind::Check)
            def_.maximum = 1;
    }
    TFieldRow& Control(const char* objectName) { def_.controlName = objectName; return *this; }
    TFieldRow& Label(const char* objectName) { def_.labelName = objectName; return *this; }
    TFieldRow& Caption(const char* text) { def_.caption = text; return *this; }
    // The range follows the items: a list of four items gives 0..3. A Range call after Items would
    // replace that range.
    TFieldRow& Items(std::vector<const char*> items)
    {
        def_.items = std::move(items);
        def_.minimum = 0;
        def_.maximum = static_cast<int>(def_.items.size()) - 1;
        return *this;
    }
    TFieldRow& Range(int minimum, int maximum) { def_.minimum = minimum; def_.maximum = maximum; return *this; }
    TFieldRow& Start(int value) { def_.start = value; return *this; }
    // parameterGiven_ is tracked apart from the number because any number, 0 included, is a valid
    // parameter. Done refuses a row on which Parameter was never called.
    TFieldRow& Parameter(std::uint8_t number, Encoding encoding = Encoding::Plain)
    {
        def_.parameter = number;
        def_.encoding = encoding;
        parameterGiven_ = true;
        return *this;
    }
    // A width of 0, as TST has, keeps the field out of every datagram, since Datagram packs only
    // fields wider than 0.
    TFieldRow& Bits(int lowest, int width) { def_.bit = lowest; def_.width = width; return *this; }
    TFieldRow& Exchange(int position) { def_.exchange = position; return *this; }
    TFieldRow& Mode(ChopperMode mode) { def_.mode = mode; return *this; }
    TFieldRow& Key(const char* key) { def_.iniKey = key; return *this; }
    // Place puts the row in the left column. PlaceApart puts it in the right column, where
    // apartFocus orders it.
    TFieldRow& Place(int row) { def_.row = row; def_.column = 0; placed_ = true; return *this; }
    TFieldRow& PlaceApart(int row, int focus)
    {
        def_.row = row;
        def_.column = 1;
        def_.apartFocus = focus;
        placed_ = true;
        return *this;
    }

    FieldDef Done() const
    {
        const bool listed = def_.kind != FieldKind::List || !def_.items.empty();
        // Throws std::logic_error naming the control (or "?") when the control, caption, parameter
        // or placement is missing, or when a list has no items.
        if (!def_.controlName || !def_.caption || !parameterGiven_ || !placed_ || !listed)
            throw std::logic_error(std::string("field table row incomplete: ") + (def_.controlName ? def_.controlName : "?"));
        FieldDef out = def_;
        // A section is given only with a key, and having a section is what marks a field as
        // stored.
        out.iniSection = def_.iniKey ? Group(def_.group).name : nullptr;
        return out;
    }

private:
    FieldDef def_;
    bool parameterGiven_ = false;
    bool placed_ = false;
};

std::array<FieldDef, FieldCount> BuildTable()
{
    // A local, not a namespace-scope vector: the table may be built during
    // another file's static initialisation, before such a vector exists.
    const std::vector<const char*> kClocks16to64 = {"16 clocks", "32 clocks", "48 clocks", "64 clocks"};
    // The source is UTF-8: the micro sign of the TS2G items stays U+00B5.
    const TFieldRow rows[] = {
        // DRVCTRL
        TFieldRow(FieldId::Intpol, G::DrvCtrl, K::Check).Control("CheckDrvCtrlIntpol")
            .Caption("INTPOL - enable step interpolation")
            .Parameter(kParIntpol).Bits(9, 1).Exchange(0).Key("Intpol").Place(0),
        TFieldRow(FieldId::DEdge, G::DrvCtrl, K::Check).Control("CheckDrvCtrlDEdge")
            .Caption("DEDGE - enable double edge step pulses")
            .Parameter(kParDoubleEdge).Bits(8, 1).Exchange(1).Key("DEdge").Place(1),
        TFieldRow(FieldId::MRes, G::DrvCtrl, K::List).Control("CbDrvCtrlMRes").Label("LblDrvCtrlMRes")
            .Caption("MRES - micro step resolution")
            .Items({"Fullstep", "2", "4", "8", "16", "32", "64", "128", "256"})
            .Parameter(kParMicroStepRes, E::MicroStepRes).Bits(0, 4).Exchange(2).Key("MStepRes").Place(2),

        // CHOPCONF
        TFieldRow(FieldId::Tbl, G::ChopConf, K::List).Control("CbChopConfTbl")
            .Caption("TBL - blank time selection")
            .Items({"16 clocks", "24 clocks", "36 clocks", "54 clocks"})
            .Parameter(kParBlankTime).Bits(15, 2).Exchange(0).Key("Tbl").Place(0),
        TFieldRow(FieldId::Chm, G::ChopConf, K::List).Control("CbChopConfChm")
            .Caption("CHM - chopper mode")
            .Items({"standard", "const. Toff"})
            .Parameter(kParChopperMode).Bits(14, 1).Exchange(1).Key("Chm").Place(1),
        TFieldRow(FieldId::HDec, G::ChopConf, K::List).Control("CbChopConfHDec").Label("LblChopConfHDec")
            .Caption("HDEC - hysteresis decrement")
            .Items(kClocks16to64)
            .Parameter(kParHysteresisDecrement).Bits(11, 2).Exchange(2).Mode(M::Standard).Key("HDec").Place(2),
        TFieldRow(FieldId::HEnd, G::ChopConf, K::Spin).Control("EditChopConfHEnd").Label("LblChopConfHEnd")
            .Caption("HEND - hysteresis low value")
            .Range(-3, 12)
            .Parameter(kParHysteresisEnd, E::Plus3).Bits(7, 4).Exchange(3).Mode(M::Standard).Key("HEnd").Place(3),
        TFieldRow(FieldId::HStr, G::ChopConf, K::Spin).Control("EditChopConfHStart").Label("LblChopConfHStart")
            .Caption("HSTR - hysteresis start value")
            .Range(1, 8).Start(1)
            .Parameter(kParHysteresisStart, E::Minus1).Bits(4, 3).Exchange(4).Mode(M::Standard).Key("HStr").Place(4),
        TFieldRow(FieldId::TOff, G::ChopConf, K::Spin).Control("EditChopConfTOff")
            .Caption("TOFF - driver off time (0 = disable)")
            .Range(0, 15)
            .Parameter(kParOffTime).Bits(0, 4).Exchange(5).Key("TOff").Place(5),
        // The right column; the focus reaches it from TOFF's neighbour upwards.
        TFieldRow(FieldId::FDMode, G::ChopConf, K::Check).Control("CheckChopConfFDMode")
            .Caption("FDMODE - disable current comparator")
            .Parameter(kParFastDecayMode, E::FDMode164).Bits(11, 2).Exchange(2).Mode(M::ConstToff).Key("FDMode")
            .PlaceApart(2, 1),
        TFieldRow(FieldId::SinOffset, G::ChopConf, K::Spin).Control("EditChopConfSineWaveOffset")
            .Label("LblChopConfSineWaveOffset")
            .Caption("sine wave offset")
            .Range(-3, 12)
            .Parameter(kParSineWaveOffset, E::Plus3).Bits(7, 4).Exchange(3).Mode(M::ConstToff).Key("SinOffset")
            .PlaceApart(3, 2),
        TFieldRow(FieldId::FDTime, G::ChopConf, K::List).Control("CbChopConfFastDecayTime")
            .Label("LblChopConfFastDecayTime")
            .Caption("fast decay time")
            .Items({"0 - slow", "1 - 32 clk", "2 - 64 clk", "3 - 96 clk", "4 -128 clk", "5 - 160 clk",
                    "6 - 192 clk", "7 - 224 clk", "8 - 256 clk", "9 - 288 clk", "10 - 320 clk",
                    "11 - 352 clk", "12 - 384 clk", "13 - 416 clk", "14 - 448 clk", "15 - 480 clk"})
            .Parameter(kParFastDecayTime, E::FDTime166).Bits(4, 3).Exchange(4).Mode(M::ConstToff).Key("FDTime")
            .PlaceApart(4, 3),
        TFieldRow(FieldId::RndTf, G::ChopConf, K::Check).Control("CheckChopConfRndTf")
            .Caption("RNDTF - random off time")
            .Parameter(kParRandomOffTime).Bits(13, 1).Exchange(6).Key("RndTF").PlaceApart(5, 0),

        // AMPTRIM
        TFieldRow(FieldId::ATIMin, G::AmpTrim, K::List).Control("CbAmpTrimATIMin")
            .Caption("ATIMIN - smart current control minimum current")
            .Items({"1/2 CS", "1/4 CS"})
            .Parameter(kParAtIMin).Bits(15, 1).Exchange(0).Key("ATIMin").Place(0),
        TFieldRow(FieldId::ATDN, G::AmpTrim, K::List).Control("CbAmpTrimATDN")
            .Caption("ATDN - current down step speed")
            .Items({"32", "8", "2", "1"})
            .Parameter(kParAtDown).Bits(13, 2).Exchange(1).Key("ATDn").Place(1),
        TFieldRow(FieldId::ATMax, G::AmpTrim, K::Spin).Control("EditAmpTrimATMax")
            .Caption("ATMAX - loadWatch hysteresis")
            .Range(0, 15)
            .Parameter(kParAtMax).Bits(8, 4).Exchange(2).Key("ATMax").Place(2),
        TFieldRow(FieldId::ATUP, G::AmpTrim, K::List).Control("CbAmpTrimATUP")
            .Caption("ATUP - current up step width")
            .Items({"1", "2", "4", "8"})
            .Parameter(kParAtUp).Bits(5, 2).Exchange(3).Key("ATUp").Place(3),
        TFieldRow(FieldId::ATMin, G::AmpTrim, K::Spin).Control("EditAmpTrimATMin")
            .Caption("ATMIN - loadWatch hysteresis")
            .Range(0, 15)
            .Parameter(kParAtMin).Bits(0, 4).Exchange(4).Key("ATMin").Place(4),

        // LWCSCONF, stored and exported as LWSCONF
        TFieldRow(FieldId::SFilt, G::LwsConf, K::Check).Control("CheckLWSConfSFilt")
            .Caption("SFILT - enable loadWatch Filter")
            .Parameter(kParLwFilter).Bits(16, 1).Exchange(0).Key("SFilt").Place(0),
        TFieldRow(FieldId::LWT, G::LwsConf, K::Spin).Control("EditLWSConfLWT")
            .Caption("LWT - loadWatch threshold value")
            .Range(-64, 63)
            .Parameter(kParLwThreshold, E::Signed32).Bits(8, 7).Exchange(1).Key("LWThreshold").Place(1),
        TFieldRow(FieldId::CS, G::LwsConf, K::Spin).Control("EditLWSConfCurrentScale")
            .Caption("CS - current scale")
            .Range(0, 31)
            .Parameter(kParCurrentScale).Bits(0, 5).Exchange(2).Key("CS").Place(2),

        // DRVCONF
        TFieldRow(FieldId::SLPH, G::DrvConf, K::List).Control("CbDrvConfSLPH")
            .Caption("SLPH - slope control high side")
            .Items({"0 - min", "1 - min + tc", "2 - med + tc", "3 - max"})
            .Parameter(kParSlopeHigh).Bits(14, 2).Exchange(0).Key("SlpH").Place(0),
        TFieldRow(FieldId::SLPL, G::DrvConf, K::List).Control("CbDrvConfSLPL")
            .Caption("SLPL - slope control low side")
            .Items({"0 - min", "1 - min", "2 - med", "3 - max"})
            .Parameter(kParSlopeLow).Bits(12, 2).Exchange(1).Key("SlpL").Place(1),
        TFieldRow(FieldId::DisS2G, G::DrvConf, K::Check).Control("CheckDrvConfDisS2G")
            .Caption("DISS2G - disable short to GND protection")
            .Parameter(kParDisableS2G).Bits(10, 1).Exchange(2).Key("Diss2G").Place(2),
        TFieldRow(FieldId::TS2G, G::DrvConf, K::List).Control("CbDrvConfTS2G")
            .Caption("TS2G - short to GND protection timer")
            .Items({"0 - 3.2µs", "1 - 1.6µs", "2 - 1.25µs", "3 - 0.8µs"})
            .Parameter(kParS2GTimer).Bits(8, 2).Exchange(3).Key("TS2G").Place(3),
        TFieldRow(FieldId::SDOff, G::DrvConf, K::Check).Control("CheckDrvConfSDOff")
            .Caption("SDOFF - step/direction input off")
            .Parameter(kParStepDirOff).Bits(7, 1).Exchange(5).Key("SDOff").Place(4),
        TFieldRow(FieldId::VSense, G::DrvConf, K::List).Control("CbDrvConfVSense")
            .Caption("VSENSE - sense resistor voltage based current scaling")
            .Items({"300mV", "160mV"})
            .Parameter(kParVSense).Bits(6, 1).Exchange(4).Key("VSense").Place(5),
        // TST (DRVCONF bit 16) is neither exported nor stored.
        TFieldRow(FieldId::TestMode, G::DrvConf, K::Check).Control("CheckDrvConfTestMode")
            .Caption("TST- test mode")
            .Parameter(kParTestMode).Bits(16, 0).Exchange(6).PlaceApart(0, 0),
    };
    // A row count other than FieldCount fails at compile time. A row in the wrong place fails at
    // run time in the loop below.
    static_assert(std::size(rows) == FieldCount, "one row per FieldId");
    std::array<FieldDef, FieldCount> t;
    for (std::size_t i = 0; i < t.size(); ++i) {
        // Done throws for an incomplete row, so a faulty table fails on the first use of Fields
        // rather than later.
        t[i] = rows[i].Done();
        // Field indexes the array by FieldId, so each row must sit at its id's index.
        if (static_cast<std::size_t>(t[i].id) != i)
            throw std::logic_error("field table out of order");
    }
    return t;
}

std::size_t GroupIndex(RegisterGroup g)
{
    // kGroupTable is indexed by the enum's value, so its entries must follow RegisterGroup's
    // order.
    return static_cast<std::size_t>(g);
}

} // namespace

const GroupDef& Group(RegisterGroup group)
{
    return kGroupTable[GroupIndex(group)];
}

const std::array<FieldDef, FieldCount>& Fields()
{
    // As a function-local static, the table is built once, on the first call, and C++ makes that
    // first build safe against concurrent callers.
    static const std::array<FieldDef, FieldCount> table = BuildTable();
    return table;
}

const FieldDef& Field(FieldId id)
{
    const int i = static_cast<int>(id);
    // An id cast from an int outside the table is refused rather than read past the array.
    if (i < 0 || i >= FieldCount)
        throw std::out_of_range("no such settings field");
    return Fields()[static_cast<std::size_t>(i)];
}

QString Caption(FieldId id)
{
    return QString::fromUtf8(Field(id).caption);
}

QStringList ItemTexts(FieldId id)
{
    QStringList list;
    // Items are decoded as UTF-8, so the micro sign of the TS2G items survives.
    for (const char* item : Field(id).items)
        list << QString::fromUtf8(item);
    return list;
}

QString ItemText(FieldId id, int index)
{
    const auto& items = Field(id).items;
    // An index outside the items, such as -1 for no selection, gives an empty string.
    if (index < 0 || index >= static_cast<int>(items.size()))
        return QString();
    return QString::fromUtf8(items[static_cast<std::size_t>(index)]);
}

const char* GroupName(RegisterGroup group) { return Group(group).name; }
const char* TabName(RegisterGroup group) { return Group(group).tabName; }
const char* TabCaption(RegisterGroup group) { return Group(group).tabCaption; }
const char* GetButtonName(RegisterGroup group) { return Group(group).getButton; }
const char* SetButtonName(RegisterGroup group) { return Group(group).setButton; }

std::vector<FieldId> PageLeftColumn(RegisterGroup group)
{
    std::vector<FieldId> out;
    // The result is in table order, which in the rows shown is also their Place order.
    for (const FieldDef& f : Fields()) {
        if (f.group == group && f.column == 0)
            out.push_back(f.id);
    }
    return out;
}

std::vector<FieldId> PageApart(RegisterGroup group)
{
    std::vector<FieldId> out;
    for (const FieldDef& f : Fields()) {
        if (f.group == group && f.column == 1)
            out.push_back(f.id);
    }
    // stable_sort keeps table order among equal apartFocus values. For CHOPCONF this gives RNDTF
    // (0), FDMODE (1), sine wave offset (2) and fast decay time (3), matching the rows' focus
    // numbers.
    std::stable_sort(out.begin(), out.end(),
                     [](FieldId a, FieldId b) { return Field(a).apartFocus < Field(b).apartFocus; });
    return out;
}

std::vector<FieldId> ModeFields(ChopperMode mode)
{
    std::vector<FieldId> out;
    // In the rows shown, HDEC, HEND and HSTR are Standard, and FDMODE, sine wave offset and fast
    // decay time are ConstToff.
    for (const FieldDef& f : Fields()) {
        if (f.mode == mode)
            out.push_back(f.id);
    }
    return out;
}

std::vector<FieldId> ExchangeOrder(RegisterGroup group, bool standardMode)
{
    // Dropping only the other mode keeps the chosen mode's fields and every field with any other
    // mode value, so fields shared by both modes stay.
    const ChopperMode other = standardMode ? ChopperMode::ConstToff : ChopperMode::Standard;
    std::vector<FieldId> out;
    for (const FieldDef& f : Fields()) {
        if (f.group == group && f.mode != other)
            out.push_back(f.id);
    }
    // For example, CHOPCONF in standard mode gives TBL, CHM, HDEC, HEND, HSTR, TOFF, RNDTF, and in
    // const. Toff mode TBL, CHM, FDMODE, sine offset, fast decay time, TOFF, RNDTF. In DRVCONF,
    // the exchange order sends VSENSE (4) before SDOFF (5), although the table lists SDOFF first.
    std::stable_sort(out.begin(), out.end(),
                     [](FieldId a, FieldId b) { return Field(a).exchange < Field(b).exchange; });
    return out;
}

const std::vector<FieldId>& FileOrder()
{
    // The lambda runs once. Only rows with a key have a section, so TST is left out, and the order
    // is the table's.
    static const std::vector<FieldId> order = [] {
        std::vector<FieldId> out;
        for (const FieldDef& f : Fields()) {
            if (f.iniSection)
                out.push_back(f.id);
        }
        return out;
    }();
    return order;
}

RegisterValues StartValues()
{
    RegisterValues r;
    // In the rows shown, HSTR alone calls Start, with 1, its minimum. The other rows keep the
    // FieldDef default.
    for (const FieldDef& f : Fields())
        r[f.id] = f.start;
    return r;
}

// Gives what a control holds after being set to the value. For example, MRES 9 becomes -1 (no
// selection), HEND 20 is clamped to 12, and a check set to 5 becomes 1.
int FieldValueAfterSet(FieldId id, int value)
{
    const FieldDef& f = Field(id);
    switch (f.kind) {
    case FieldKind::List:
        return (value >= 0 && value < static_cast<int>(f.items.size())) ? value : -1;
    case FieldKind::Spin:
        return std::clamp(value, f.minimum, f.maximum);
    case FieldKind::Check:
        return value != 0 ? 1 : 0;
    }
    // Reached only for a kind value outside the enumerators.
    return value;
}

// Unlike FieldValueAfterSet, a list index is clamped into its items. For example, -1 becomes 0
// (the first item), and MRES 12 becomes 8. This is what keeps packed datagram bits inside each
// field.
int ClampToRange(FieldId id, int value)
{
    const FieldDef& f = Field(id);
    if (f.kind == FieldKind::Check)
        return value != 0 ? 1 : 0;
    return std::clamp(value, f.minimum, f.maximum);
}

// --- Set ---------------------------------------------------------------------

namespace {

// Field values are ints; the module takes signed 32-bit values. Offsets are
// added in 64 bits so that no value, however wild, overflows.
std::int32_t Wrap32(std::int64_t v)
{
    // Keeps the low 32 bits. For example, 2147483648 becomes -2147483648.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(v)));
}

} // namespace

std::int32_t EncodeForModule(FieldId id, const RegisterValues& values)
{
    const FieldDef& f = Field(id);
    const std::int64_t v = values[id];
    switch (f.encoding) {
    case Encoding::Plain:
        if (f.kind == FieldKind::Check)
            return v != 0 ? 1 : 0;
        return Wrap32(v);
    case Encoding::MicroStepRes:
        // The index goes to the module unchanged here. Only the datagram counts it down from 8.
        return Wrap32(v);
    case Encoding::Plus3:
        // HEND and the sine offset run from -3 to 12 and go out as 0..15. For example, -3 gives 0.
        return Wrap32(v + 3);
    case Encoding::Minus1:
        // HSTR runs from 1 to 8 and goes out as 0..7.
        return Wrap32(v - 1);
    case Encoding::Signed32:
        return Wrap32(v);
    case Encoding::FDMode164:
        // This reads the FDMODE and FDTime fields rather than v. Parameter 164 carries FDMODE as
        // bit 1 and FDTime's bit 3 as bit 0. For example, FDMODE 1 with FDTime 9 gives 2 + 1 = 3.
        return (values[FieldId::FDMode] != 0 ? 2 : 0) + (values[FieldId::FDTime] > 7 ? 1 : 0);
    case Encoding::FDTime166:
        // Parameter 166 carries FDTime's low three bits. For example, 9 gives 1.
        return values[FieldId::FDTime] & 7;
    }
    return Wrap32(v);
}

std::vector<ParamWrite> SetSequence(RegisterGroup group, const RegisterValues& values)
{
    std::vector<ParamWrite> out;
    TRegisterSet set(group);
    // Passes the same values at every step, so the list is what a step-by-step set would send if
    // nothing changed between steps.
    while (const auto write = set.Next(values))
        out.push_back(*write);
    return out;
}

TRegisterSet::TRegisterSet(RegisterGroup group)
    : group_(group)
{
}

std::optional<ParamWrite> TRegisterSet::Next(const RegisterValues& now)
{
    const auto take = [&](FieldId id) {
        const auto i = static_cast<std::size_t>(id);
        // Each field is fixed once, at its first step, from `now`. Later changes to that field do
        // not alter what this set sends.
        if (!isTaken_[i]) {
            isTaken_[i] = true;
            taken_[id] = FieldValueAfterSet(id, now[id]);
        }
    };
    // Both chopper modes share the places up to CHM, so the branch that
    // follows is always decided by the CHM value written.
    const bool chmTaken = isTaken_[static_cast<std::size_t>(FieldId::Chm)];
    // Before CHM is written, the current CHM chooses the order. Both orders start with TBL and
    // CHM, so a switch afterwards changes only fields not yet sent.
    const int chm = chmTaken ? taken_[FieldId::Chm] : now[FieldId::Chm];
    const std::vector<FieldId> order = ExchangeOrder(group_, IsStandardMode(chm));
    // At the end this returns nullopt, and it does so again on each later call.
    if (pos_ >= order.size())
        return std::nullopt;
    const FieldId id = order[pos_++];
    take(id);
    // Parameter 164 of const. Toff carries the fast decay time's top bit,
    // 166 its low bits: both come from the one value taken first.
    if (Field(id).encoding == Encoding::FDMode164)
        take(FieldId::FDTime);
    // The value is encoded from taken_. FDMODE's write therefore uses the FDTime value fixed at
    // that moment, and FDTime's later write uses the same one.
    return ParamWrite{Field(id).parameter, EncodeForModule(id, taken_), id};
}

// --- Get ---------------------------------------------------------------------

int DecodeFromModule(FieldId id, std::int32_t replyValue, bool fastDecayHighBit)
{
    const FieldDef& f = Field(id);
    // Only the reply's low byte is used, except for Signed32, which takes the whole reply.
    const int low = static_cast<int>(static_cast<std::uint32_t>(replyValue) & 0xFFu);
    switch (f.encoding) {
    case Encoding::Plain:
        if (f.kind == FieldKind::Check)
            return low != 0 ? 1 : 0;
        return low;
    case Encoding::MicroStepRes:
        return low;
    case Encoding::Plus3:
        // For example, a HEND reply of 0 gives -3.
        return low - 3;
    case Encoding::Minus1:
        // For example, an HSTR reply of 0 gives 1.
        return low + 1;
    case Encoding::Signed32:
        return replyValue;
    case Encoding::FDMode164:
        // Bit 1 of parameter 164 is FDMODE.
        return (low & 2) != 0 ? 1 : 0;
    case Encoding::FDTime166:
        // The high bit comes from parameter 164's bit 0. With it set, a reply of 1 gives 9.
        return ((fastDecayHighBit ? 8 : 0) + low) % 256;
    }
    return low;
}

TRegisterGet::TRegisterGet(RegisterGroup group)
    : group_(group)
{
    if (group_ == RegisterGroup::ChopConf)
        order_ = {FieldId::Tbl, FieldId::Chm};  // the rest follows the CHM just read
    else
        order_ = ExchangeOrder(group_, true);
}

std::optional<GetStep> TRegisterGet::Next(int chmIndex)
{
    // Once TBL and CHM have been handed out, the rest is appended from the order of the mode that
    // chmIndex names, skipping its first two entries, which are TBL and CHM in both modes. The
    // caller must therefore pass CHM's decoded value by then.
    if (group_ == RegisterGroup::ChopConf && !branched_ && pos_ == order_.size()) {
        branched_ = true;
        const std::vector<FieldId> full = ExchangeOrder(group_, IsStandardMode(chmIndex));
        order_.insert(order_.end(), full.begin() + 2, full.end());
    }
    if (pos_ >= order_.size()) {
        // current_ is cleared, so an Apply after the end throws.
        current_.reset();
        return std::nullopt;
    }
    const FieldId id = order_[pos_++];
    current_ = GetStep{Field(id).parameter, id};
    return current_;
}

int TRegisterGet::Apply(std::int32_t replyValue)
{
    if (!current_)
        throw std::logic_error("TRegisterGet::Apply without a step");
    const FieldId id = current_->field;
    // FDMODE (exchange 2) is read before the fast decay time (exchange 4), so its stored bit is
    // already in place when that reply is decoded.
    if (Field(id).encoding == Encoding::FDMode164)
        fastDecayHighBit_ = (static_cast<std::uint32_t>(replyValue) & 1u) != 0;
    return DecodeFromModule(id, replyValue, fastDecayHighBit_);
}

// --- Derived window state ----------------------------------------------------

std::uint32_t MotorMicroSteps(const QString& mresText)
{
    bool ok = false;
    const int v = mresText.toInt(&ok, 10);
    // For example, "Fullstep" does not parse and gives 1, while "256" gives 256.
    return ok ? static_cast<std::uint32_t>(v) : 1u;
}

double SenseVoltage(int vsenseIndex)
{
    // Index 0 (300mV) gives 0.30 V. Any other index, -1 included, gives 0.16 V.
    return vsenseIndex == 0 ? 0.30 : 0.16;
}

// --- Configuration file ------------------------------------------------------

int ReadFieldFromIni(const TIniFile& ini, FieldId id)
{
    const FieldDef& f = Field(id);
    // A field without a section is never in the file, so it reads as its start value.
    if (!f.iniSection)
        return f.start;
    const QString section = QString::fromLatin1(f.iniSection);
    const QString key = QString::fromLatin1(f.iniKey);
    // A missing key reads as 0 or false rather than the start value. ReadFrom then applies
    // FieldValueAfterSet, so a missing HSTR becomes 1.
    if (f.kind == FieldKind::Check)
        return ini.ReadBool(section, key, false) ? 1 : 0;
    return ini.ReadInteger(section, key, 0);
}

void WriteFieldToIni(TIniFile& ini, FieldId id, int value)
{
    const FieldDef& f = Field(id);
    if (!f.iniSection)
        return;
    const QString section = QString::fromLatin1(f.iniSection);
    const QString key = QString::fromLatin1(f.iniKey);
    if (f.kind == FieldKind::Check)
        ini.WriteBool(section, key, value != 0);
    else
        ini.WriteInteger(section, key, value);
}
