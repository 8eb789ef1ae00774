#include "toolkit/TFileDialog.h"

#include <QFileDialog>
#include <QFileInfo>

namespace {
TFileDialog::Hook& HookSlot()
{
    static TFileDialog::Hook hook;
    return hook;
}
} // namespace

TFileDialog::TFileDialog(Kind kind, QString title, QString filter, QString defaultExt, int options)
    : kind_(kind), title_(std::move(title)), filter_(std::move(filter)),
      defaultExt_(std::move(defaultExt)), options_(options)
{
}

QStringList TFileDialog::QtNameFilters(const QString& filter)
{
    const QStringList parts = filter.split(u'|');
    QStringList result;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString description = parts.at(i);
        const QString patterns = QString(parts.at(i + 1)).replace(u';', u' ');
        // Qt reads the patterns from the brackets; add them where the text has none.
        if (!description.contains(u'('))
            description += QStringLiteral(" (") + patterns + u')';
        result << description;
    }
    return result;
}

QString TFileDialog::WithDefaultExt(const QString& fileName, const QString& defaultExt)
{
    if (fileName.isEmpty() || defaultExt.isEmpty())
        return fileName;
    if (!QFileInfo(fileName).suffix().isEmpty())
        return fileName;
    return fileName + u'.' + defaultExt;
}

bool TFileDialog::Execute(QWidget* parent)
{
    if (HookSlot()) {
        const std::optional<QString> answer = HookSlot()(*this);
        if (!answer)
            return false;
        FileName = *answer;
        return true;
    }
    QFileDialog dialog(parent, title_);
    dialog.setAcceptMode(kind_ == Open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    dialog.setFileMode(kind_ == Open ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    dialog.setNameFilters(QtNameFilters(filter_));
    dialog.setDefaultSuffix(defaultExt_);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !(options_ & OverwritePrompt));
    dialog.setOption(QFileDialog::ReadOnly, false);
    dialog.setSizeGripEnabled(options_ & EnableSizing);
    if (!FileName.isEmpty())
        dialog.selectFile(FileName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    FileName = WithDefaultExt(dialog.selectedFiles().first(), defaultExt_);
    return true;
}

void TFileDialog::SetHook(Hook hook)
{
    HookSlot() = std::move(hook);
}
