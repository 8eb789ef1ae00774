#include "app/QRXM_DB718Main.h"

#include <QComboBox>
#include <QLineEdit>

#include <stdexcept>

#include "config/ConfigFile.h"
#include "config/IniFile.h"
#include "link/BoardActions.h"
#include "link/serial/async32.h"
#include "toolkit/TSpinEdit.h"

void TFormEval953Main::ItemFileLoadClick()
{
    if (!OpenDialog.Execute(this))
        return;
    // The load may write to the module, so it waits for whatever talks to it.
    BoardQueue->Run([this, fileName = OpenDialog.FileName] { LoadConfiguration(fileName); });
}

void TFormEval953Main::ItemFileSaveClick()
{
    if (!SaveDialog.Execute(this))
        return;
    SaveConfiguration(SaveDialog.FileName);
}

void TFormEval953Main::LoadConfiguration(const QString& fileName)
{
    using namespace SpecialKeys;
    // Loading nothing would put the start settings in every field (and on
    // the chip): refuse before anything changes.
    const ConfigFileRead file = ReadConfigFile(fileName);
    if (!file.failure.isEmpty())
        throw std::runtime_error(file.failure.toStdString());
    const TIniFile& ini = file.ini;
    try {
        // Field by field in file order: a changed INTPOL runs its rule
        // before MStepRes is read, as a user would see it.
        for (FieldId id : FileOrder())
            SetFieldValue(id, ReadFieldFromIni(ini, id));
        EditRSense->SetValue(ini.ReadFloat(Section, Rsense, RsenseDefault));
        CbMotorFullSteps->setEditText(ini.ReadString(Section, Fullsteps, QString::fromLatin1(FullstepsDefault)));
        // A value longer than its box shows from its first digit.
        for (QLineEdit* text : {EditRSense->findChild<QLineEdit*>(), CbMotorFullSteps->lineEdit()})
            text->setCursorPosition(0);
        EditStepDirVelocity->SetValue(ini.ReadInteger(Section, Velocity, VelocityDefault));
        EditStepDirAcceleration->SetValue(ini.ReadInteger(Section, Acceleration, AccelerationDefault));
        // The chip follows the file unless the status poll owns the link.
        if (Comm32->Enabled() && !PollPageShowing()) {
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

void TFormEval953Main::SaveConfiguration(const QString& fileName)
{
    using namespace SpecialKeys;
    TIniFile ini(fileName);
    const RegisterValues values = CurrentValues();
    for (FieldId id : FileOrder())
        WriteFieldToIni(ini, id, values[id]);
    ini.WriteFloat(Section, Rsense, EditRSense->Value());
    ini.WriteString(Section, Fullsteps, CbMotorFullSteps->currentText());
    ini.WriteInteger(Section, Velocity, static_cast<std::int32_t>(EditStepDirVelocity->Value()));
    ini.WriteInteger(Section, Acceleration, static_cast<std::int32_t>(EditStepDirAcceleration->Value()));
    ini.UpdateFile();
}
