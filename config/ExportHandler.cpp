/*
 * Handles File > Export in the window. After the dialog, the current field values become datagram
 * text dated now in the system locale and are written whole. A refusal is shown as a message.
 */
#include "app/QRXM_DB718Main.h"

#include <QDateTime>
#include <QLocale>

#include "app/msgbox/QRXLMsgBox.h"
#include "config/ExportText.h"
#include "toolkit/WholeFile.h"

void TFormEval953Main::ItemFileExportClick()
{
    if (!ExportDialog.Execute(this))
        return;
    ExportDatagrams(ExportDialog.FileName);
}

bool TFormEval953Main::ExportDatagrams(const QString& fileName)
{
    const QByteArray text =
        ExportText(CurrentValues(), ExportDateText(QDateTime::currentDateTime(), QLocale::system()));
    QString refusal;
    const bool ok = WriteWholeFile(fileName, text, &refusal);
    if (!ok)
        ShowFileWriteError(refusal);
    return ok;
}
