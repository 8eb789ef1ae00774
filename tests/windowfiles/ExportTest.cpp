/*
 * Tests the export menu item of the main window, which writes the register settings as C array
 * lines into a file chosen in a file dialog. Each test drives the real window from a
 * WindowHarness, answers the dialog with a path through DialogAnswer, and compares the written
 * bytes with a text built by Body from the expected array lines. ExpectHeader checks the two
 * header lines against the clock readings taken around the export, and BodyOf cuts them off so the
 * rest can be compared exactly. Other tests force write failures and check that one "File write
 * error!" message appears and the target is left as it was.
 */
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "app/registers/RegisterPage.h"
#include "config/ExportText.h"
#include "windowfiles/ConfigTestSupport.h"
#include "support/FileFixtures.h"
#include "toolkit/TSpinEdit.h"

namespace {

// The array lines of the start settings, in file order.
const char* const kStartArrays[RegisterGroupCount] = {
    "unsigned char DRVCTRL[3] = {0x00, 0x00, 0x08};",
    "unsigned char CHOPCONF[3] = {0x08, 0x01, 0x80};",
    "unsigned char AMPTRIM[3] = {0x0A, 0x00, 0x00};",
    "unsigned char LWSCONF[3] = {0x0C, 0x00, 0x00};",
    "unsigned char DRVCONF[3] = {0x0E, 0x00, 0x00};",
};

// Everything after the date line, with the array lines given.
QByteArray Body(std::array<const char*, RegisterGroupCount> arrays)
{
    QByteArray out;
    for (int i = 0; i < RegisterGroupCount; ++i) {
        // Each group gives three CRLF-ended lines: the "//NAME register" comment, the array line
        // and an empty line, in the order of kRegisterGroups.
        out += QByteArray("//") + GroupName(kRegisterGroups[std::size_t(i)]) + " register\r\n";
        out += QByteArray(arrays[std::size_t(i)]) + "\r\n\r\n";
    }
    return out;
}

std::array<const char*, RegisterGroupCount> StartArrays()
{
    // Copies the C array into a std::array, so a test can take a copy and replace single groups by
    // index.
    std::array<const char*, RegisterGroupCount> a{};
    for (int i = 0; i < RegisterGroupCount; ++i)
        a[std::size_t(i)] = kStartArrays[i];
    return a;
}

class Export : public ::testing::Test
{
protected:
    // Exports through the menu item as the user does.
    void RunExport(const QString& path)
    {
        // The guard lives for the whole call, so the dialog opened by the menu item gets path and
        // the real dialog returns afterwards.
        DialogAnswer answer(path);
        // before and after bracket the export, so ExpectHeader can accept a date written on either
        // side of a clock tick.
        before = QDateTime::currentDateTime();
        // Triggering the action from a queued event lets a failure take the same route as a real
        // menu pick.
        RunAsEvent(&w, [this] { Find<QAction>(w, "ItemFileExport")->trigger(); });
        after = QDateTime::currentDateTime();
        // Exactly one dialog may ask, and it must be the export dialog; a second prompt or none
        // fails here.
        EXPECT_EQ(answer.titles, std::vector<QString>{QStringLiteral("Export SPI data")});
    }

    QByteArray ExportText(const QString& path)
    {
        RunExport(path);
        return ReadAll(path);
    }

    // The header lines must hold the export's own moment.
    void ExpectHeader(const QByteArray& text)
    {
        const QByteArray header = "//SPI Datagrams for configuring the QRX953\r\n//Creation date: ";
        ASSERT_TRUE(text.startsWith(header)) << text.left(80).constData();
        // The date runs from the end of the fixed header up to the next CRLF.
        const qsizetype end = text.indexOf("\r\n", header.size());
        const QByteArray date = text.mid(header.size(), end - header.size());
        const QByteArray early = ExportDateText(before, QLocale::system()).toLocal8Bit();
        const QByteArray late = ExportDateText(after, QLocale::system()).toLocal8Bit();
        // Either reading counts because the clock may pass a boundary of the formatted text
        // between before and after.
        EXPECT_TRUE(date == early || date == late) << date.constData() << " vs " << early.constData();
    }

    QByteArray BodyOf(const QByteArray& text)
    {
        // Skips the two header lines; the rest starts after the second CRLF.
        const qsizetype firstEnd = text.indexOf("\r\n");
        const qsizetype secondEnd = text.indexOf("\r\n", firstEnd + 2);
        return text.mid(secondEnd + 2);
    }

    void ResetToStart()
    {
        // Puts every field back to its start value, so each table row starts from the same state.
        for (const FieldDef& f : Fields())
            w.RegisterFields().SetFieldValue(f.id, f.start);
        // The chopper-mode handler runs after the values are set, so the page follows the restored
        // mode, as the const. Toff row does after changing the mode.
        w.RegisterPage(RegisterGroup::ChopConf).CbChopConfChmChange();
    }

    // Declaration order matters: w is bound to h.window, so h must be built before w.
    QTemporaryDir dir;
    WindowHarness h{false};
    TFormEval953Main& w = *h.window;
    QDateTime before, after;
};

TEST_F(Export, StartSettingsGiveTheStartDatagrams)
{
    const QString path = dir.filePath(QStringLiteral("start.c"));
    const QByteArray text = ExportText(path);
    ExpectHeader(text);
    EXPECT_EQ(BodyOf(text), Body(StartArrays()));
    EXPECT_TRUE(text.endsWith("};\r\n\r\n"));
    // Two header lines plus three lines for each of the five groups: 2 + 5 × 3 = 17 CRLFs.
    EXPECT_EQ(text.count("\r\n"), 17);
    // Matching the CRLF count means every line feed is part of a CRLF.
    EXPECT_EQ(text.count('\n'), 17) << "no bare line feeds";
    EXPECT_TRUE(WindowHarness::Messages().empty());
}

TEST_F(Export, KnownDatagramsThroughTheControls)
{
    const struct {
        const char* name;
        std::function<void()> setup;
        std::vector<std::pair<int, const char*>> arrays;  // group, array line
    } rows[] = {
        {"DRVCTRL INTPOL, DEDGE, 16",
         [&] {
             h.Click(Find<QCheckBox>(w, "CheckDrvCtrlIntpol"));  // forces "16"
             Find<QCheckBox>(w, "CheckDrvCtrlDEdge")->setChecked(true);
         },
         {{0, "unsigned char DRVCTRL[3] = {0x00, 0x03, 0x04};"}}},
        {"CHOPCONF standard",
         [&] {
             Find<QComboBox>(w, "CbChopConfTbl")->setCurrentIndex(1);
             Find<QComboBox>(w, "CbChopConfHDec")->setCurrentIndex(2);
             Find<TSpinEdit>(w, "EditChopConfHEnd")->SetValue(5);
             Find<TSpinEdit>(w, "EditChopConfHStart")->SetValue(4);
             Find<TSpinEdit>(w, "EditChopConfTOff")->SetValue(8);
             // const. Toff fields do not count in standard mode
             Find<QCheckBox>(w, "CheckChopConfFDMode")->setChecked(true);
             Find<TSpinEdit>(w, "EditChopConfSineWaveOffset")->SetValue(12);
             Find<QComboBox>(w, "CbChopConfFastDecayTime")->setCurrentIndex(15);
         },
         {{1, "unsigned char CHOPCONF[3] = {0x08, 0x94, 0x38};"}}},
        {"CHOPCONF const. Toff",
         [&] {
             Find<QComboBox>(w, "CbChopConfTbl")->setCurrentIndex(2);
             Find<QComboBox>(w, "CbChopConfChm")->setCurrentIndex(1);
             w.RegisterPage(RegisterGroup::ChopConf).CbChopConfChmChange();
             Find<QCheckBox>(w, "CheckChopConfRndTf")->setChecked(true);
             Find<QCheckBox>(w, "CheckChopConfFDMode")->setChecked(true);
             Find<TSpinEdit>(w, "EditChopConfSineWaveOffset")->SetValue(0);
             Find<QComboBox>(w, "CbChopConfFastDecayTime")->setCurrentIndex(13);
             Find<TSpinEdit>(w, "EditChopConfTOff")->SetValue(4);
             // standard fields do not count in const. Toff mode
             Find<QComboBox>(w, "CbChopConfHDec")->setCurrentIndex(3);
             Find<TSpinEdit>(w, "EditChopConfHEnd")->SetValue(12);
             Find<TSpinEdit>(w, "EditChopConfHStart")->SetValue(8);
         },
         {{1, "unsigned char CHOPCONF[3] = {0x09, 0x79, 0xD4};"}}},
        {"AMPTRIM",
         [&] {
             Find<QComboBox>(w, "CbAmpTrimATIMin")->setCurrentIndex(1);
             Find<QComboBox>(w, "CbAmpTrimATDN")->setCurrentIndex(2);
             Find<TSpinEdit>(w, "EditAmpTrimATMax")->SetValue(2);
             Find<QComboBox>(w, "CbAmpTrimATUP")->setCurrentIndex(3);
             Find<TSpinEdit>(w, "EditAmpTrimATMin")->SetValue(5);
         },
         {{2, "unsigned char AMPTRIM[3] = {0x0A, 0xC2, 0x65};"}}},
        {"LWSCONF",
         [&] {
             Find<QCheckBox>(w, "CheckLWSConfSFilt")->setChecked(true);
             Find<TSpinEdit>(w, "EditLWSConfLWT")->SetValue(-1);
             Find<TSpinEdit>(w, "EditLWSConfCurrentScale")->SetValue(31);
         },
         {{3, "unsigned char LWSCONF[3] = {0x0D, 0x7F, 0x1F};"}}},
        {"LWT -64, HSTR 8",
         [&] {
             Find<TSpinEdit>(w, "EditLWSConfLWT")->SetValue(-64);
             Find<TSpinEdit>(w, "EditChopConfHStart")->SetValue(8);
         },
         {{1, "unsigned char CHOPCONF[3] = {0x08, 0x01, 0xF0};"},
          {3, "unsigned char LWSCONF[3] = {0x0C, 0x40, 0x00};"}}},
        {"DRVCONF with TST",
         [&] {
             Find<QComboBox>(w, "CbDrvConfSLPH")->setCurrentIndex(3);
             Find<QComboBox>(w, "CbDrvConfSLPL")->setCurrentIndex(2);
             Find<QCheckBox>(w, "CheckDrvConfDisS2G")->setChecked(true);
             Find<QComboBox>(w, "CbDrvConfTS2G")->setCurrentIndex(1);
             Find<QCheckBox>(w, "CheckDrvConfSDOff")->setChecked(false);
             Find<QComboBox>(w, "CbDrvConfVSense")->setCurrentIndex(1);
             Find<QCheckBox>(w, "CheckDrvConfTestMode")->setChecked(true);  // never exported
         },
         {{4, "unsigned char DRVCONF[3] = {0x0E, 0xE5, 0x40};"}}},
    };
    int n = 0;
    for (const auto& row : rows) {
        // Each row first resets, so settings from an earlier row cannot leak into this one.
        ResetToStart();
        row.setup();
        // A fresh file name per row, example0.c, example1.c and so on, so no row reads an earlier
        // row's output.
        const QString path = dir.filePath(QStringLiteral("example%1.c").arg(n++));
        const QByteArray text = ExportText(path);
        ExpectHeader(text);
        auto arrays = StartArrays();
        // Only the groups named in the row differ from the start lines; every other group must
        // still match its start line.
        for (const auto& [group, line] : row.arrays)
            arrays[std::size_t(group)] = line;
        EXPECT_EQ(BodyOf(text), Body(arrays)) << row.name;
    }
    EXPECT_TRUE(WindowHarness::Messages().empty());
}

TEST_F(Export, ExportingWhileConnectedTalksToNoOne)
{
    h.Connect();
    ASSERT_TRUE(w.ConnectedPortItem());
    ResetToStart();
    // Frames sent while connecting are cleared, so only traffic caused by the export remains.
    h.sim.ClearFrames();
    const QByteArray text = ExportText(dir.filePath(QStringLiteral("connected.c")));
    EXPECT_EQ(BodyOf(text), Body(StartArrays()));
    // The export must only write the file and send nothing to the connected device.
    EXPECT_TRUE(h.sim.Frames().empty());
}

TEST_F(Export, WriteFailuresShowFileWriteError)
{
    // Three ways to fail: /dev/full refuses writes, a folder that does not exist, and a path that
    // is itself a directory.
    const QString rows[] = {QStringLiteral("/dev/full"), dir.filePath(QStringLiteral("missing/out.c")),
                            dir.path()};
    for (const QString& path : rows) {
        // Cleared on each pass, so every path must give exactly one message.
        WindowHarness::Messages().clear();
        RunExport(path);
        EXPECT_EQ(WindowHarness::Messages(), std::vector<QString>{QStringLiteral("File write error!")})
            << path.toStdString();
        // The failure is reported as a message, not as an error box from the top-level handler.
        EXPECT_TRUE(WindowHarness::ErrorBoxes().empty());
    }
    // Called directly, the export reports failure with false and success with true.
    EXPECT_FALSE(w.ExportDatagrams(QStringLiteral("/dev/full")));
    EXPECT_TRUE(w.ExportDatagrams(dir.filePath(QStringLiteral("fine.c"))));
}

TEST_F(Export, AFolderWithoutWritePermissionShowsFileWriteError)
{
    LockedFolder locked(dir.path(), QStringLiteral("other.c"), QByteArray());
    ASSERT_TRUE(locked.ok);
    const QString path = QFileInfo(locked.file).path() + QStringLiteral("/out.c");
    {
        FilesAsOtherUser user;
        // The export runs only while user is alive; the checks follow after it has gone.
        RunExport(path);
    }
    EXPECT_EQ(WindowHarness::Messages(), std::vector<QString>{QStringLiteral("File write error!")});
    // The failed export must not leave a new file in the locked folder.
    EXPECT_FALSE(QFile::exists(path));
}

TEST_F(Export, OverwritingALongerFileLeavesNoTail)
{
    const QString path = dir.filePath(QStringLiteral("old.c"));
    // 4096 bytes is longer than any export, so a write that did not truncate would leave a run of
    // x behind the last array line.
    ASSERT_TRUE(WriteAll(path, QByteArray(4096, 'x')));
    const QByteArray text = ExportText(path);
    EXPECT_EQ(BodyOf(text), Body(StartArrays())) << "nothing of the old file may follow";
}

// What goes out for a list with no selection and for a typed value the
// field has not clamped yet: each counts as the nearest value of its field,
// a list with no selection as its first item, so no bit spills.
TEST_F(Export, NoSelectionAndUnclampedTypedValues)
{
    const QString config = dir.filePath(QStringLiteral("odd.953"));
    // Values that none of these fields accepts load as -1, as the asserts below check.
    ASSERT_TRUE(WriteAll(config, "[DRVCTRL]\r\nMStepRes=12\r\n[AMPTRIM]\r\nATDn=9\r\n[DRVCONF]\r\nSlpH=-1\r\n"));
    w.LoadConfiguration(config);
    ASSERT_EQ(w.RegisterFields().FieldValue(FieldId::MRes), -1);
    ASSERT_EQ(w.RegisterFields().FieldValue(FieldId::ATDN), -1);
    ASSERT_EQ(w.RegisterFields().FieldValue(FieldId::SLPH), -1);

    // A value typed into TOFF, the focus still in the field.
    h.ShowPage(Find<QWidget>(w, "TabChopConf"));
    // The window must be active so the spin edit really holds focus and the key clicks reach it.
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.windowHandle()));
    Find<TSpinEdit>(w, "EditChopConfTOff")->setFocus();
    // Clearing first, so the typed digits replace the old value instead of adding to it.
    Find<TSpinEdit>(w, "EditChopConfTOff")->SetText(QString());
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("20"));
    ASSERT_EQ(Find<TSpinEdit>(w, "EditChopConfTOff")->Text(), QStringLiteral("20"));
    // The field already holds the unclamped 20 before the export reads it.
    ASSERT_EQ(w.RegisterFields().FieldValue(FieldId::TOff), 20);

    const QByteArray text = ExportText(dir.filePath(QStringLiteral("odd.c")));
    auto arrays = StartArrays();
    arrays[0] = "unsigned char DRVCTRL[3] = {0x00, 0x00, 0x08};";   // as "Fullstep"
    arrays[1] = "unsigned char CHOPCONF[3] = {0x08, 0x01, 0x8F};";  // TOFF 15
    EXPECT_EQ(BodyOf(text), Body(arrays));
    EXPECT_EQ(Find<TSpinEdit>(w, "EditChopConfTOff")->Text(), QStringLiteral("20"))
        << "the export itself leaves the field as typed";
}

// A chopper mode with no selection: the chopper-mode rule greys out both
// groups, the Get and Set take the const. Toff fields, the export packs the
// standard ones with CHM 0 (it counts the list as its first item).
TEST_F(Export, ChopperModeWithNoSelection)
{
    // Values are set on the field store directly, without running the chopper-mode handler of the
    // page.
    w.RegisterFields().SetFieldValue(FieldId::Chm, -1);
    w.RegisterFields().SetFieldValue(FieldId::HEnd, 5);
    w.RegisterFields().SetFieldValue(FieldId::HStr, 4);
    w.RegisterFields().SetFieldValue(FieldId::FDMode, 1);
    w.RegisterFields().SetFieldValue(FieldId::FDTime, 13);
    const QByteArray text = ExportText(dir.filePath(QStringLiteral("nochm.c")));
    auto arrays = StartArrays();
    // No selection is no "standard": the const. Toff fields and bit go out.
    arrays[1] = "unsigned char CHOPCONF[3] = {0x08, 0x59, 0xD0};";
    EXPECT_EQ(BodyOf(text), Body(arrays));
}

TEST_F(Export, AFailedWriteLeavesTheOldFileAndNoNewOne)
{
    const QString existing = dir.filePath(QStringLiteral("existing.c"));
    const QString fresh = dir.filePath(QStringLiteral("fresh.c"));
    const QByteArray old = "// the user's earlier export\r\n";
    ASSERT_TRUE(WriteAll(existing, old));
    // The same failure is tried on a file that exists and on one that does not.
    for (const QString& path : {existing, fresh}) {
        WindowHarness::Messages().clear();
        {
            // The size limit only holds inside this block, so the checks below and the next pass
            // write freely.
            FileSizeLimit full(0);
            ASSERT_TRUE(full.ok);
            RunExport(path);
        }
        EXPECT_EQ(WindowHarness::Messages(), std::vector<QString>{QStringLiteral("File write error!")})
            << path.toStdString();
    }
    // The failed export must leave the earlier contents untouched, byte for byte.
    EXPECT_EQ(ReadAll(existing), old);
    EXPECT_FALSE(QFile::exists(fresh));
    // Hidden files are listed too, so a leftover temporary file next to the target would show
    // here.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("existing.c")})
        << "no temporary file is left behind";
}

TEST_F(Export, ATargetThatIsNoFileIsNeverOpened)
{
    // A pipe with no reader: opening it for writing would wait forever.
    const QString fifo = dir.filePath(QStringLiteral("pipe.c"));
    // The pipe has no reader, so the export must notice that it is no regular file and fail rather
    // than block.
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    RunExport(fifo);
    EXPECT_EQ(WindowHarness::Messages(), std::vector<QString>{QStringLiteral("File write error!")});
    // The target must still exist as a pipe, not be replaced by a regular file.
    EXPECT_TRUE(QFileInfo(fifo).exists() && !QFileInfo(fifo).isFile()) << "the pipe stays a pipe";
}

// Owner, group and others: what a file's mode holds ("user" is whoever runs).
QFile::Permissions ModeBits(const QString& path)
{
    // Only owner, group and other flags are kept, the same kinds of flags the tests set; the user
    // flags depend on who runs the test.
    return QFile::permissions(path) & QFile::Permissions(0x7077);
}

TEST_F(Export, AReplacedFileKeepsItsPermissionBits)
{
    const QFile::Permissions kept[] = {
        QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup,
        QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther,
    };
    const QString path = dir.filePath(QStringLiteral("shared.c"));
    for (QFile::Permissions permissions : kept) {
        // The file is rewritten and its mode set again on each pass, so each mode is checked on
        // its own.
        ASSERT_TRUE(WriteAll(path, "old"));
        ASSERT_TRUE(QFile::setPermissions(path, permissions));
        const QByteArray text = ExportText(path);
        EXPECT_EQ(BodyOf(text), Body(StartArrays()));
        // The replaced file must end up with exactly the mode it had before the export.
        EXPECT_EQ(ModeBits(path), permissions);
    }
    // A new file gets what any new file gets here.
    const QString plain = dir.filePath(QStringLiteral("plain.txt"));
    // A file made by WriteAll shows the mode that any new file gets here and serves as the
    // reference for a fresh export.
    ASSERT_TRUE(WriteAll(plain, "x"));
    const QString fresh = dir.filePath(QStringLiteral("new.c"));
    RunExport(fresh);
    EXPECT_EQ(ModeBits(fresh), ModeBits(plain));
}

} // namespace
