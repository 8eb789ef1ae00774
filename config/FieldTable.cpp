#include "config/FieldTable.h"

#include "config/IniFile.h"
#include "link/ModuleParameters.h"

#include <algorithm>
#include <stdexcept>

namespace {

using G = RegisterGroup;
using K = FieldKind;
using E = Encoding;
using M = ChopperMode;

std::array<FieldDef, FieldCount> BuildTable()
{
    // A local, not a namespace-scope vector: the table may be built during
    // another file's static initialisation, before such a vector exists.
    const std::vector<const char*> kClocks16to64 = {"16 clocks", "32 clocks", "48 clocks", "64 clocks"};
    // The source is UTF-8: the micro sign of the TS2G items stays U+00B5.
    std::array<FieldDef, FieldCount> t = {{
        // DRVCTRL
        {FieldId::Intpol, G::DrvCtrl, K::Check, "CheckDrvCtrlIntpol", nullptr,
         "INTPOL - enable step interpolation", {}, 0, 1, 0, kParIntpol, E::Plain, 9, 1, 0, M::Both,
         "DRVCTRL", "Intpol", 0, 0},
        {FieldId::DEdge, G::DrvCtrl, K::Check, "CheckDrvCtrlDEdge", nullptr,
         "DEDGE - enable double edge step pulses", {}, 0, 1, 0, kParDoubleEdge, E::Plain, 8, 1, 1, M::Both,
         "DRVCTRL", "DEdge", 1, 0},
        {FieldId::MRes, G::DrvCtrl, K::List, "CbDrvCtrlMRes", "LblDrvCtrlMRes",
         "MRES - micro step resolution",
         {"Fullstep", "2", "4", "8", "16", "32", "64", "128", "256"}, 0, 8, 0,
         kParMicroStepRes, E::MicroStepRes, 0, 4, 2, M::Both, "DRVCTRL", "MStepRes", 2, 0},

        // CHOPCONF
        {FieldId::Tbl, G::ChopConf, K::List, "CbChopConfTbl", nullptr,
         "TBL - blank time selection", {"16 clocks", "24 clocks", "36 clocks", "54 clocks"},
         0, 3, 0, kParBlankTime, E::Plain, 15, 2, 0, M::Both, "CHOPCONF", "Tbl", 0, 0},
        {FieldId::Chm, G::ChopConf, K::List, "CbChopConfChm", nullptr,
         "CHM - chopper mode", {"standard", "const. Toff"}, 0, 1, 0, kParChopperMode, E::Plain, 14, 1, 1, M::Both,
         "CHOPCONF", "Chm", 1, 0},
        {FieldId::HDec, G::ChopConf, K::List, "CbChopConfHDec", "LblChopConfHDec",
         "HDEC - hysteresis decrement", kClocks16to64, 0, 3, 0, kParHysteresisDecrement, E::Plain, 11, 2, 2, M::Standard,
         "CHOPCONF", "HDec", 2, 0},
        {FieldId::HEnd, G::ChopConf, K::Spin, "EditChopConfHEnd", "LblChopConfHEnd",
         "HEND - hysteresis low value", {}, -3, 12, 0, kParHysteresisEnd, E::Plus3, 7, 4, 3, M::Standard,
         "CHOPCONF", "HEnd", 3, 0},
        {FieldId::HStr, G::ChopConf, K::Spin, "EditChopConfHStart", "LblChopConfHStart",
         "HSTR - hysteresis start value", {}, 1, 8, 1, kParHysteresisStart, E::Minus1, 4, 3, 4, M::Standard,
         "CHOPCONF", "HStr", 4, 0},
        {FieldId::TOff, G::ChopConf, K::Spin, "EditChopConfTOff", nullptr,
         "TOFF - driver off time (0 = disable)", {}, 0, 15, 0, kParOffTime, E::Plain, 0, 4, 5, M::Both,
         "CHOPCONF", "TOff", 5, 0},
        {FieldId::FDMode, G::ChopConf, K::Check, "CheckChopConfFDMode", nullptr,
         "FDMODE - disable current comparator", {}, 0, 1, 0, kParFastDecayMode, E::FDMode164, 11, 2, 2, M::ConstToff,
         "CHOPCONF", "FDMode", 2, 1},
        {FieldId::SinOffset, G::ChopConf, K::Spin, "EditChopConfSineWaveOffset", "LblChopConfSineWaveOffset",
         "sine wave offset", {}, -3, 12, 0, kParSineWaveOffset, E::Plus3, 7, 4, 3, M::ConstToff,
         "CHOPCONF", "SinOffset", 3, 1},
        {FieldId::FDTime, G::ChopConf, K::List, "CbChopConfFastDecayTime", "LblChopConfFastDecayTime",
         "fast decay time",
         {"0 - slow", "1 - 32 clk", "2 - 64 clk", "3 - 96 clk", "4 -128 clk", "5 - 160 clk",
          "6 - 192 clk", "7 - 224 clk", "8 - 256 clk", "9 - 288 clk", "10 - 320 clk",
          "11 - 352 clk", "12 - 384 clk", "13 - 416 clk", "14 - 448 clk", "15 - 480 clk"},
         0, 15, 0, kParFastDecayTime, E::FDTime166, 4, 3, 4, M::ConstToff, "CHOPCONF", "FDTime", 4, 1},
        {FieldId::RndTf, G::ChopConf, K::Check, "CheckChopConfRndTf", nullptr,
         "RNDTF - random off time", {}, 0, 1, 0, kParRandomOffTime, E::Plain, 13, 1, 6, M::Both,
         "CHOPCONF", "RndTF", 5, 1},

        // AMPTRIM
        {FieldId::ATIMin, G::AmpTrim, K::List, "CbAmpTrimATIMin", nullptr,
         "ATIMIN - smart current control minimum current", {"1/2 CS", "1/4 CS"}, 0, 1, 0, kParAtIMin,
         E::Plain, 15, 1, 0, M::Both, "AMPTRIM", "ATIMin", 0, 0},
        {FieldId::ATDN, G::AmpTrim, K::List, "CbAmpTrimATDN", nullptr,
         "ATDN - current down step speed", {"32", "8", "2", "1"}, 0, 3, 0, kParAtDown,
         E::Plain, 13, 2, 1, M::Both, "AMPTRIM", "ATDn", 1, 0},
        {FieldId::ATMax, G::AmpTrim, K::Spin, "EditAmpTrimATMax", nullptr,
         "ATMAX - loadWatch hysteresis", {}, 0, 15, 0, kParAtMax, E::Plain, 8, 4, 2, M::Both,
         "AMPTRIM", "ATMax", 2, 0},
        {FieldId::ATUP, G::AmpTrim, K::List, "CbAmpTrimATUP", nullptr,
         "ATUP - current up step width", {"1", "2", "4", "8"}, 0, 3, 0, kParAtUp,
         E::Plain, 5, 2, 3, M::Both, "AMPTRIM", "ATUp", 3, 0},
        {FieldId::ATMin, G::AmpTrim, K::Spin, "EditAmpTrimATMin", nullptr,
         "ATMIN - loadWatch hysteresis", {}, 0, 15, 0, kParAtMin, E::Plain, 0, 4, 4, M::Both,
         "AMPTRIM", "ATMin", 4, 0},

        // LWCSCONF, stored and exported as LWSCONF
        {FieldId::SFilt, G::LwsConf, K::Check, "CheckLWSConfSFilt", nullptr,
         "SFILT - enable loadWatch Filter", {}, 0, 1, 0, kParLwFilter, E::Plain, 16, 1, 0, M::Both,
         "LWSCONF", "SFilt", 0, 0},
        {FieldId::LWT, G::LwsConf, K::Spin, "EditLWSConfLWT", nullptr,
         "LWT - loadWatch threshold value", {}, -64, 63, 0, kParLwThreshold, E::Signed32, 8, 7, 1, M::Both,
         "LWSCONF", "LWThreshold", 1, 0},
        {FieldId::CS, G::LwsConf, K::Spin, "EditLWSConfCurrentScale", nullptr,
         "CS - current scale", {}, 0, 31, 0, kParCurrentScale, E::Plain, 0, 5, 2, M::Both,
         "LWSCONF", "CS", 2, 0},

        // DRVCONF
        {FieldId::SLPH, G::DrvConf, K::List, "CbDrvConfSLPH", nullptr,
         "SLPH - slope control high side", {"0 - min", "1 - min + tc", "2 - med + tc", "3 - max"},
         0, 3, 0, kParSlopeHigh, E::Plain, 14, 2, 0, M::Both, "DRVCONF", "SlpH", 0, 0},
        {FieldId::SLPL, G::DrvConf, K::List, "CbDrvConfSLPL", nullptr,
         "SLPL - slope control low side", {"0 - min", "1 - min", "2 - med", "3 - max"},
         0, 3, 0, kParSlopeLow, E::Plain, 12, 2, 1, M::Both, "DRVCONF", "SlpL", 1, 0},
        {FieldId::DisS2G, G::DrvConf, K::Check, "CheckDrvConfDisS2G", nullptr,
         "DISS2G - disable short to GND protection", {}, 0, 1, 0, kParDisableS2G, E::Plain, 10, 1, 2, M::Both,
         "DRVCONF", "Diss2G", 2, 0},
        {FieldId::TS2G, G::DrvConf, K::List, "CbDrvConfTS2G", nullptr,
         "TS2G - short to GND protection timer",
         {"0 - 3.2µs", "1 - 1.6µs", "2 - 1.25µs", "3 - 0.8µs"}, 0, 3, 0, kParS2GTimer,
         E::Plain, 8, 2, 3, M::Both, "DRVCONF", "TS2G", 3, 0},
        {FieldId::SDOff, G::DrvConf, K::Check, "CheckDrvConfSDOff", nullptr,
         "SDOFF - step/direction input off", {}, 0, 1, 0, kParStepDirOff, E::Plain, 7, 1, 5, M::Both,
         "DRVCONF", "SDOff", 4, 0},
        {FieldId::VSense, G::DrvConf, K::List, "CbDrvConfVSense", nullptr,
         "VSENSE - sense resistor voltage based current scaling", {"300mV", "160mV"}, 0, 1, 0, kParVSense,
         E::Plain, 6, 1, 4, M::Both, "DRVCONF", "VSense", 5, 0},
        {FieldId::TestMode, G::DrvConf, K::Check, "CheckDrvConfTestMode", nullptr,
         // Width 0: TST (DRVCONF bit 16) is never exported.
         "TST- test mode", {}, 0, 1, 0, kParTestMode, E::Plain, 16, 0, 6, M::Both,
         nullptr, nullptr, 0, 1},
    }};
    for (int i = 0; i < FieldCount; ++i) {
        if (static_cast<int>(t[static_cast<std::size_t>(i)].id) != i)
            throw std::logic_error("field table out of order");
    }
    return t;
}

const char* const kGroupNames[RegisterGroupCount] = {"DRVCTRL", "CHOPCONF", "AMPTRIM", "LWSCONF", "DRVCONF"};
const char* const kTabNames[RegisterGroupCount] = {"TabDrvCtrl1", "TabChopConf", "TabAmpTrim", "TabLwsConf", "TabDrvConf"};
const char* const kTabCaptions[RegisterGroupCount] = {"DRVCTRL", "CHOPCONF", "AMPTRIM", "LWCSCONF", "DRVCONF"};
const char* const kGetButtons[RegisterGroupCount] = {"BtnDrvCtrlGet", "BtnChopConfGet", "BtnAmpTrimGet", "BtnLWSConfGet", "BtnDrvConfGet"};
const char* const kSetButtons[RegisterGroupCount] = {"BtnDrvCtrlSet", "BtnChopConfSet", "BtnAmpTrimSet", "BtnLWSConfSet", "BtnDrvConfSet"};

std::size_t GroupIndex(RegisterGroup g)
{
    return static_cast<std::size_t>(g);
}

} // namespace

const std::array<FieldDef, FieldCount>& Fields()
{
    static const std::array<FieldDef, FieldCount> table = BuildTable();
    return table;
}

const FieldDef& Field(FieldId id)
{
    const int i = static_cast<int>(id);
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
    for (const char* item : Field(id).items)
        list << QString::fromUtf8(item);
    return list;
}

QString ItemText(FieldId id, int index)
{
    const auto& items = Field(id).items;
    if (index < 0 || index >= static_cast<int>(items.size()))
        return QString();
    return QString::fromUtf8(items[static_cast<std::size_t>(index)]);
}

const char* GroupName(RegisterGroup group) { return kGroupNames[GroupIndex(group)]; }
const char* TabName(RegisterGroup group) { return kTabNames[GroupIndex(group)]; }
const char* TabCaption(RegisterGroup group) { return kTabCaptions[GroupIndex(group)]; }
const char* GetButtonName(RegisterGroup group) { return kGetButtons[GroupIndex(group)]; }
const char* SetButtonName(RegisterGroup group) { return kSetButtons[GroupIndex(group)]; }

std::vector<FieldId> PageLeftColumn(RegisterGroup group)
{
    std::vector<FieldId> out;
    for (const FieldDef& f : Fields()) {
        if (f.group == group && f.column == 0)
            out.push_back(f.id);
    }
    return out;
}

std::vector<FieldId> PageApart(RegisterGroup group)
{
    // The focus reaches the right column from TOFF's neighbour upwards.
    switch (group) {
    case RegisterGroup::ChopConf:
        return {FieldId::RndTf, FieldId::FDMode, FieldId::SinOffset, FieldId::FDTime};
    case RegisterGroup::DrvConf:
        return {FieldId::TestMode};
    default:
        return {};
    }
}

std::vector<FieldId> ModeFields(ChopperMode mode)
{
    std::vector<FieldId> out;
    for (const FieldDef& f : Fields()) {
        if (f.mode == mode)
            out.push_back(f.id);
    }
    return out;
}

std::vector<FieldId> ExchangeOrder(RegisterGroup group, bool standardMode)
{
    const ChopperMode other = standardMode ? ChopperMode::ConstToff : ChopperMode::Standard;
    std::vector<FieldId> out;
    for (const FieldDef& f : Fields()) {
        if (f.group == group && f.mode != other)
            out.push_back(f.id);
    }
    std::stable_sort(out.begin(), out.end(),
                     [](FieldId a, FieldId b) { return Field(a).exchange < Field(b).exchange; });
    return out;
}

const std::vector<FieldId>& FileOrder()
{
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
    for (const FieldDef& f : Fields())
        r[f.id] = f.start;
    return r;
}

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
    return value;
}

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
        return Wrap32(v);
    case Encoding::Plus3:
        return Wrap32(v + 3);
    case Encoding::Minus1:
        return Wrap32(v - 1);
    case Encoding::Signed32:
        return Wrap32(v);
    case Encoding::FDMode164:
        return (values[FieldId::FDMode] != 0 ? 2 : 0) + (values[FieldId::FDTime] > 7 ? 1 : 0);
    case Encoding::FDTime166:
        return values[FieldId::FDTime] & 7;
    }
    return Wrap32(v);
}

std::vector<ParamWrite> SetSequence(RegisterGroup group, const RegisterValues& values)
{
    std::vector<ParamWrite> out;
    TRegisterSet set(group);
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
        if (!isTaken_[i]) {
            isTaken_[i] = true;
            taken_[id] = FieldValueAfterSet(id, now[id]);
        }
    };
    // Both chopper modes share the places up to CHM, so the branch that
    // follows is always decided by the CHM value written.
    const bool chmTaken = isTaken_[static_cast<std::size_t>(FieldId::Chm)];
    const int chm = chmTaken ? taken_[FieldId::Chm] : now[FieldId::Chm];
    const std::vector<FieldId> order = ExchangeOrder(group_, IsStandardMode(chm));
    if (pos_ >= order.size())
        return std::nullopt;
    const FieldId id = order[pos_++];
    take(id);
    // Parameter 164 of const. Toff carries the fast decay time's top bit,
    // 166 its low bits: both come from the one value taken first.
    if (Field(id).encoding == Encoding::FDMode164)
        take(FieldId::FDTime);
    return ParamWrite{Field(id).parameter, EncodeForModule(id, taken_), id};
}

// --- Get ---------------------------------------------------------------------

int DecodeFromModule(FieldId id, std::int32_t replyValue, bool fastDecayHighBit)
{
    const FieldDef& f = Field(id);
    const int low = static_cast<int>(static_cast<std::uint32_t>(replyValue) & 0xFFu);
    switch (f.encoding) {
    case Encoding::Plain:
        if (f.kind == FieldKind::Check)
            return low != 0 ? 1 : 0;
        return low;
    case Encoding::MicroStepRes:
        return low;
    case Encoding::Plus3:
        return low - 3;
    case Encoding::Minus1:
        return low + 1;
    case Encoding::Signed32:
        return replyValue;
    case Encoding::FDMode164:
        return (low & 2) != 0 ? 1 : 0;
    case Encoding::FDTime166:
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
    if (group_ == RegisterGroup::ChopConf && !branched_ && pos_ == order_.size()) {
        branched_ = true;
        const std::vector<FieldId> full = ExchangeOrder(group_, IsStandardMode(chmIndex));
        order_.insert(order_.end(), full.begin() + 2, full.end());
    }
    if (pos_ >= order_.size()) {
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
    if (Field(id).encoding == Encoding::FDMode164)
        fastDecayHighBit_ = (static_cast<std::uint32_t>(replyValue) & 1u) != 0;
    return DecodeFromModule(id, replyValue, fastDecayHighBit_);
}

// --- Derived window state ----------------------------------------------------

std::uint32_t MotorMicroSteps(const QString& mresText)
{
    bool ok = false;
    const int v = mresText.toInt(&ok, 10);
    return ok ? static_cast<std::uint32_t>(v) : 1u;
}

double SenseVoltage(int vsenseIndex)
{
    return vsenseIndex == 0 ? 0.30 : 0.16;
}

// --- Configuration file ------------------------------------------------------

int ReadFieldFromIni(const TIniFile& ini, FieldId id)
{
    const FieldDef& f = Field(id);
    if (!f.iniSection)
        return f.start;
    const QString section = QString::fromLatin1(f.iniSection);
    const QString key = QString::fromLatin1(f.iniKey);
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
