#include "app/QRXM_DB718Main.h"

#include <QComboBox>
#include <QLineEdit>

#include "board/Board.h"
#include "config/Config.h"
#include "app/BoardActions.h"
#include "toolkit/TSpinEdit.h"

void TFormEval953Main::ItemFileLoadClick()
{
    if (!OpenDialog.Execute(this))
        return;
    // The load may write to the module, so it waits for whatever talks to it.
    Actions().Run([this, fileName = OpenDialog.FileName] { LoadConfiguration(fileName); });
}

void TFormEval953Main::ItemFileSaveClick()
{
    if (!SaveDialog.Execute(this))
        return;
    SaveConfiguration(SaveDialog.FileName);
}

void TFormEval953Main::LoadConfiguration(const QString& fileName)
{
    // Read whole first: a file that cannot be read (or holds no
    // configuration) changes nothing, on the chip or in the fields. TST,
    // which the file does not hold, stays.
    TConfig config;
    config.registers = CurrentValues();
    config.Load(fileName);
    try {
        // Field by field in file order: a changed INTPOL runs its rule
        // before MStepRes is set, as a user would see it.
        for (FieldId id : FileOrder())
            SetFieldValue(id, config.registers[id]);
        EditRSense->SetValue(config.special.rsense);
        CbMotorFullSteps->setEditText(config.special.fullsteps);
        // A value longer than its box shows from its first digit.
        for (QLineEdit* text : {EditRSense->findChild<QLineEdit*>(), CbMotorFullSteps->lineEdit()})
            text->setCursorPosition(0);
        EditStepDirVelocity->SetValue(config.special.velocity);
        EditStepDirAcceleration->SetValue(config.special.acceleration);
        // The chip follows the file unless the status poll owns the link.
        if (board_->IsOpen() && !PollPageShowing()) {
            BtnDrvCtrlSetClick();
            BtnChopConfSetClick();
            BtnAmpTrimSetClick();
            BtnLWSConfSetClick();
            BtnDrvConfSetClick();
        }
    } catch (...) {
        CbChopConfChmChange();
        throw;
    }
    CbChopConfChmChange();
}

TConfig TFormEval953Main::ShownConfiguration() const
{
    TConfig config;
    config.registers = CurrentValues();
    config.special.rsense = EditRSense->Value();
    config.special.fullsteps = CbMotorFullSteps->currentText();
    config.special.velocity = static_cast<int>(EditStepDirVelocity->Value());
    config.special.acceleration = static_cast<int>(EditStepDirAcceleration->Value());
    return config;
}

void TFormEval953Main::SaveConfiguration(const QString& fileName)
{
    ShownConfiguration().Save(fileName);
}
