#pragma once

// The settings fields of the five register pages, described once as data.
// The pages, the Get and Set exchanges, the configuration file keys and the
// SPI datagrams are all driven from this table.

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <iterator>
#include <optional>
#include <vector>

class TIniFile;

// In the order the fields stand in the register tables (page rows, left
// column first on CHOPCONF), which is also the configuration file order.
enum class FieldId {
    Intpol, DEdge, MRes,
    Tbl, Chm, HDec, HEnd, HStr, TOff, FDMode, SinOffset, FDTime, RndTf,
    ATIMin, ATDN, ATMax, ATUP, ATMin,
    SFilt, LWT, CS,
    SLPH, SLPL, DisS2G, TS2G, SDOff, VSense, TestMode,
    Count
};
inline constexpr int FieldCount = static_cast<int>(FieldId::Count);

enum class FieldKind { List, Spin, Check };

enum class RegisterGroup { DrvCtrl, ChopConf, AmpTrim, LwsConf, DrvConf };

// What the program calls a register group, its page's controls and its
// datagram's address. A row names its values:
//   GroupRow(RegisterGroup::DrvCtrl).Name("DRVCTRL").Tab("TabDrvCtrl1", "DRVCTRL")...
struct GroupDef {
    RegisterGroup group{};
    const char* name = nullptr;        // "DRVCTRL": .953 section, export, Python, the command line
    const char* tabName = nullptr;     // "TabDrvCtrl1"
    const char* tabCaption = nullptr;  // "DRVCTRL", but "LWCSCONF" for LWSCONF
    const char* getButton = nullptr;   // "BtnDrvCtrlGet"
    const char* setButton = nullptr;   // "BtnDrvCtrlSet"
    std::uint32_t address = 0;         // the datagram's address bits 19..17
};

class TGroupRow
{
public:
    constexpr explicit TGroupRow(RegisterGroup group) { def_.group = group; }
    constexpr TGroupRow& Name(const char* name) { def_.name = name; return *this; }
    constexpr TGroupRow& Tab(const char* objectName, const char* caption)
    {
        def_.tabName = objectName;
        def_.tabCaption = caption;
        return *this;
    }
    constexpr TGroupRow& Buttons(const char* get, const char* set)
    {
        def_.getButton = get;
        def_.setButton = set;
        return *this;
    }
    constexpr TGroupRow& Address(std::uint32_t bits) { def_.address = bits; return *this; }
    constexpr operator GroupDef() const { return def_; }

private:
    GroupDef def_;
};

// In the order of the pages, the Gets of a connect and the Sets of an apply.
inline constexpr GroupDef kGroupTable[] = {
    TGroupRow(RegisterGroup::DrvCtrl).Name("DRVCTRL").Tab("TabDrvCtrl1", "DRVCTRL")
        .Buttons("BtnDrvCtrlGet", "BtnDrvCtrlSet").Address(0x00000),
    TGroupRow(RegisterGroup::ChopConf).Name("CHOPCONF").Tab("TabChopConf", "CHOPCONF")
        .Buttons("BtnChopConfGet", "BtnChopConfSet").Address(0x80000),
    TGroupRow(RegisterGroup::AmpTrim).Name("AMPTRIM").Tab("TabAmpTrim", "AMPTRIM")
        .Buttons("BtnAmpTrimGet", "BtnAmpTrimSet").Address(0xA0000),
    TGroupRow(RegisterGroup::LwsConf).Name("LWSCONF").Tab("TabLwsConf", "LWCSCONF")
        .Buttons("BtnLWSConfGet", "BtnLWSConfSet").Address(0xC0000),
    TGroupRow(RegisterGroup::DrvConf).Name("DRVCONF").Tab("TabDrvConf", "DRVCONF")
        .Buttons("BtnDrvConfGet", "BtnDrvConfSet").Address(0xE0000),
};
inline constexpr int RegisterGroupCount = static_cast<int>(std::size(kGroupTable));

namespace field_table_detail {
constexpr bool GroupsInEnumOrder()
{
    for (int i = 0; i < RegisterGroupCount; ++i) {
        if (static_cast<int>(kGroupTable[i].group) != i)
            return false;
    }
    return true;
}
constexpr std::array<RegisterGroup, RegisterGroupCount> GroupsOfTable()
{
    std::array<RegisterGroup, RegisterGroupCount> out{};
    for (int i = 0; i < RegisterGroupCount; ++i)
        out[static_cast<std::size_t>(i)] = kGroupTable[i].group;
    return out;
}
} // namespace field_table_detail
static_assert(field_table_detail::GroupsInEnumOrder(), "group rows stand in RegisterGroup order");

inline constexpr std::array<RegisterGroup, RegisterGroupCount> kRegisterGroups = field_table_detail::GroupsOfTable();
const GroupDef& Group(RegisterGroup group);

// How a field value becomes a module parameter value and back, and the
// bits of its datagram: the parameter value, masked to the field's width.
enum class Encoding {
    Plain,      // list index, spin value or check 0/1; reply low byte
    MicroStepRes,  // MRES: the list index to the module; 8 - index in the datagram
    Plus3,      // HEND, sine wave offset: value + 3; reply low byte - 3
    Minus1,     // HSTR: value - 1; reply low byte + 1
    Signed32,   // LWT: all four value bytes, signed
    FDMode164,  // const. Toff parameter 164: 2 x FDMODE + fast decay bit 3 (datagram bits 12, 11)
    FDTime166,  // const. Toff parameter 166: fast decay bits 2..0
};

// Which CHOPCONF mode a field belongs to; every other field serves both.
enum class ChopperMode { Both, Standard, ConstToff };

struct FieldDef {
    FieldId id{};
    RegisterGroup group{};
    FieldKind kind{};
    const char* controlName = nullptr;  // "CheckDrvCtrlIntpol"
    const char* labelName = nullptr;    // named caption label, nullptr when it has none by name
    const char* caption = nullptr;      // UTF-8
    std::vector<const char*> items;     // list items, UTF-8; empty for spins and checks
    int minimum = 0;
    int maximum = 0;
    int start = 0;
    std::uint8_t parameter = 0;         // module parameter number of motor 0
    Encoding encoding = Encoding::Plain;
    int bit = 0;                        // lowest bit in the group's datagram
    int width = 0;                      // bits in the datagram; 0 for a field never exported (TST)
    int exchange = 0;                   // position in the group's Get and Set; the two chopper modes share positions
    ChopperMode mode = ChopperMode::Both;
    const char* iniSection = nullptr;   // nullptr: not stored in the configuration file (TST)
    const char* iniKey = nullptr;
    int row = 0;                        // row on its page; a right-column field takes the row it stands beside
    int column = 0;                     // 0 left column, 1 the fields placed apart (CHOPCONF right column, TST)
    int apartFocus = 0;                 // placed apart: its place in their focus order, after Set
};

const std::array<FieldDef, FieldCount>& Fields();
const FieldDef& Field(FieldId id);
inline int FieldIndex(FieldId id) { return static_cast<int>(id); }

QString Caption(FieldId id);
QStringList ItemTexts(FieldId id);     // empty for spins and checks
// The text a list shows for an index: empty with no selection.
QString ItemText(FieldId id, int index);

const char* GroupName(RegisterGroup group);         // "DRVCTRL", ... "LWSCONF", ...
const char* TabName(RegisterGroup group);           // "TabDrvCtrl1", ...
const char* TabCaption(RegisterGroup group);        // "DRVCTRL", ... "LWCSCONF", ...
const char* GetButtonName(RegisterGroup group);     // "BtnDrvCtrlGet", ...
const char* SetButtonName(RegisterGroup group);     // "BtnDrvCtrlSet", ...

// Page layout: the left column top to bottom (the focus order before Get and
// Set), then the fields placed apart in their focus order after Set.
std::vector<FieldId> PageLeftColumn(RegisterGroup group);
std::vector<FieldId> PageApart(RegisterGroup group);

// The CHOPCONF fields of one mode (the groups the chopper-mode rule enables).
std::vector<FieldId> ModeFields(ChopperMode mode);

// The exchange order of a Get or Set, and the fields of a datagram; on
// CHOPCONF only the fields of the given mode take part.
std::vector<FieldId> ExchangeOrder(RegisterGroup group, bool standardMode);

// Section and key order of the configuration file; TST is not stored.
const std::vector<FieldId>& FileOrder();

// What the settings fields hold: list index (-1 with no selection), spin
// value, check 0 or 1.
struct RegisterValues {
    std::array<int, FieldCount> v{};
    int& operator[](FieldId id) { return v[static_cast<std::size_t>(id)]; }
    int operator[](FieldId id) const { return v[static_cast<std::size_t>(id)]; }
    bool operator==(const RegisterValues& o) const { return v == o.v; }
    bool operator!=(const RegisterValues& o) const { return v != o.v; }
};

RegisterValues StartValues();

// What a field holds after the program sets a value into it: a list keeps an
// index inside its items or shows no selection (-1), a spin edit clamps,
// a check box is checked for any non-zero value.
int FieldValueAfterSet(FieldId id, int value);

// Clamps into the field's range; a list with no selection counts as its
// first item. Used where a value must fit its bits.
int ClampToRange(FieldId id, int value);

// CHOPCONF standard mode is CHM index 0; any other index (no selection too)
// selects the const. Toff fields.
inline bool IsStandardMode(int chmIndex) { return chmIndex == 0; }

// --- Set -------------------------------------------------------------------

struct ParamWrite {
    std::uint8_t parameter;
    std::int32_t value;
    FieldId field;
};

// The value a Set sends for a field. Whatever the field holds goes out,
// -1 of a list with no selection included.
std::int32_t EncodeForModule(FieldId id, const RegisterValues& values);

// The writes of one Set in their order, from values that do not change meanwhile.
std::vector<ParamWrite> SetSequence(RegisterGroup group, const RegisterValues& values);

// One Set, run by the window one exchange at a time. Each write is built from
// what the fields hold when it goes out, so an edit made while an earlier
// write waits reaches the module; a field is taken once, by the first write
// that carries it, and a spin edit's typed value is clamped as its field
// will show it. The CHOPCONF branch follows the CHM value written.
//
//   TRegisterSet set(group);
//   while (auto write = set.Next(valuesShownNow)) {
//       showClampedValue(write->field, set.Taken()[write->field]);
//       exchange(write->parameter, write->value);
//   }
//   deriveStateFrom(set.Taken());
class TRegisterSet
{
public:
    explicit TRegisterSet(RegisterGroup group);

    std::optional<ParamWrite> Next(const RegisterValues& now);

    // The field values the writes so far were built from: what the module
    // holds for the fields of this group once the Set is complete.
    const RegisterValues& Taken() const { return taken_; }

private:
    RegisterGroup group_;
    std::size_t pos_ = 0;
    std::array<bool, FieldCount> isTaken_{};
    RegisterValues taken_;
};

// --- Get -------------------------------------------------------------------

// Decodes a reply value (the four value bytes, most significant first, as a
// signed number) into what the field is set to. fastDecayHighBit is bit 0 of
// the parameter-164 reply of the same const. Toff Get; only FDTime uses it.
int DecodeFromModule(FieldId id, std::int32_t replyValue, bool fastDecayHighBit = false);

struct GetStep {
    std::uint8_t parameter;
    FieldId field;
};

// One Get, run by the window one exchange at a time: each field is set as its
// reply arrives, and the CHOPCONF branch depends on the CHM value just read.
//
//   TRegisterGet get(group);
//   while (auto step = get.Next(chmIndexShownNow)) {
//       exchange(step->parameter);
//       setField(step->field, get.Apply(replyValue));
//       if (step->field == FieldId::Chm) runChopperModeRule();
//   }
class TRegisterGet
{
public:
    explicit TRegisterGet(RegisterGroup group);

    // The next exchange, or nothing when the Get is complete. chmIndex is the
    // item index the CHM list shows at this moment; it is consulted once,
    // right after CHM has been set, to pick the CHOPCONF branch.
    std::optional<GetStep> Next(int chmIndex);

    // The value for the field of the step last returned by Next.
    int Apply(std::int32_t replyValue);

private:
    RegisterGroup group_;
    std::vector<FieldId> order_;
    std::size_t pos_ = 0;
    bool branched_ = false;
    bool fastDecayHighBit_ = false;
    std::optional<GetStep> current_;
};

// --- Derived window state ----------------------------------------------------

// The MRES text read as a decimal integer; 1 when it is none ("Fullstep",
// empty with no selection).
std::uint32_t MotorMicroSteps(const QString& mresText);
inline std::uint32_t MotorMicroStepsForIndex(int mresIndex)
{
    return MotorMicroSteps(ItemText(FieldId::MRes, mresIndex));
}

// Volts: 0.30 for "300mV" (index 0), 0.16 for any other index.
double SenseVoltage(int vsenseIndex);

// --- Configuration file ------------------------------------------------------

// Reads a field's key (boolean for check boxes, integer otherwise, default 0)
// as the load puts it into the field; the field then does its own clamping.
int ReadFieldFromIni(const TIniFile& ini, FieldId id);
// Writes a field's key; fields not stored in the file (TST) are skipped.
void WriteFieldToIni(TIniFile& ini, FieldId id, int value);

// The "Special" values kept beside the register fields.
namespace SpecialKeys {
inline constexpr const char* Section = "Special";
inline constexpr const char* Rsense = "Rsense";
inline constexpr const char* Fullsteps = "Fullsteps";
inline constexpr const char* Velocity = "Velocity";
inline constexpr const char* Acceleration = "Acceleration";
inline constexpr double RsenseDefault = 0.33;
inline constexpr const char* FullstepsDefault = "200";
inline constexpr int VelocityDefault = 5000;
inline constexpr int AccelerationDefault = 5000;
} // namespace SpecialKeys
