#include "app/QRXM_DB718Main.h"

#include <QDateTime>
#include <QFile>
#include <QLocale>

#include "app/msgbox/QRXLMsgBox.h"
#include "config/ExportText.h"

void TFormEval953Main::ItemFileExportClick()
{
    if (!ExportDialog.Execute(this))
        return;
    ExportDatagrams(ExportDialog.FileName);
}

bool TFormEval953Main::ExportDatagrams(const QString& fileName)
{
    QFile file(fileName);
    bool ok = file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    if (ok) {
        const QByteArray text =
            ExportText(CurrentValues(), ExportDateText(QDateTime::currentDateTime(), QLocale::system()));
        ok = file.write(text) == text.size();
        // A full disk shows only when the buffer reaches it.
        ok = file.flush() && ok;
        file.close();
        ok = ok && file.error() == QFileDevice::NoError;
    }
    if (!ok)
        ShowMessageForm(QStringLiteral("File write error!"), TMessageKind::Error, TMessageButtons(TMessageButton::OK), 0);
    return ok;
}
