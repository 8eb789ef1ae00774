#include "config/Datagram.h"

namespace {

// What the module is sent for the field, in the field's bits; MRES is held
// counted down from 8 there: "Fullstep" is 8, "256" is 0.
std::uint32_t FieldBits(FieldId id, const RegisterValues& values)
{
    const FieldDef& f = Field(id);
    const std::int32_t v = f.encoding == Encoding::MicroStepRes ? 8 - values[id] : EncodeForModule(id, values);
    const std::uint32_t mask = (1u << f.width) - 1u;
    return (static_cast<std::uint32_t>(v) & mask) << f.bit;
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
    for (const FieldDef& f : Fields())
        values[f.id] = ClampToRange(f.id, values[f.id]);
    std::uint32_t d = Group(group).address;
    for (FieldId id : ExchangeOrder(group, IsStandardMode(values[FieldId::Chm]))) {
        if (Field(id).width > 0)
            d |= FieldBits(id, values);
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
