#include "app/QRXM_DB718Main.h"

#include <QCheckBox>
#include <QComboBox>

#include "link/ModuleExchange.h"
#include "toolkit/TSpinEdit.h"

// Each Get sets its fields as their replies arrive; a missing reply raises
// and skips the rest of the handler, the derived state included.

namespace {

void RunGet(TFormEval953Main& w, RegisterGroup group)
{
    TRegisterGet get(group);
    while (const auto step = get.Next(w.CbChopConfChm->currentIndex())) {
        const std::int32_t value = w.Exchange->GetParameter(step->parameter);
        w.SetFieldValue(step->field, get.Apply(value));
        if (step->field == FieldId::Chm)
            w.CbChopConfChmChange();
        else if (step->field == FieldId::ATIMin)
            // Set at once, not with the rest of the AMPTRIM state after the
            // Get: the graph's current band follows even when a later read fails.
            w.SmartCurrentMin = static_cast<std::uint32_t>(w.CbAmpTrimATIMin->currentIndex());
    }
}

void RunSet(TFormEval953Main& w, RegisterGroup group)
{
    // A value typed beyond the range is clamped when the focus leaves the
    // field, which a mouse click on Set does but the access key does not.
    // Clamp it here as well, so the chip never gets a value its field cannot
    // hold and the field shows what was sent.
    for (const FieldDef& def : Fields()) {
        if (def.group == group && def.kind == FieldKind::Spin) {
            auto* edit = static_cast<TSpinEdit*>(w.FieldControls[static_cast<std::size_t>(def.id)]);
            if (edit->Value() < edit->MinValue() || edit->Value() > edit->MaxValue())
                edit->SetValue(edit->Value());
        }
    }
    for (const ParamWrite& write : SetSequence(group, w.CurrentValues()))
        w.Exchange->SetParameter(write.parameter, write.value);
}

std::uint32_t SpinValue(const TSpinEdit* edit)
{
    return static_cast<std::uint32_t>(edit->Value());
}

void DrvCtrlDone(TFormEval953Main& w)
{
    w.MotorMicroSteps = MotorMicroSteps(w.CbDrvCtrlMRes->currentText());
    w.DoubleEdge = w.CheckDrvCtrlDEdge->isChecked();
    w.CbMotorFullStepsChange();
}

void AmpTrimDone(TFormEval953Main& w)
{
    w.SmartCurrentMin = static_cast<std::uint32_t>(w.CbAmpTrimATIMin->currentIndex());
    w.ATMax = SpinValue(w.EditAmpTrimATMax);
    w.ATMin = SpinValue(w.EditAmpTrimATMin);
}

void LwsConfDone(TFormEval953Main& w)
{
    w.CurrentScale = SpinValue(w.EditLWSConfCurrentScale);
    w.EditRSenseChange();
}

void DrvConfDone(TFormEval953Main& w)
{
    w.SenseVoltage = SenseVoltage(w.CbDrvConfVSense->currentIndex());
    w.EditRSenseChange();
}

} // namespace

void TFormEval953Main::BtnDrvCtrlGetClick() { RunGet(*this, RegisterGroup::DrvCtrl); DrvCtrlDone(*this); }
void TFormEval953Main::BtnDrvCtrlSetClick() { RunSet(*this, RegisterGroup::DrvCtrl); DrvCtrlDone(*this); }
void TFormEval953Main::BtnChopConfGetClick() { RunGet(*this, RegisterGroup::ChopConf); }
void TFormEval953Main::BtnChopConfSetClick() { RunSet(*this, RegisterGroup::ChopConf); }
void TFormEval953Main::BtnAmpTrimGetClick() { RunGet(*this, RegisterGroup::AmpTrim); AmpTrimDone(*this); }
void TFormEval953Main::BtnAmpTrimSetClick() { RunSet(*this, RegisterGroup::AmpTrim); AmpTrimDone(*this); }
void TFormEval953Main::BtnLWSConfGetClick() { RunGet(*this, RegisterGroup::LwsConf); LwsConfDone(*this); }
void TFormEval953Main::BtnLWSConfSetClick() { RunSet(*this, RegisterGroup::LwsConf); LwsConfDone(*this); }
void TFormEval953Main::BtnDrvConfGetClick() { RunGet(*this, RegisterGroup::DrvConf); DrvConfDone(*this); }
void TFormEval953Main::BtnDrvConfSetClick() { RunSet(*this, RegisterGroup::DrvConf); DrvConfDone(*this); }
