// The file dialogs as the user meets them: the filter list as written, and
// a name in a missing folder refused while the dialog stays open.

#include <QComboBox>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QTest>
#include <QListView>
#include <QSplitter>
#include <QTreeView>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "support/WindowHarness.h"
#include "toolkit/TFileDialog.h"

namespace {

using Dialog = TFormEval953Main::Dialog;

// Each call returns the same function-local static list, so the sink lambda and the test
// assertions share one record of refusal texts across the whole test binary.
std::vector<QString>& Refusals()
{
    static std::vector<QString> refusals;
    return refusals;
}

// Installs the sink while alive, so a test sees only the refusals made during its own scope.
struct RefusalRecorder
{
    RefusalRecorder()
    {
        // Clears any texts left by an earlier test before recording, so counts such as size() == 1
        // refer to this test alone.
        Refusals().clear();
        TFileDialog::SetRefusalSink([](const QString& text) { Refusals().push_back(text); });
    }
    // Removes the sink on destruction, so later tests never push into a list they did not clear.
    ~RefusalRecorder() { TFileDialog::SetRefusalSink(nullptr); }
};

// Reads the entry texts from the dialog's file-type combo box, found by object name. If the box is
// absent, an empty list comes back and the comparison fails instead of crashing.
QStringList ListedFilters(QFileDialog& dialog)
{
    QStringList texts;
    if (auto* types = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo")))
        for (int i = 0; i < types->count(); ++i)
            texts << types->itemText(i);
    return texts;
}

// The Save row shows "All files" in the combo while nameFilters() reports "All files (*.*)".
// Because of that, the shown text and the patterns are checked as two separate lists.
TEST(FileDialogs, ListTheFiltersAsWrittenAndFilterByTheirPatterns)
{
    WindowHarness h(false);
    TFormEval953Main& w = *h.window;
    const struct {
        const TFileDialog* dialog;
        QStringList listed;
        QStringList patterns;
    } rows[] = {
        {&w.FileDialog(Dialog::Load),
         {QStringLiteral("QRX953 configuration files (*.953)"), QStringLiteral("All files (*.*)")},
         {QStringLiteral("QRX953 configuration files (*.953)"), QStringLiteral("All files (*.*)")}},
        {&w.FileDialog(Dialog::Save),
         {QStringLiteral("QRX953 configuration files (*.953)"), QStringLiteral("All files")},
         {QStringLiteral("QRX953 configuration files (*.953)"), QStringLiteral("All files (*.*)")}},
        {&w.FileDialog(Dialog::Export),
         {QStringLiteral("C files (*.c)"), QStringLiteral("All files (*.*)")},
         {QStringLiteral("C files (*.c)"), QStringLiteral("All files (*.*)")}},
    };
    for (const auto& row : rows) {
        // Each iteration builds a fresh dialog from the descriptor, parented to the window, so no
        // state carries between rows.
        const auto dialog = row.dialog->CreateDialog(&w);
        EXPECT_EQ(dialog->windowTitle(), row.dialog->Title());
        EXPECT_EQ(ListedFilters(*dialog), row.listed) << row.dialog->Title().toStdString();
        EXPECT_EQ(dialog->nameFilters(), row.patterns) << row.dialog->Title().toStdString();
        EXPECT_EQ(dialog->defaultSuffix(), row.dialog->DefaultExt());
        EXPECT_TRUE(dialog->isSizeGripEnabled());
    }
}

TEST(FileDialogs, RefuseNamesTheirOptionsDoNotAllow)
{
    WindowHarness h(false);
    TFormEval953Main& w = *h.window;
    // The temporary folder gives real, existing paths. bench.953 is created empty so that both the
    // existing-name Save case and the default-extension Load case have a file to find.
    QTemporaryDir dir;
    QFile existing(dir.filePath(QStringLiteral("bench.953")));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.close();
    // The "missing" subfolder is never created, so every dialog must refuse this name.
    const QString missingFolder = dir.filePath(QStringLiteral("missing/out"));
    const struct {
        const TFileDialog* dialog;
        QString name;
        bool refused;
    } rows[] = {
        {&w.FileDialog(Dialog::Export), missingFolder, true},
        {&w.FileDialog(Dialog::Export), dir.filePath(QStringLiteral("out")), false},
        {&w.FileDialog(Dialog::Save), missingFolder, true},
        {&w.FileDialog(Dialog::Save), existing.fileName(), false},
        {&w.FileDialog(Dialog::Load), missingFolder, true},
        {&w.FileDialog(Dialog::Load), dir.filePath(QStringLiteral("absent.953")), true},
        {&w.FileDialog(Dialog::Load), dir.filePath(QStringLiteral("bench")),
         false},  // the default extension makes it exist
    };
    // A non-empty refusal text counts as refused and an empty one as accepted. Each row's
    // expectation is compared on that basis.
    for (const auto& row : rows)
        EXPECT_EQ(!row.dialog->Refusal(row.name).isEmpty(), row.refused)
            << row.dialog->Title().toStdString() << ": " << row.name.toStdString();
    // Besides refusing, the text must name the folder that does not exist.
    EXPECT_TRUE(w.FileDialog(Dialog::Export).Refusal(missingFolder).contains(QStringLiteral("missing")));
}

TEST(FileDialogs, ExportStaysOpenOnAMissingFolderAndTakesAGoodName)
{
    WindowHarness h(false);
    TFormEval953Main& w = *h.window;
    // Created before the dialog so that the refusal raised by the first click is captured.
    RefusalRecorder recorder;
    QTemporaryDir dir;
    const auto dialog = w.FileDialog(Dialog::Export).CreateDialog(&w);
    // The dialog opens on the temporary folder, so the bare name typed later resolves there.
    dialog->setDirectory(dir.path());
    dialog->show();
    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(name, nullptr);
    auto* buttons = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    ASSERT_NE(buttons, nullptr);
    // The Save button is clicked directly to run the dialog's own accept path.
    QPushButton* save = buttons->button(QDialogButtonBox::Save);
    ASSERT_NE(save, nullptr);

    name->setText(dir.filePath(QStringLiteral("missing/spi.c")));
    save->click();
    EXPECT_TRUE(dialog->isVisible()) << "the name is refused, the dialog stays";
    EXPECT_NE(dialog->result(), QDialog::Accepted);
    // Exactly one refusal is expected, showing that the click was intercepted once and not also
    // accepted.
    ASSERT_EQ(Refusals().size(), 1u);
    EXPECT_TRUE(Refusals().front().contains(QStringLiteral("missing")));

    // A bare name with no suffix: the check at the end expects dir/spi.c, so the default suffix
    // ".c" is appended.
    name->setText(QStringLiteral("spi"));
    save->click();
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    // Still one refusal, so the accepted name added none.
    EXPECT_EQ(Refusals().size(), 1u);
    ASSERT_FALSE(dialog->selectedFiles().isEmpty());
    EXPECT_EQ(dialog->selectedFiles().first(), dir.filePath(QStringLiteral("spi.c")));
}

// Size, type and date are as wide as what they show, once the folder is read.
TEST(FileDialogs, DetailColumnsAreWideEnoughForTheirText)
{
    WindowHarness h(false);
    TFormEval953Main& w = *h.window;
    QTemporaryDir dir;
    // Two files of 123456 bytes each, one with a long name, so the Size, Type and Date columns all
    // hold real text to measure.
    for (const char* name : {"a-rather-long-configuration-name.953", "b.953"}) {
        QFile file(dir.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(123456, 'x'));
    }
    const auto dialog = w.FileDialog(Dialog::Save).CreateDialog(&w);
    dialog->setDirectory(dir.path());
    dialog->show();
    auto* tree = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
    ASSERT_NE(tree, nullptr);
    // A column's needed width is the larger of its header caption hint and the advance of every
    // row's text.
    const auto widest = [tree](int column) {
        int widest = tree->header()->sectionSizeHint(column);
        for (int row = 0; row < tree->model()->rowCount(tree->rootIndex()); ++row)
            widest = std::max(widest, tree->fontMetrics().horizontalAdvance(
                                          tree->model()->index(row, column, tree->rootIndex()).data().toString()));
        return widest;
    };
    // The entries and their details come from the model's own thread.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        // Column 3 is the date. It stays empty until the model has read the folder's details.
        return tree->model()->rowCount(tree->rootIndex()) == 2 && !tree->model()->index(0, 3, tree->rootIndex()).data().toString().isEmpty();
    }, 10000));
    const QStringList captions = {QStringLiteral("Size"), QStringLiteral("Type"), QStringLiteral("Date Modified")};
    // Each section must be at least its widest text plus 4 pixels; for example, a widest text of
    // 60 needs 64. The wait allows resizing to follow the model's update.
    for (int column = 1; column <= 3; ++column)
        EXPECT_TRUE(QTest::qWaitFor([&] { return tree->header()->sectionSize(column) >= widest(column) + 4; }, 5000))
            << captions[column - 1].toStdString() << ": " << tree->header()->sectionSize(column) << " for " << widest(column);
}

// The places on the left show their names whole, whatever width the
// dialog restores from the user's last use of it: Qt's own kept a width
// that cut "Computer" short at a large scale.
TEST(FileDialogs, TheSidebarShowsItsPlacesWhole)
{
    WindowHarness h(false);
    TFormEval953Main& w = *h.window;
    const auto dialog = w.FileDialog(Dialog::Save).CreateDialog(&w);
    dialog->show();
    auto* sidebar = dialog->findChild<QListView*>(QStringLiteral("sidebar"));
    auto* splitter = dialog->findChild<QSplitter*>(QStringLiteral("splitter"));
    ASSERT_NE(sidebar, nullptr);
    ASSERT_NE(splitter, nullptr);
    // At least one place must exist, or the loop below would check nothing.
    ASSERT_GT(sidebar->model()->rowCount(), 0);
    // As a narrow width saved by an earlier dialog is restored.
    splitter->setSizes({20, splitter->width() - 20});
    // Lets the splitter and view handle the resize before their widths are read.
    QCoreApplication::processEvents();
    for (int row = 0; row < sidebar->model()->rowCount(); ++row) {
        const QModelIndex place = sidebar->model()->index(row, 0);
        // The viewport must be at least as wide as each place's own size hint, so no name is cut
        // short.
        EXPECT_GE(sidebar->viewport()->width(), sidebar->sizeHintForIndex(place).width())
            << place.data().toString().toStdString();
    }
}

} // namespace
