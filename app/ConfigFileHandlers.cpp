#include "app/QRXM_DB718Main.h"

#include <QComboBox>
#include <QLineEdit>

#include "app/BoardActions.h"
#include "app/calc/CurrentGroup.h"
#include "app/calc/SpeedGroup.h"
#include "app/registers/RegisterPage.h"
#include "app/stepdir/StepDirPage.h"
#include "board/Board.h"
#include "config/Config.h"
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
    EnsurePages();
    // Read whole first: a file that cannot be read (or holds no
    // configuration) changes nothing, on the chip or in the fields. TST,
    // which the file does not hold, stays.
    TConfig config;
    config.registers = fields_.CurrentValues();
    config.Load(fileName);
    try {
        // Field by field in file order: a changed INTPOL runs its rule
        // before MStepRes is set, as a user would see it.
        for (FieldId id : FileOrder())
            fields_.SetFieldValue(id, config.registers[id]);
        TFloatSpinEdit* rsense = currentGroup_->RSenseEdit();
        QComboBox* fullSteps = stepDirPage_->Speed().FullStepsBox();
        rsense->SetValue(config.special.rsense);
        fullSteps->setEditText(config.special.fullsteps);
        // A value longer than its box shows from its first digit.
        for (QLineEdit* text : {rsense->findChild<QLineEdit*>(), fullSteps->lineEdit()})
            text->setCursorPosition(0);
        stepDirPage_->VelocityEdit()->SetValue(config.special.velocity);
        stepDirPage_->AccelerationEdit()->SetValue(config.special.acceleration);
        // The chip follows the file unless the status poll owns the link.
        if (board_->IsOpen() && !PollPageShowing()) {
            for (RegisterGroup group : kRegisterGroups)
                RegisterPage(group).BtnSetClick();
        }
    } catch (...) {
        RegisterPage(RegisterGroup::ChopConf).CbChopConfChmChange();
        throw;
    }
    RegisterPage(RegisterGroup::ChopConf).CbChopConfChmChange();
}

TConfig TFormEval953Main::ShownConfiguration() const
{
    Pages();
    TConfig config;
    config.registers = fields_.CurrentValues();
    config.special.rsense = currentGroup_->RSenseEdit()->Value();
    config.special.fullsteps = stepDirPage_->Speed().FullStepsBox()->currentText();
    config.special.velocity = static_cast<int>(stepDirPage_->VelocityEdit()->Value());
    config.special.acceleration = static_cast<int>(stepDirPage_->AccelerationEdit()->Value());
    return config;
}

void TFormEval953Main::SaveConfiguration(const QString& fileName)
{
    ShownConfiguration().Save(fileName);
}
