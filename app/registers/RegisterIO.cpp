#include "app/QRXM_DB718Main.h"

#include "board/Board.h"

// Each Get sets its fields as their replies arrive, and each Set reads a
// field when its write goes out; a missing reply raises and skips the rest
// of the handler, the derived state included. The derived state follows
// what was exchanged, not what the fields show by then: an edit made after
// its field's exchange has not reached the module.

namespace {

// The settings fields as the board's store: each value read when its
// exchange is built, each reply put in with the field's own rules, and the
// chopper-mode rule run once CHM is set.
class TWindowFields : public TFieldStore
{
public:
    explicit TWindowFields(TFormEval953Main& w)
        : w_(w)
    {
    }
    int Read(FieldId id) const override { return w_.FieldValue(id); }
    void Write(FieldId id, int value) override
    {
        w_.SetFieldValue(id, value);
        if (id == FieldId::Chm)
            w_.CbChopConfChmChange();
    }

private:
    TFormEval953Main& w_;
};

void RunGet(TFormEval953Main& w, RegisterGroup group)
{
    TWindowFields fields(w);
    w.Board().GetGroup(group, fields);
}

void RunSet(TFormEval953Main& w, RegisterGroup group)
{
    TWindowFields fields(w);
    w.Board().SetGroup(group, fields);
}

} // namespace

void TFormEval953Main::BtnDrvCtrlGetClick() { RunGet(*this, RegisterGroup::DrvCtrl); CbMotorFullStepsChange(); }
void TFormEval953Main::BtnDrvCtrlSetClick() { RunSet(*this, RegisterGroup::DrvCtrl); CbMotorFullStepsChange(); }
void TFormEval953Main::BtnChopConfGetClick() { RunGet(*this, RegisterGroup::ChopConf); }
void TFormEval953Main::BtnChopConfSetClick() { RunSet(*this, RegisterGroup::ChopConf); }
void TFormEval953Main::BtnAmpTrimGetClick() { RunGet(*this, RegisterGroup::AmpTrim); }
void TFormEval953Main::BtnAmpTrimSetClick() { RunSet(*this, RegisterGroup::AmpTrim); }
void TFormEval953Main::BtnLWSConfGetClick() { RunGet(*this, RegisterGroup::LwsConf); EditRSenseChange(); }
void TFormEval953Main::BtnLWSConfSetClick() { RunSet(*this, RegisterGroup::LwsConf); EditRSenseChange(); }
void TFormEval953Main::BtnDrvConfGetClick() { RunGet(*this, RegisterGroup::DrvConf); EditRSenseChange(); }
void TFormEval953Main::BtnDrvConfSetClick() { RunSet(*this, RegisterGroup::DrvConf); EditRSenseChange(); }
