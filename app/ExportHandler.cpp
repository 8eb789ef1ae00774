/*
 * Asks for a file name, then writes the export text of the register values shown, and reports a
 * refused write in a box.
 */
#include "app/QRXM_DB718Main.h"

#include "app/msgbox/QRXLMsgBox.h"
#include "config/ExportText.h"
#include "base/WholeFile.h"

void TFormEval953Main::ItemFileExportClick()
{
    if (!ExportDialog.Execute(this))
        return;
    ExportDatagrams(ExportDialog.FileName);
}

bool TFormEval953Main::ExportDatagrams(const QString& fileName)
{
    // Builds any pages not made yet, each register page made with fields_, before their values are
    // read.
    EnsurePages();
    QString refusal;
    const bool ok = WriteWholeFile(fileName, ExportTextNow(fields_.CurrentValues()), &refusal);
    if (!ok)
        ShowFileWriteError(refusal);
    return ok;
}
