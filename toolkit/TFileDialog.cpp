#include "toolkit/TFileDialog.h"
#include "toolkit/WindowPlacement.h"

#include <QGuiApplication>
#include <QScreen>

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QMessageBox>
#include <QListView>
#include <QTreeView>

namespace {

TFileDialog::Hook& HookSlot()
{
    static TFileDialog::Hook hook;
    return hook;
}

TFileDialog::RefusalSink g_refusalSink = nullptr;

// Qt's dialog with the checks that the options ask for before it closes.
class TCheckedFileDialog : public QFileDialog
{
public:
    TCheckedFileDialog(QWidget* parent, const TFileDialog& owner)
        : QFileDialog(parent, owner.Title()), owner_(owner)
    {
    }

    void accept() override
    {
        const QStringList files = selectedFiles();
        if (!files.isEmpty() && !QFileInfo(files.first()).isDir()) {
            const QString refusal = owner_.Refusal(files.first());
            if (!refusal.isEmpty()) {
                if (g_refusalSink)
                    g_refusalSink(refusal);
                else
                    QMessageBox::warning(this, windowTitle(), refusal);
                return;
            }
        }
        QFileDialog::accept();
    }

private:
    const TFileDialog& owner_;
};

// Size, type and date as wide as their texts and captions; the name keeps
// the rest. Qt's dialog gives them a fixed share, too narrow for a date at
// a larger font or scale.
void FitDetailColumns(QTreeView* tree)
{
    for (int column = 1; column < tree->header()->count(); ++column)
        tree->resizeColumnToContents(column);
}

// The places on the left as wide as their names: Qt's dialog gives them a
// share of a width that a large scale or a small screen makes narrow, and
// "Computer" was cut short. The files' list keeps the rest.
void FitSidebar(QFileDialog* dialog)
{
    auto* sidebar = dialog->findChild<QListView*>(QStringLiteral("sidebar"));
    if (!sidebar || !sidebar->model())
        return;
    sidebar->setMinimumWidth(sidebar->sizeHintForColumn(0) + 2 * sidebar->frameWidth() + 4);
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

QStringList TFileDialog::FilterDescriptions(const QString& filter)
{
    const QStringList parts = filter.split(u'|');
    QStringList result;
    for (int i = 0; i + 1 < parts.size(); i += 2)
        result << parts.at(i);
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

QString TFileDialog::Refusal(const QString& fileName) const
{
    const QFileInfo info(WithDefaultExt(fileName, defaultExt_));
    if ((options_ & PathMustExist) && !QFileInfo(info.absolutePath()).isDir())
        return QStringLiteral("%1\nThe folder does not exist.\nCheck the path and try again.")
            .arg(QDir::toNativeSeparators(info.absoluteFilePath()));
    if ((options_ & FileMustExist) && !info.exists())
        return QStringLiteral("%1\nThe file does not exist.\nCheck the file name and try again.")
            .arg(QDir::toNativeSeparators(info.absoluteFilePath()));
    return {};
}

std::unique_ptr<QFileDialog> TFileDialog::CreateDialog(QWidget* parent) const
{
    auto dialog = std::make_unique<TCheckedFileDialog>(parent, *this);
    // Qt's own dialog on every desktop: a native one shows the filter
    // descriptions its own way and closes before a refused name is seen.
    dialog->setOption(QFileDialog::DontUseNativeDialog, true);
    dialog->setAcceptMode(kind_ == Open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    dialog->setFileMode(kind_ == Open ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    dialog->setNameFilters(QtNameFilters(filter_));
    // The list shows each description as written ("All files", not
    // "All files (*.*)"); the filtering still follows the patterns.
    if (auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"))) {
        const QStringList descriptions = FilterDescriptions(filter_);
        for (int i = 0; i < types->count() && i < descriptions.size(); ++i)
            types->setItemText(i, descriptions.at(i));
    }
    dialog->setDefaultSuffix(defaultExt_);
    dialog->setOption(QFileDialog::DontConfirmOverwrite, !(options_ & OverwritePrompt));
    dialog->setOption(QFileDialog::ReadOnly, false);  // Qt's dialog has no read-only check box to hide
    dialog->setSizeGripEnabled(options_ & EnableSizing);
    if (!FileName.isEmpty())
        dialog->selectFile(FileName);
    // The folder's entries come in on a thread of the model's: the columns
    // are fitted each time a folder has been read.
    FitSidebar(dialog.get());
    auto* tree = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
    auto* model = dialog->findChild<QFileSystemModel*>();
    if (tree && model) {
        FitDetailColumns(tree);
        QObject::connect(model, &QFileSystemModel::directoryLoaded, tree, [tree] { FitDetailColumns(tree); });
    }
    return dialog;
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
    const std::unique_ptr<QFileDialog> dialog = CreateDialog(parent);
    // Never past the screen's edge at a high scale.
    if (const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen()) {
        const QWidget* owner = parent ? parent->window() : nullptr;
        const QSize frame = owner ? owner->frameGeometry().size() - owner->geometry().size() : QSize(0, 0);
        dialog->resize(FitToScreen(dialog->sizeHint().expandedTo(dialog->size()), screen->availableGeometry(), frame));
    }
    if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty())
        return false;
    FileName = WithDefaultExt(dialog->selectedFiles().first(), defaultExt_);
    return true;
}

void TFileDialog::SetHook(Hook hook)
{
    HookSlot() = std::move(hook);
}

void TFileDialog::SetRefusalSink(RefusalSink sink)
{
    g_refusalSink = sink;
}
