#include "config/Datagram.h"

namespace {

// How a field value becomes the bits it occupies.
enum class Pack {
    Value,         // list index, spin value or check state as it is
    MicroStepRes,  // 8 - MRES index: "Fullstep" is 8, "256" is 0
    Plus3,         // HEND, sine wave offset
    Minus1,        // HSTR
    AboveSeven,    // fast decay time bit 3
    LowThree,      // fast decay time bits 2..0
};

struct BitField {
    FieldId field;
    int shift;
    int width;
    Pack pack;
    ChopperMode mode;
};

using M = ChopperMode;

struct Layout {
    std::uint32_t address;  // bits 19..17
    std::vector<BitField> bits;
};

const Layout& LayoutOf(RegisterGroup group)
{
    // TST (DRVCONF bit 16) is deliberately absent: it is never exported.
    static const Layout layouts[RegisterGroupCount] = {
        {0x00000, {{FieldId::Intpol, 9, 1, Pack::Value, M::Both},
                   {FieldId::DEdge, 8, 1, Pack::Value, M::Both},
                   {FieldId::MRes, 0, 4, Pack::MicroStepRes, M::Both}}},
        {0x80000, {{FieldId::Tbl, 15, 2, Pack::Value, M::Both},
                   {FieldId::Chm, 14, 1, Pack::Value, M::Both},
                   {FieldId::RndTf, 13, 1, Pack::Value, M::Both},
                   {FieldId::HDec, 11, 2, Pack::Value, M::Standard},
                   {FieldId::FDMode, 12, 1, Pack::Value, M::ConstToff},
                   {FieldId::FDTime, 11, 1, Pack::AboveSeven, M::ConstToff},
                   {FieldId::HEnd, 7, 4, Pack::Plus3, M::Standard},
                   {FieldId::SinOffset, 7, 4, Pack::Plus3, M::ConstToff},
                   {FieldId::HStr, 4, 3, Pack::Minus1, M::Standard},
                   {FieldId::FDTime, 4, 3, Pack::LowThree, M::ConstToff},
                   {FieldId::TOff, 0, 4, Pack::Value, M::Both}}},
        {0xA0000, {{FieldId::ATIMin, 15, 1, Pack::Value, M::Both},
                   {FieldId::ATDN, 13, 2, Pack::Value, M::Both},
                   {FieldId::ATMax, 8, 4, Pack::Value, M::Both},
                   {FieldId::ATUP, 5, 2, Pack::Value, M::Both},
                   {FieldId::ATMin, 0, 4, Pack::Value, M::Both}}},
        {0xC0000, {{FieldId::SFilt, 16, 1, Pack::Value, M::Both},
                   {FieldId::LWT, 8, 7, Pack::Value, M::Both},  // 7-bit two's complement
                   {FieldId::CS, 0, 5, Pack::Value, M::Both}}},
        {0xE0000, {{FieldId::SLPH, 14, 2, Pack::Value, M::Both},
                   {FieldId::SLPL, 12, 2, Pack::Value, M::Both},
                   {FieldId::DisS2G, 10, 1, Pack::Value, M::Both},
                   {FieldId::TS2G, 8, 2, Pack::Value, M::Both},
                   {FieldId::SDOff, 7, 1, Pack::Value, M::Both},
                   {FieldId::VSense, 6, 1, Pack::Value, M::Both}}},
    };
    return layouts[static_cast<std::size_t>(group)];
}

int Packed(Pack pack, int v)
{
    switch (pack) {
    case Pack::Value: return v;
    case Pack::MicroStepRes: return 8 - v;
    case Pack::Plus3: return v + 3;
    case Pack::Minus1: return v - 1;
    case Pack::AboveSeven: return v > 7 ? 1 : 0;
    case Pack::LowThree: return v & 7;
    }
    return v;
}

} // namespace

std::uint32_t Datagram(RegisterGroup group, const RegisterValues& given)
{
    // Every chopper mode but "standard" selects the const. Toff fields, no
    // selection included; its bit then says const. Toff too, so the datagram
    // stays in one mode.
    RegisterValues values = given;
    if (values[FieldId::Chm] != 0)
        values[FieldId::Chm] = 1;
    const Layout& layout = LayoutOf(group);
    const bool standard = IsStandardMode(values[FieldId::Chm]);
    std::uint32_t d = layout.address;
    for (const BitField& b : layout.bits) {
        if ((b.mode == M::Standard && !standard) || (b.mode == M::ConstToff && standard))
            continue;
        const int v = Packed(b.pack, ClampToRange(b.field, values[b.field]));
        const std::uint32_t mask = (1u << b.width) - 1u;
        d |= (static_cast<std::uint32_t>(v) & mask) << b.shift;
    }
    return d;
}

std::uint32_t DrvCtrlDatagram(const RegisterValues& values) { return Datagram(RegisterGroup::DrvCtrl, values); }
std::uint32_t ChopConfDatagram(const RegisterValues& values) { return Datagram(RegisterGroup::ChopConf, values); }
std::uint32_t AmpTrimDatagram(const RegisterValues& values) { return Datagram(RegisterGroup::AmpTrim, values); }
std::uint32_t LwsConfDatagram(const RegisterValues& values) { return Datagram(RegisterGroup::LwsConf, values); }
std::uint32_t DrvConfDatagram(const RegisterValues& values) { return Datagram(RegisterGroup::DrvConf, values); }

std::array<std::uint8_t, 3> DatagramBytes(std::uint32_t datagram)
{
    return {static_cast<std::uint8_t>(datagram >> 16), static_cast<std::uint8_t>(datagram >> 8),
            static_cast<std::uint8_t>(datagram)};
}
