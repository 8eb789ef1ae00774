#include "app/QRXM_DB718Main.h"

#include <QComboBox>

#include "link/ModuleExchange.h"

// Each Get sets its fields as their replies arrive, and each Set reads a
// field when its write goes out; a missing reply raises and skips the rest
// of the handler, the derived state included. The derived state follows
// what was exchanged, not what the fields show by then: an edit made after
// its field's exchange has not reached the module.

namespace {

// The values read into the group's fields.
RegisterValues RunGet(TFormEval953Main& w, RegisterGroup group)
{
    RegisterValues got;
    TRegisterGet get(group);
    while (const auto step = get.Next(w.CbChopConfChm->currentIndex())) {
        const std::int32_t value = w.Exchange->GetParameter(step->parameter);
        w.SetFieldValue(step->field, get.Apply(value));
        got[step->field] = w.FieldValue(step->field);
        if (step->field == FieldId::Chm)
            w.CbChopConfChmChange();
        else if (step->field == FieldId::ATIMin)
            // Set at once, not with the rest of the AMPTRIM state after the
            // Get: the graph's current band follows even when a later read fails.
            w.SmartCurrentMin = static_cast<std::uint32_t>(got[FieldId::ATIMin]);
    }
    return got;
}

// The values written from the group's fields.
RegisterValues RunSet(TFormEval953Main& w, RegisterGroup group)
{
    TRegisterSet set(group);
    while (const auto write = set.Next(w.CurrentValues())) {
        // A value typed beyond the range is clamped when the focus leaves
        // the field, which a mouse click on Set does but the access key does
        // not. It goes out clamped, and the field shows what was sent.
        const int sent = set.Taken()[write->field];
        if (w.FieldValue(write->field) != sent)
            w.SetFieldValue(write->field, sent);
        w.Exchange->SetParameter(write->parameter, write->value);
    }
    return set.Taken();
}

std::uint32_t Unsigned(int value)
{
    return static_cast<std::uint32_t>(value);
}

void DrvCtrlDone(TFormEval953Main& w, const RegisterValues& v)
{
    w.MotorMicroSteps = MotorMicroStepsForIndex(v[FieldId::MRes]);
    w.DoubleEdge = v[FieldId::DEdge] != 0;
    w.CbMotorFullStepsChange();
}

void AmpTrimDone(TFormEval953Main& w, const RegisterValues& v)
{
    w.SmartCurrentMin = Unsigned(v[FieldId::ATIMin]);
    w.ATMax = Unsigned(v[FieldId::ATMax]);
    w.ATMin = Unsigned(v[FieldId::ATMin]);
}

void LwsConfDone(TFormEval953Main& w, const RegisterValues& v)
{
    w.CurrentScale = Unsigned(v[FieldId::CS]);
    w.EditRSenseChange();
}

void DrvConfDone(TFormEval953Main& w, const RegisterValues& v)
{
    w.SenseVoltage = SenseVoltage(v[FieldId::VSense]);
    w.EditRSenseChange();
}

} // namespace

void TFormEval953Main::BtnDrvCtrlGetClick() { DrvCtrlDone(*this, RunGet(*this, RegisterGroup::DrvCtrl)); }
void TFormEval953Main::BtnDrvCtrlSetClick() { DrvCtrlDone(*this, RunSet(*this, RegisterGroup::DrvCtrl)); }
void TFormEval953Main::BtnChopConfGetClick() { RunGet(*this, RegisterGroup::ChopConf); }
void TFormEval953Main::BtnChopConfSetClick() { RunSet(*this, RegisterGroup::ChopConf); }
void TFormEval953Main::BtnAmpTrimGetClick() { AmpTrimDone(*this, RunGet(*this, RegisterGroup::AmpTrim)); }
void TFormEval953Main::BtnAmpTrimSetClick() { AmpTrimDone(*this, RunSet(*this, RegisterGroup::AmpTrim)); }
void TFormEval953Main::BtnLWSConfGetClick() { LwsConfDone(*this, RunGet(*this, RegisterGroup::LwsConf)); }
void TFormEval953Main::BtnLWSConfSetClick() { LwsConfDone(*this, RunSet(*this, RegisterGroup::LwsConf)); }
void TFormEval953Main::BtnDrvConfGetClick() { DrvConfDone(*this, RunGet(*this, RegisterGroup::DrvConf)); }
void TFormEval953Main::BtnDrvConfSetClick() { DrvConfDone(*this, RunSet(*this, RegisterGroup::DrvConf)); }
