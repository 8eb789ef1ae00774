/*
 * Drives the window's configuration load, save and export through its menu actions, with file
 * dialogs answered by a fixed path, and checks the file text, the fields, the frames sent to the
 * simulated module and the error boxes. The ConfigFile fixture keeps every file in a temporary
 * folder; LoadText and SaveText write or read a file there and expect exactly one dialog with the
 * right title. PrepareForRefusals moves fields off their defaults and snapshots them, and
 * ExpectRefused then loads a bad file and checks that it changed nothing: no field, no frame, no
 * chopper-group state. ExpectChopperGroups reads the enabled state of the two chopper groups,
 * which shows whether the chopper-mode rule ran.
 */
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

#include "board/Board.h"
#include "config/IniFile.h"
#include "windowfiles/ConfigTestSupport.h"
#include "support/ChopperGroups.h"
#include "support/FileFixtures.h"
#include "toolkit/TSpinEdit.h"
#include "toolkit/TStaticText.h"

namespace {

// Declared ahead because ExpectRefused in the fixture calls it before its definition below.
void ExpectChopperGroups(TFormEval953Main& w, bool standard, bool constToff, const std::string& where);

class ConfigFile : public ::testing::Test
{
protected:
    QString Path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }

    // Writes `text` and loads it as the user would, through the Load menu item.
    void LoadText(WindowHarness& h, const QByteArray& text, const char* name = "load.953")
    {
        const QString path = Path(name);
        ASSERT_TRUE(WriteAll(path, text));
        DialogAnswer answer(path);
        RunAsEvent(h.window.get(), [&] { Find<QAction>(*h.window, "ItemFileLoad")->trigger(); });
        // Exactly one dialog with this title: a load that asked twice, or not at all, fails here.
        ASSERT_EQ(answer.titles, std::vector<QString>{QStringLiteral("Load QRX953 configuration file")});
    }

    // Uses EXPECT rather than ASSERT because gtest's ASSERT macros return from the function, which
    // only works in one that returns void.
    QByteArray SaveText(WindowHarness& h, const char* name = "save.953")
    {
        const QString path = Path(name);
        DialogAnswer answer(path);
        RunAsEvent(h.window.get(), [&] { Find<QAction>(*h.window, "ItemFileSave")->trigger(); });
        EXPECT_EQ(answer.titles, std::vector<QString>{QStringLiteral("Save QRX953 configuration file")});
        return ReadAll(path);
    }

    // A connected window on a register page, where a load sends every
    // group, with fields off their defaults and a chopper mode set without
    // its rule.
    void PrepareForRefusals(WindowHarness& h)
    {
        TFormEval953Main& w = *h.window;
        ASSERT_TRUE(w.ConnectedPortItem());
        h.ShowPage(Find<QWidget>(w, "TabChopConf"));
        // Every changed value differs from the start value, so that a refused load that still
        // reset fields to defaults would show.
        w.RegisterFields().SetFieldValue(FieldId::CS, 17);
        Find<TFloatSpinEdit>(w, "EditRSense")->SetValue(0.5);
        Find<QComboBox>(w, "CbMotorFullSteps")->setEditText(QStringLiteral("400"));
        // Setting the index directly leaves the groups as they are (standard group enabled,
        // constant-Toff group disabled) with Chm at 1, so a load that ran the chopper-mode rule
        // would flip them and be caught.
        Find<QComboBox>(w, "CbChopConfChm")->setCurrentIndex(1);
        beforeRefusals = w.RegisterFields().CurrentValues();
    }

    // Loads `path` through the menu item (`onAnswer` runs as the dialog
    // answers) and expects the one error box and no change at all: no field,
    // no frame, no rule.
    void ExpectRefused(WindowHarness& h, const QString& path, const QString& box,
                       const std::function<void()>& onAnswer = {})
    {
        TFormEval953Main& w = *h.window;
        WindowHarness::ErrorBoxes().clear();
        h.sim.ClearFrames();
        // The hook answers every dialog with path and first runs onAnswer, so a caller can change
        // the file between the dialog and the read.
        TFileDialog::SetHook([&](const TFileDialog&) {
            if (onAnswer)
                onAnswer();
            return std::optional<QString>(path);
        });
        RunAsEvent(&w, [&] { Find<QAction>(w, "ItemFileLoad")->trigger(); });
        // Cleared at once so that later dialogs in the test are not answered by this hook.
        TFileDialog::SetHook({});
        EXPECT_EQ(WindowHarness::ErrorBoxes(), std::vector<QString>{box});
        EXPECT_TRUE(h.sim.Frames().empty());
        EXPECT_EQ(w.RegisterFields().CurrentValues(), beforeRefusals);
        EXPECT_DOUBLE_EQ(Find<TFloatSpinEdit>(w, "EditRSense")->Value(), 0.5);
        EXPECT_EQ(Find<QComboBox>(w, "CbMotorFullSteps")->currentText(), QStringLiteral("400"));
        // Standard enabled and constant-Toff disabled is the state PrepareForRefusals left despite
        // Chm = 1, so only a rule run would change it.
        ExpectChopperGroups(w, true, false, "no chopper-mode rule ran");
    }

    // QTemporaryDir removes the folder and all it holds when the fixture is destroyed, so each
    // test starts with an empty folder.
    QTemporaryDir dir;
    RegisterValues beforeRefusals;
};


void ExpectChopperGroups(TFormEval953Main& w, bool standard, bool constToff, const std::string& where)
{
    for (QWidget* c : StandardGroup(w))
        EXPECT_EQ(c->isEnabled(), standard) << where << ": " << c->objectName().toStdString();
    for (QWidget* c : ConstToffGroup(w))
        EXPECT_EQ(c->isEnabled(), constToff) << where << ": " << c->objectName().toStdString();
}

// ---------------------------------------------------------------------------
// Save

TEST_F(ConfigFile, SavingTheStartSettingsWritesEveryKeyInOrderWithCrLf)
{
    WindowHarness h(false);
    // The start settings must match the reference file byte for byte: every key, in order, with CR
    // LF line ends.
    EXPECT_EQ(SaveText(h), kStartFile);
    EXPECT_TRUE(WindowHarness::ErrorBoxes().empty());
}

TEST_F(ConfigFile, CancelledDialogsDoNothing)
{
    WindowHarness h(false);
    TFormEval953Main& w = *h.window;
    // A chopper mode set without its rule: a load would re-establish the groups.
    Find<QComboBox>(w, "CbChopConfChm")->setCurrentIndex(1);
    const RegisterValues before = w.RegisterFields().CurrentValues();
    {
        DialogAnswer cancel(std::nullopt);
        RunAsEvent(&w, [&] { Find<QAction>(w, "ItemFileLoad")->trigger(); });
        RunAsEvent(&w, [&] { Find<QAction>(w, "ItemFileSave")->trigger(); });
        RunAsEvent(&w, [&] { Find<QAction>(w, "ItemFileExport")->trigger(); });
        // Load, save and export each opened a dialog and each was cancelled; fewer would mean an
        // action skipped its dialog.
        EXPECT_EQ(cancel.titles.size(), 3u);
    }
    EXPECT_EQ(w.RegisterFields().CurrentValues(), before);
    ExpectChopperGroups(w, true, false, "a cancelled load runs no chopper-mode rule");
    // Hidden files are listed as well, so a temporary file left by a cancelled save would also
    // fail this.
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
    EXPECT_TRUE(WindowHarness::ErrorBoxes().empty());
    EXPECT_TRUE(WindowHarness::Messages().empty());
}

TEST_F(ConfigFile, SavingOverAFileKeepsWhatElseItHolds)
{
    WindowHarness h(false);
    TFormEval953Main& w = *h.window;
    w.RegisterFields().SetFieldValue(FieldId::TOff, 9);
    w.RegisterFields().SetFieldValue(FieldId::LWT, -17);
    Find<QComboBox>(w, "CbMotorFullSteps")->setEditText(QStringLiteral("400"));
    const QString path = Path("existing.953");
    ASSERT_TRUE(WriteAll(path,
                         "; written by hand\r\n"
                         "[Notes]\r\n"
                         "Owner=bench 3\r\n"
                         "\r\n"
                         "[chopconf]\r\n"
                         "; keep this comment\r\n"
                         "toff=2\r\n"
                         "Extra=yes\r\n"
                         "\r\n"
                         "[Trailer]\r\n"
                         "Last=1\r\n"));
    {
        DialogAnswer answer(path);
        RunAsEvent(&w, [&] { Find<QAction>(w, "ItemFileSave")->trigger(); });
    }
    // Unknown sections, comments and unknown keys stay where they were; a key already present
    // keeps its place but takes the canonical spelling and the new value (toff=2 becomes TOff=9);
    // missing keys of that section follow its last existing key; missing sections are added at the
    // end, each followed by a blank line.
    const QByteArray expected =
        "; written by hand\r\n"
        "[Notes]\r\n"
        "Owner=bench 3\r\n"
        "\r\n"
        "[chopconf]\r\n"
        "; keep this comment\r\n"
        "TOff=9\r\n"
        "Extra=yes\r\n"
        "Tbl=0\r\nChm=0\r\nHDec=0\r\nHEnd=0\r\nHStr=1\r\nFDMode=0\r\nSinOffset=0\r\nFDTime=0\r\nRndTF=0\r\n"
        "\r\n"
        "[Trailer]\r\n"
        "Last=1\r\n"
        "\r\n"
        "[DRVCTRL]\r\nIntpol=0\r\nDEdge=0\r\nMStepRes=0\r\n\r\n"
        "[AMPTRIM]\r\nATIMin=0\r\nATDn=0\r\nATMax=0\r\nATUp=0\r\nATMin=0\r\n\r\n"
        "[LWSCONF]\r\nSFilt=0\r\nLWThreshold=-17\r\nCS=0\r\n\r\n"
        "[DRVCONF]\r\nSlpH=0\r\nSlpL=0\r\nDiss2G=0\r\nTS2G=0\r\nSDOff=0\r\nVSense=0\r\n\r\n"
        "[Special]\r\nRsense=0.33\r\nFullsteps=400\r\nVelocity=0\r\nAcceleration=0\r\n";
    EXPECT_EQ(ReadAll(path), expected);
    EXPECT_TRUE(WindowHarness::ErrorBoxes().empty());
}

TEST_F(ConfigFile, ASaveThatCannotBeWrittenShowsAnErrorNamingTheFile)
{
    WindowHarness h(false);
    // /dev/full opens but fails on write; a path in a folder that does not exist fails on open.
    const QString rows[] = {QStringLiteral("/dev/full"), Path("no-such-folder/settings.953")};
    for (const QString& path : rows) {
        WindowHarness::ErrorBoxes().clear();
        {
            DialogAnswer answer(path);
            RunAsEvent(h.window.get(), [&] { Find<QAction>(*h.window, "ItemFileSave")->trigger(); });
        }
        ASSERT_EQ(WindowHarness::ErrorBoxes().size(), 1u) << path.toStdString();
        // The error shows the path with native separators.
        EXPECT_TRUE(WindowHarness::ErrorBoxes()[0].contains(QDir::toNativeSeparators(path)))
            << WindowHarness::ErrorBoxes()[0].toStdString();
    }
    EXPECT_FALSE(QFile::exists(Path("no-such-folder/settings.953")));
}

TEST_F(ConfigFile, ASaveIntoAFolderWithoutWritePermissionShowsAnError)
{
    WindowHarness h(false);
    LockedFolder locked(dir.path(), QStringLiteral("other.953"), QByteArray());
    ASSERT_TRUE(locked.ok);
    const QString path = QFileInfo(locked.file).path() + QStringLiteral("/settings.953");
    {
        // Runs the save as a user other than root, for whom the folder's missing write permission
        // is enforced.
        FilesAsOtherUser user;
        DialogAnswer answer(path);
        RunAsEvent(h.window.get(), [&] { Find<QAction>(*h.window, "ItemFileSave")->trigger(); });
    }
    ASSERT_EQ(WindowHarness::ErrorBoxes().size(), 1u);
    EXPECT_TRUE(WindowHarness::ErrorBoxes()[0].contains(path)) << WindowHarness::ErrorBoxes()[0].toStdString();
    EXPECT_FALSE(QFile::exists(path));
}

// A save is written once and whole: a disk that fills up on the way leaves
// a file that was there as it was and no new file, never a mix of old and
// new keys or a file holding the first keys alone.
TEST_F(ConfigFile, ASaveThatFailsLeavesTheOldFileAsItWasAndNoNewOne)
{
    WindowHarness h(false);
    h.window->RegisterFields().SetFieldValue(FieldId::Intpol, 1);
    const QString existing = Path("existing.953");
    const QByteArray old = "[Notes]\r\nOwner=bench 3\r\n\r\n[DRVCTRL]\r\nIntpol=0\r\nDEdge=1\r\n";
    ASSERT_TRUE(WriteAll(existing, old));
    const QString fresh = Path("fresh.953");
    // Tried once over an existing file and once as a new file; neither may be left half written.
    for (const QString& path : {existing, fresh}) {
        WindowHarness::ErrorBoxes().clear();
        {
            // Limits how large a file the process may write, so the save fails part way with the
            // "File too large" error.
            FileSizeLimit full(300);  // room for the first keys, not for all
            ASSERT_TRUE(full.ok);
            DialogAnswer answer(path);
            RunAsEvent(h.window.get(), [&] { Find<QAction>(*h.window, "ItemFileSave")->trigger(); });
        }
        EXPECT_EQ(WindowHarness::ErrorBoxes(), std::vector<QString>{QStringLiteral("Cannot write file ") + path + QStringLiteral(": File too large.")});
    }
    EXPECT_EQ(ReadAll(existing), old);
    // With hidden files listed, any temporary file the failed save left behind would show up here,
    // as would a partly written fresh.953.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("existing.953")});
}

// ---------------------------------------------------------------------------
// Load

TEST_F(ConfigFile, LoadedValuesFollowTheFieldRules)
{
    // Each row loads one key and names the field and the value it must end with.
    const struct {
        const char* text;
        FieldId field;
        int value;
    } rows[] = {
        {"[CHOPCONF]\r\nHStr=9\r\n", FieldId::HStr, 8},
        {"[CHOPCONF]\r\nHEnd=-7\r\n", FieldId::HEnd, -3},
        {"[LWSCONF]\r\nLWThreshold=-100\r\n", FieldId::LWT, -64},
        {"[LWSCONF]\r\nLWThreshold=0x7F\r\n", FieldId::LWT, 63},
        {"[DRVCTRL]\r\nMStepRes=12\r\n", FieldId::MRes, -1},
        {"[DRVCTRL]\r\nMStepRes=-1\r\n", FieldId::MRes, -1},
        {"[DRVCTRL]\r\nMStepRes=$8\r\n", FieldId::MRes, 8},
        {"[DRVCTRL]\r\nIntpol=true\r\n", FieldId::Intpol, 0},
        {"[DRVCTRL]\r\nIntpol=0x1\r\n", FieldId::Intpol, 1},
        {"[drvctrl]\r\nDEDGE=  7\r\n", FieldId::DEdge, 1},
        {"[AMPTRIM]\r\nATMax=99999999999\r\n", FieldId::ATMax, 0},  // no 32-bit integer: the default
        {"[DRVCONF]\r\nVSense=1\r\n", FieldId::VSense, 1},
        {"[Special]\r\nVelocity=1\r\n", FieldId::HStr, 1},
    };
    WindowHarness h(false);
    TFormEval953Main& w = *h.window;
    for (const auto& row : rows) {
        // Every other field off its start value, so that defaults show.
        for (int i = 0; i < FieldCount; ++i) {
            const FieldDef& f = Fields()[std::size_t(i)];
            w.RegisterFields().SetFieldValue(f.id, f.kind == FieldKind::Spin ? f.maximum : 1);
        }
        RegisterValues expected = StartValues();
        expected[FieldId::TestMode] = 1;  // not stored in the file, not touched by a load
        expected[row.field] = row.value;
        LoadText(h, row.text);
        EXPECT_EQ(w.RegisterFields().FieldValue(row.field), row.value) << row.text;
        for (int i = 0; i < FieldCount; ++i) {
            const auto id = static_cast<FieldId>(i);
            EXPECT_EQ(w.RegisterFields().FieldValue(id), expected[id]) << row.text << " / " << Field(id).controlName;
        }
    }
    EXPECT_TRUE(WindowHarness::ErrorBoxes().empty());
    // Loading alone refreshes no derived state.
    EXPECT_EQ(w.Board().Derived().MotorMicroSteps, 0u);
    EXPECT_EQ(w.Board().Derived().SenseVoltage, 0.0);
}

TEST_F(ConfigFile, SpecialValues)
{
    const struct {
        const char* text;
        double rsense;
        const char* fullSteps;
        int velocity;
        int acceleration;
    } rows[] = {
        {"[DRVCTRL]\r\nIntpol=0\r\n", 0.33, "200", 5000, 5000},  // no Special section
        {"[Special]\r\nRsense=0,5\r\n", 0.33, "200", 5000, 5000},
        {"[Special]\r\nRsense=0.5\r\nFullsteps=400\r\nVelocity=-1234\r\nAcceleration=77\r\n", 0.5, "400", -1234, 77},
        {"[Special]\r\nRsense=2000\r\nVelocity=200000\r\nAcceleration=-5\r\n", 1000, "200", 131000, 0},
        {"[Special]\r\nRsense=-1\r\nVelocity=-200000\r\nAcceleration=0\r\n", 0, "200", -131000, 0},
        {"[special]\r\nRSENSE=1E-3\r\nfullsteps=7\r\n", 0.001, "7", 5000, 5000},
    };
    WindowHarness h(false);
    TFormEval953Main& w = *h.window;
    for (const auto& row : rows) {
        // Every control is set to a value that no row expects, so defaults and loaded values can
        // be told apart.
        Find<TFloatSpinEdit>(w, "EditRSense")->SetValue(12);
        Find<QComboBox>(w, "CbMotorFullSteps")->setEditText(QStringLiteral("72"));
        Find<TSpinEdit>(w, "EditStepDirVelocity")->SetValue(1);
        Find<TSpinEdit>(w, "EditStepDirAcceleration")->SetValue(1);
        LoadText(h, row.text);
        EXPECT_DOUBLE_EQ(Find<TFloatSpinEdit>(w, "EditRSense")->Value(), row.rsense) << row.text;
        EXPECT_EQ(Find<QComboBox>(w, "CbMotorFullSteps")->currentText(), QString::fromLatin1(row.fullSteps))
            << row.text;
        EXPECT_EQ(Find<TSpinEdit>(w, "EditStepDirVelocity")->Value(), row.velocity) << row.text;
        EXPECT_EQ(Find<TSpinEdit>(w, "EditStepDirAcceleration")->Value(), row.acceleration) << row.text;
    }
}

TEST_F(ConfigFile, NoSelectionSavesAsMinusOne)
{
    WindowHarness h(false);
    // 12 matches no entry, so the combo ends with no selection, which the save writes as -1.
    LoadText(h, "[DRVCTRL]\r\nMStepRes=12\r\n");
    ASSERT_EQ(Find<QComboBox>(*h.window, "CbDrvCtrlMRes")->currentIndex(), -1);
    EXPECT_TRUE(Find<QComboBox>(*h.window, "CbDrvCtrlMRes")->currentText().isEmpty());
    const QByteArray saved = SaveText(h);
    // DRVCTRL comes first, with the keys missing from the loaded file written as their defaults.
    EXPECT_TRUE(saved.startsWith("[DRVCTRL]\r\nIntpol=0\r\nDEdge=0\r\nMStepRes=-1\r\n\r\n[CHOPCONF]")) << saved.constData();
}

TEST_F(ConfigFile, TheChopperModeRuleRunsAtTheEndOfEveryLoad)
{
    WindowHarness h(false);
    TFormEval953Main& w = *h.window;
    LoadText(h, "[CHOPCONF]\r\nChm=1\r\n");
    EXPECT_EQ(Find<QComboBox>(w, "CbChopConfChm")->currentIndex(), 1);
    ExpectChopperGroups(w, false, true, "Chm=1");
    LoadText(h, "[CHOPCONF]\r\nChm=0\r\n");
    ExpectChopperGroups(w, true, false, "Chm=0");
    // Chm=2 has no entry: the combo is left without a selection and the rule disables both groups.
    LoadText(h, "[CHOPCONF]\r\nChm=2\r\n");
    EXPECT_EQ(Find<QComboBox>(w, "CbChopConfChm")->currentIndex(), -1);
    ExpectChopperGroups(w, false, false, "Chm=2");
}

TEST_F(ConfigFile, InterpolationRunsItsRuleBeforeMresIsRead)
{
    WindowHarness h(false);
    TFormEval953Main& w = *h.window;
    ASSERT_FALSE(Find<QCheckBox>(w, "CheckDrvCtrlIntpol")->isChecked());
    // The loaded index 2 shows as "4", and 8 and 1 below show as "256" and "2"; the combo is still
    // disabled, so the interpolation rule ran first and did not overwrite the value loaded after
    // it.
    LoadText(h, "[DRVCTRL]\r\nIntpol=1\r\nMStepRes=2\r\n");
    EXPECT_TRUE(Find<QCheckBox>(w, "CheckDrvCtrlIntpol")->isChecked());
    EXPECT_EQ(Find<QComboBox>(w, "CbDrvCtrlMRes")->currentText(), QStringLiteral("4"));
    EXPECT_FALSE(Find<QComboBox>(w, "CbDrvCtrlMRes")->isEnabled());
    EXPECT_FALSE(Find<QLabel>(w, "LblDrvCtrlMRes")->isEnabled());

    // Loaded again over a checked INTPOL: the state does not change, no rule runs.
    LoadText(h, "[DRVCTRL]\r\nIntpol=1\r\nMStepRes=8\r\n");
    EXPECT_EQ(Find<QComboBox>(w, "CbDrvCtrlMRes")->currentText(), QStringLiteral("256"));
    EXPECT_FALSE(Find<QComboBox>(w, "CbDrvCtrlMRes")->isEnabled());

    LoadText(h, "[DRVCTRL]\r\nIntpol=0\r\nMStepRes=1\r\n");
    EXPECT_EQ(Find<QComboBox>(w, "CbDrvCtrlMRes")->currentText(), QStringLiteral("2"));
    EXPECT_TRUE(Find<QComboBox>(w, "CbDrvCtrlMRes")->isEnabled());
}

TEST_F(ConfigFile, SaveAndLoadRoundTripThroughTheWindow)
{
    WindowHarness h(false);
    TFormEval953Main& w = *h.window;
    const std::pair<FieldId, int> values[] = {
        {FieldId::Intpol, 1}, {FieldId::DEdge, 1}, {FieldId::MRes, 6}, {FieldId::Tbl, 3}, {FieldId::Chm, 1},
        {FieldId::HDec, 2}, {FieldId::HEnd, -3}, {FieldId::HStr, 8}, {FieldId::TOff, 15}, {FieldId::FDMode, 1},
        {FieldId::SinOffset, 12}, {FieldId::FDTime, 15}, {FieldId::RndTf, 1}, {FieldId::ATIMin, 1},
        {FieldId::ATDN, 3}, {FieldId::ATMax, 15}, {FieldId::ATUP, 3}, {FieldId::ATMin, 15}, {FieldId::SFilt, 1},
        {FieldId::LWT, -64}, {FieldId::CS, 31}, {FieldId::SLPH, 3}, {FieldId::SLPL, 3}, {FieldId::DisS2G, 1},
        {FieldId::TS2G, 3}, {FieldId::SDOff, 1}, {FieldId::VSense, 1}};
    for (const auto& [id, v] : values)
        w.RegisterFields().SetFieldValue(id, v);
    Find<TFloatSpinEdit>(w, "EditRSense")->SetValue(0.15);
    Find<QComboBox>(w, "CbMotorFullSteps")->setEditText(QStringLiteral("400"));
    Find<TSpinEdit>(w, "EditStepDirVelocity")->SetValue(-131000);
    Find<TSpinEdit>(w, "EditStepDirAcceleration")->SetValue(131000);
    // Snapshot taken before the save; the fresh window's load must reproduce it.
    const RegisterValues saved = w.RegisterFields().CurrentValues();
    const QByteArray text = SaveText(h);

    WindowHarness fresh(false);
    LoadText(fresh, text, "again.953");
    RegisterValues expected = saved;
    // TestMode is not stored in the file, so the fresh window keeps its start value of 0.
    expected[FieldId::TestMode] = 0;
    EXPECT_EQ(fresh.window->RegisterFields().CurrentValues(), expected);
    EXPECT_DOUBLE_EQ(Find<TFloatSpinEdit>(*fresh.window, "EditRSense")->Value(), 0.15);
    EXPECT_EQ(Find<QComboBox>(*fresh.window, "CbMotorFullSteps")->currentText(), QStringLiteral("400"));
    EXPECT_EQ(Find<TSpinEdit>(*fresh.window, "EditStepDirVelocity")->Value(), -131000);
    EXPECT_EQ(Find<TSpinEdit>(*fresh.window, "EditStepDirAcceleration")->Value(), 131000);
    // A second save of the loaded values must give exactly the same text as the first.
    EXPECT_EQ(SaveText(fresh, "again-saved.953"), text);
}

// ---------------------------------------------------------------------------
// Load on an open connection

const QByteArray kNonDefaultFile =
    "[DRVCTRL]\r\nIntpol=0\r\nDEdge=1\r\nMStepRes=6\r\n"
    "[CHOPCONF]\r\nTbl=2\r\nChm=1\r\nHDec=3\r\nHEnd=4\r\nHStr=5\r\nTOff=7\r\nFDMode=1\r\nSinOffset=-2\r\n"
    "FDTime=9\r\nRndTF=1\r\n"
    "[AMPTRIM]\r\nATIMin=1\r\nATDn=2\r\nATMax=3\r\nATUp=1\r\nATMin=6\r\n"
    "[LWSCONF]\r\nSFilt=1\r\nLWThreshold=-5\r\nCS=20\r\n"
    "[DRVCONF]\r\nSlpH=1\r\nSlpL=2\r\nDiss2G=0\r\nTS2G=3\r\nSDOff=1\r\nVSense=1\r\n"
    "[Special]\r\nRsense=0.5\r\nFullsteps=400\r\nVelocity=1234\r\nAcceleration=4321\r\n";

std::vector<ModuleCommand> NonDefaultSets()
{
    // Twenty-five Set frames in the file's group order: three for DRVCTRL, seven for CHOPCONF,
    // five for AMPTRIM, three for LWSCONF and seven for DRVCONF.
    const std::pair<uint8_t, int32_t> writes[] = {
        {160, 0}, {161, 1}, {140, 6},
        {162, 2}, {163, 1}, {164, 3}, {165, 1}, {166, 1}, {167, 7}, {184, 1},
        {168, 1}, {169, 2}, {170, 3}, {171, 1}, {172, 6},
        {173, 1}, {174, -5}, {6, 20},
        {175, 1}, {176, 2}, {177, 0}, {178, 3}, {179, 1}, {183, 1}, {185, 0},
    };
    std::vector<ModuleCommand> frames;
    for (const auto& [p, v] : writes)
        frames.push_back(Frame(kCmdSetParameter, p, v));
    return frames;
}

TEST_F(ConfigFile, ALoadWhileConnectedWritesAllFiveGroupsInOrder)
{
    WindowHarness h(true);
    TFormEval953Main& w = *h.window;
    ASSERT_TRUE(w.ConnectedPortItem());
    // The register page is shown because a load sends its Set frames only from such a page; the
    // poll-page test below expects none.
    h.ShowPage(Find<QWidget>(w, "TabChopConf"));
    h.sim.ClearFrames();
    LoadText(h, kNonDefaultFile);
    // Hex text shows which frame differs if the order or a value is wrong.
    EXPECT_EQ(Hex(h.sim.Frames()), Hex(NonDefaultSets()));
    EXPECT_TRUE(WindowHarness::ErrorBoxes().empty());
    // The Sets refreshed the derived state and the calculators.
    EXPECT_EQ(w.Board().Derived().MotorMicroSteps, 64u);
    EXPECT_TRUE(w.Board().Derived().DoubleEdge);
    EXPECT_EQ(w.Board().Derived().CurrentScale, 20u);
    EXPECT_DOUBLE_EQ(w.Board().Derived().SenseVoltage, 0.16);
    EXPECT_EQ(w.Board().Derived().SmartCurrentMin, 1u);
    EXPECT_EQ(w.Board().Derived().ATMax, 3u);
    EXPECT_EQ(w.Board().Derived().ATMin, 6u);
    EXPECT_EQ(Find<TStaticText>(w, "StaticCurrentPeak")->text(),
              QStringLiteral("0.203"));  // 0.16 V / 0.5 ohm x 21/32 x 31/32
    ExpectChopperGroups(w, false, true, "after the load");
}

TEST_F(ConfigFile, ALoadOnAPollPageWritesNothing)
{
    WindowHarness h(true);
    TFormEval953Main& w = *h.window;
    ASSERT_TRUE(w.ConnectedPortItem());
    const uint32_t microSteps = w.Board().Derived().MotorMicroSteps;
    // On both poll pages the fields still take the loaded values and the chopper groups change,
    // but no Set goes out and the derived state stays as it was.
    for (QWidget* page : {Find<QWidget>(w, "TabDrvStatus"), Find<QWidget>(w, "TabGraph")}) {
        h.ShowPage(page);
        h.sim.ClearFrames();
        LoadText(h, kNonDefaultFile);
        QTest::qWait(50);  // the poll may talk; a Set would have gone out at once
        for (const ModuleCommand& f : h.sim.Frames())
            EXPECT_NE(f[1], kCmdSetParameter) << page->objectName().toStdString() << ": " << Hex({f}).toStdString();
        EXPECT_EQ(w.RegisterFields().FieldValue(FieldId::MRes), 6);
        EXPECT_EQ(w.Board().Derived().MotorMicroSteps, microSteps) << "no Set ran, so no derived state moved";
        ExpectChopperGroups(w, false, true, page->objectName().toStdString());
    }
    EXPECT_TRUE(WindowHarness::ErrorBoxes().empty());
    h.ShowPage(Find<QWidget>(w, "TabDrvCtrl1"));
}

TEST_F(ConfigFile, ALoadWhoseSetFailsStillEndsWithTheChopperModeRule)
{
    WindowHarness h(true);
    TFormEval953Main& w = *h.window;
    ASSERT_TRUE(w.ConnectedPortItem());
    h.ShowPage(Find<QWidget>(w, "TabChopConf"));
    ASSERT_EQ(Find<QComboBox>(w, "CbChopConfChm")->currentIndex(), 0);
    const uint32_t microSteps = w.Board().Derived().MotorMicroSteps;
    h.sim.ClearFrames();
    {
        // Four frames leave: DRVCTRL's three, which are answered, and CHOPCONF's first, which gets
        // no reply; that gives one error box and stops the remaining Sets.
        SilenceAfter silence(h, 3);  // DRVCTRL goes through, CHOPCONF's first write is lost
        LoadText(h, kNonDefaultFile);
    }
    h.sim.SetSilent(false);
    const auto all = NonDefaultSets();
    EXPECT_EQ(Hex(h.sim.Frames()), Hex({all.begin(), all.begin() + 4}));
    ASSERT_EQ(WindowHarness::ErrorBoxes().size(), 1u);
    EXPECT_EQ(WindowHarness::ErrorBoxes()[0], QStringLiteral("The board does not respond!"));
    // The chopper-mode rule still ran although the load ended in an error.
    ExpectChopperGroups(w, false, true, "after the failed load");
    // The fields keep the loaded values; DRVCTRL's Set completed and took effect.
    EXPECT_EQ(w.RegisterFields().FieldValue(FieldId::CS), 20);
    EXPECT_EQ(w.RegisterFields().FieldValue(FieldId::FDTime), 9);
    EXPECT_EQ(Find<TSpinEdit>(w, "EditStepDirVelocity")->Value(), 1234);
    EXPECT_NE(w.Board().Derived().MotorMicroSteps, microSteps);
    EXPECT_EQ(w.Board().Derived().MotorMicroSteps, 64u);
    EXPECT_NE(w.Board().Derived().CurrentScale, 20u) << "the LWCSCONF Set never ran";
}

// A file too large (or unreadable) to be a configuration is refused: the
// fields keep what they hold and nothing goes to the module.
TEST_F(ConfigFile, AnOversizedFileIsRefusedAndChangesNothing)
{
    WindowHarness h(true);
    TFormEval953Main& w = *h.window;
    PrepareForRefusals(h);
    // One byte over the limit, and a far larger file; both give the same "larger than 4 MiB"
    // error.
    const qint64 sizes[] = {TIniFile::kMaxFileSize + 1, qint64(70) * 1024 * 1024};
    for (qint64 size : sizes) {
        const QString path = Path("huge.953");
        ASSERT_TRUE(WriteAll(path, kNonDefaultFile));
        ASSERT_TRUE(QFile::resize(path, size));  // sparse: no disk space taken
        ExpectRefused(h, path,
                      QStringLiteral("Cannot read configuration file %1: larger than 4 MiB.").arg(QDir::toNativeSeparators(path)));
    }
    // Just at the limit it is a configuration like any other.
    const QString path = Path("limit.953");
    ASSERT_TRUE(WriteAll(path, kNonDefaultFile));
    // QFile::resize pads the file with zero bytes after the text; exactly at the limit the load
    // accepts it and the keys at the start are read.
    ASSERT_TRUE(QFile::resize(path, TIniFile::kMaxFileSize));
    WindowHarness::ErrorBoxes().clear();
    w.LoadConfiguration(path);
    EXPECT_TRUE(WindowHarness::ErrorBoxes().empty());
    EXPECT_EQ(w.RegisterFields().FieldValue(FieldId::CS), 20);
}

TEST_F(ConfigFile, AFileWithoutReadPermissionIsRefused)
{
    WindowHarness h(false);
    TFormEval953Main& w = *h.window;
    w.RegisterFields().SetFieldValue(FieldId::CS, 17);
    const QString path = Path("locked.953");
    ASSERT_TRUE(WriteAll(path, kNonDefaultFile));
    // Write-only for the owner, and the folder readable by others, so the other user can reach the
    // file but not read it.
    ASSERT_TRUE(QFile::setPermissions(path, QFile::WriteOwner));
    ASSERT_EQ(chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
    {
        // The load runs as that other user, so the missing read permission is enforced.
        FilesAsOtherUser user;  // root reads what it likes
        DialogAnswer answer(path);
        RunAsEvent(&w, [&] { Find<QAction>(w, "ItemFileLoad")->trigger(); });
    }
    ASSERT_EQ(WindowHarness::ErrorBoxes().size(), 1u);
    EXPECT_TRUE(WindowHarness::ErrorBoxes()[0].startsWith(QStringLiteral("Cannot read configuration file ") + path + u':'));
    EXPECT_EQ(w.RegisterFields().FieldValue(FieldId::CS), 17);
}

// What is no file to read, or is gone by the time it is read, is refused as
// the command line refuses it: no field changes, nothing goes to the module
// and the chopper-mode rule does not run.
TEST_F(ConfigFile, ALoadOfWhatIsNoFileChangesNothing)
{
    WindowHarness h(true);
    PrepareForRefusals(h);
    const QString fifo = Path("pipe.953");
    // Each row is something the dialog can name but the load must not read: a FIFO, a folder, a
    // device, and a file removed after the dialog answered.
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString folder = Path("folder.953");
    ASSERT_TRUE(QDir().mkdir(folder));
    const QString vanishing = Path("vanishing.953");
    ASSERT_TRUE(WriteAll(vanishing, kStartFile));
    const struct {
        QString path;
        const char* reason;
    } rows[] = {
        {fifo, "Not a regular file"},
        {folder, "Not a regular file"},
        {QStringLiteral("/dev/zero"), "Not a regular file"},
        {vanishing, "No such file"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.path.toStdString());
        // The dialog saw the file; it is gone before the load reads it.
        ExpectRefused(h, row.path, QStringLiteral("Cannot read configuration file %1: %2.").arg(row.path, row.reason),
                      [&] { QFile::remove(vanishing); });
    }
    // The FIFO is still there and still not a regular file, so the refused load did not replace
    // it.
    EXPECT_TRUE(QFileInfo(fifo).exists() && !QFileInfo(fifo).isFile());
}

// A file in which no section of the format holds one of its keys would load
// as all defaults (and send them to the chip): it is refused. One key is
// enough for the rest to take their defaults.
TEST_F(ConfigFile, AFileWithoutAnyKnownKeyIsRefused)
{
    WindowHarness h(true);
    TFormEval953Main& w = *h.window;
    PrepareForRefusals(h);
    // Fixed seed, so the noise is the same on every run.
    std::mt19937 rng(24);
    QByteArray noise(600, '\0');
    for (char& c : noise)
        c = static_cast<char>(rng() % 256);
    const QByteArray rows[] = {
        QByteArray(),
        noise,
        "; motor settings for bench 3\r\nOwner=lab\r\n",  // cut before the first section
        "[DRVCTRL]\r\nIntp",                              // ... or before its first key
        "[DRVCTR",
        "Intpol=1\r\nHStr=3\r\n",                        // keys outside any section
        "[DRVCTRL]\r\nHStr=3\r\n[Notes]\r\nIntpol=1\r\n[Special]\r\nRsense2=1\r\n",  // in other sections
    };
    const QString path = Path("load.953");
    for (const QByteArray& text : rows) {
        SCOPED_TRACE(text.left(40).toHex().toStdString());
        ASSERT_TRUE(WriteAll(path, text));
        ExpectRefused(h, path, path + QStringLiteral(" is not a configuration file."));
    }

    WindowHarness::ErrorBoxes().clear();
    h.sim.ClearFrames();
    // One known key in a lower-case Special section is enough: the junk line before it is skipped,
    // the other fields take their defaults and the connected window sends its Sets.
    LoadText(h, "garbage\r\n[special]\r\nFULLSTEPS=7\r\n");
    EXPECT_TRUE(WindowHarness::ErrorBoxes().empty());
    EXPECT_EQ(Find<QComboBox>(w, "CbMotorFullSteps")->currentText(), QStringLiteral("7"));
    EXPECT_EQ(w.RegisterFields().FieldValue(FieldId::CS), 0) << "a missing key takes its default";
    EXPECT_FALSE(h.sim.Frames().empty());
}

// The sense resistor goes to the file and back as the same number, however
// many characters it takes; only typing is held to six.
TEST_F(ConfigFile, SenseResistorRoundTripsThroughSaveAndLoad)
{
    WindowHarness h(false);
    TFormEval953Main& w = *h.window;
    const struct {
        const char* fileText;  // as written in the file
        double value;
    } rows[] = {
        {"1.5E-5", 1.5e-5},
        {"0.123456789", 0.123456789},
        {"999.999", 999.999},
        {"0.33", 0.33},
    };
    for (const auto& row : rows) {
        LoadText(h, QByteArray("[Special]\r\nRsense=") + row.fileText + "\r\n");
        EXPECT_DOUBLE_EQ(Find<TFloatSpinEdit>(w, "EditRSense")->Value(), row.value) << row.fileText;
        const QByteArray saved = SaveText(h, "rsense.953");
        // The save must write Rsense with exactly the characters it was loaded from, even 1.5E-5
        // and nine decimals.
        EXPECT_TRUE(saved.contains(QByteArray("\r\nRsense=") + row.fileText + "\r\n"))
            << row.fileText << " saved as " << saved.constData();
        // Moved off the value so the reload of the saved text must set it again.
        Find<TFloatSpinEdit>(w, "EditRSense")->SetValue(7);
        LoadText(h, saved, "rsense.953");
        EXPECT_DOUBLE_EQ(Find<TFloatSpinEdit>(w, "EditRSense")->Value(), row.value) << row.fileText;
    }

    // Typing stops at six characters; a key replacing a selection still types.
    h.ShowPage(Find<QWidget>(w, "TabLwsConf"));
    // The window must be active, or the key clicks below do not reach the focused edit.
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.windowHandle()));
    Find<TFloatSpinEdit>(w, "EditRSense")->setFocus();
    Find<TFloatSpinEdit>(w, "EditRSense")->SetText(QString());
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("0.1234567"));
    // Of "0.1234567" only the first six characters are taken, giving "0.1234"; the Backspace then
    // frees a place, so typing "9" gives "0.1239".
    EXPECT_EQ(Find<TFloatSpinEdit>(w, "EditRSense")->Text(), QStringLiteral("0.1234"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backspace);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("9"));
    EXPECT_EQ(Find<TFloatSpinEdit>(w, "EditRSense")->Text(), QStringLiteral("0.1239"));
}

} // namespace
