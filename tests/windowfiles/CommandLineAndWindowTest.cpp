// The command line gives exactly what the window gives: the real executable
// and the window in this process, each on a simulated module of its own or
// on the same files.

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "app/QRXM_DB718Main.h"
#include "cli/BatchTestSupport.h"
#include "config/FieldTable.h"
#include "support/Frames.h"
#include "support/WindowHarness.h"

using namespace batch_test;

// ---- export ----------------------------------------------------------------

TEST_F(BatchModeTest, ExportGivesTheWorkedExampleDatagrams)
{
    // One row per configuration text, with the expected brace contents of each of the five arrays
    // in the order the export writes the groups.
    struct Case {
        const char* name;
        QByteArray config;
        std::vector<const char*> arrays;  // DRVCTRL .. DRVCONF
    };
    // Sets a key in every one of the five groups, so every array in the export differs from the
    // start settings.
    const QByteArray examples =
        "[DRVCTRL]\r\nIntpol=1\r\nDEdge=1\r\nMStepRes=4\r\n"
        "[CHOPCONF]\r\nTbl=1\r\nChm=0\r\nHDec=2\r\nHEnd=5\r\nHStr=4\r\nTOff=8\r\nRndTF=0\r\n"
        "FDMode=1\r\nSinOffset=7\r\nFDTime=9\r\n"
        "[AMPTRIM]\r\nATIMin=1\r\nATDn=2\r\nATMax=2\r\nATUp=3\r\nATMin=5\r\n"
        "[LWSCONF]\r\nSFilt=1\r\nLWThreshold=-1\r\nCS=31\r\n"
        "[DRVCONF]\r\nSlpH=3\r\nSlpL=2\r\nDiss2G=1\r\nTS2G=1\r\nSDOff=0\r\nVSense=1\r\n";
    // Holds only CHOPCONF keys, so the other four groups take their defaults and export the same
    // arrays as the start settings.
    const QByteArray constToff =
        "[CHOPCONF]\r\nTbl=2\r\nChm=1\r\nRndTF=1\r\nFDMode=1\r\nSinOffset=0\r\nFDTime=13\r\nTOff=4\r\n"
        "HDec=3\r\nHEnd=12\r\nHStr=8\r\n";
    // The expected arrays are written out as literal text and compared as text, not computed from
    // the keys; the start settings row has only Intpol=0, so every other key takes its default.
    const std::vector<Case> cases = {
        {"start settings", "[DRVCTRL]\r\nIntpol=0\r\n",
         {"0x00, 0x00, 0x08", "0x08, 0x01, 0x80", "0x0A, 0x00, 0x00", "0x0C, 0x00, 0x00", "0x0E, 0x00, 0x00"}},
        {"further examples", examples,
         {"0x00, 0x03, 0x04", "0x08, 0x94, 0x38", "0x0A, 0xC2, 0x65", "0x0D, 0x7F, 0x1F", "0x0E, 0xE5, 0x40"}},
        {"const. Toff", constToff,
         {"0x00, 0x00, 0x08", "0x09, 0x79, 0xD4", "0x0A, 0x00, 0x00", "0x0C, 0x00, 0x00", "0x0E, 0x00, 0x00"}},
    };
    // One window is reused for all cases; each load replaces what the previous case loaded, since
    // keys missing from the file take their defaults.
    WindowHarness harness(false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString config = Path("settings.953");
        const QString out = Path("datagrams.c");
        WriteAll(config, c.config);
        const ToolRun run = RunTool({"export", config, out});
        ASSERT_TRUE(Succeeded(run)) << run;
        // A successful export writes its result to the file alone and prints nothing.
        EXPECT_TRUE(run.out.isEmpty());

        const QList<QByteArray> lines = ReadAll(out).split('\n');
        // Two header lines plus three lines for each of the five groups make seventeen lines; each
        // ends in CR LF, so splitting on LF leaves a CR on each and an eighteenth, empty part.
        ASSERT_EQ(lines.size(), 18);  // seventeen lines, each with CR LF
        EXPECT_EQ(lines[0], "//SPI Datagrams for configuring the QRX953\r");
        EXPECT_TRUE(lines[1].startsWith("//Creation date: "));
        const char* names[] = {"DRVCTRL", "CHOPCONF", "AMPTRIM", "LWSCONF", "DRVCONF"};
        for (int i = 0; i < 5; ++i) {
            EXPECT_EQ(lines[2 + 3 * i], QByteArray("//") + names[i] + " register\r");
            EXPECT_EQ(lines[3 + 3 * i],
                      QByteArray("unsigned char ") + names[i] + "[3] = {" + c.arrays[static_cast<size_t>(i)] + "};\r");
            EXPECT_EQ(lines[4 + 3 * i], "\r");
        }
        EXPECT_EQ(lines[17], "");

        // The window's own load and export of the same file: the same text.
        const QString windowOut = Path("window.c");
        harness.window->LoadConfiguration(config);
        ASSERT_TRUE(harness.window->ExportDatagrams(windowOut));
        QList<QByteArray> windowLines = ReadAll(windowOut).split('\n');
        ASSERT_EQ(windowLines.size(), lines.size());
        // The creation date differs between the two writes, so it is copied over before the texts
        // are compared.
        windowLines[1] = lines[1];  // the creation date
        // Compared as std::string so that a failure prints both texts in full.
        EXPECT_EQ(windowLines.join('\n').toStdString(), lines.join('\n').toStdString());
    }
}

// ---- apply -----------------------------------------------------------------

TEST_F(BatchModeTest, ApplySendsExactlyWhatTheWindowsLoadSends)
{
    const std::vector<std::pair<const char*, RegisterValues>> cases = {
        {"standard", StandardSettings()}, {"const. Toff", ConstToffSettings()}};
    for (const auto& [name, values] : cases) {
        SCOPED_TRACE(name);
        const QString config = Path("apply.953");
        WriteAll(config, ConfigText(values));

        // A fresh simulator for each case, so its frame log holds only this run's frames.
        auto sim = StartSim();
        const ToolRun run = RunTool({"apply", config, "--port", sim->DevicePath()});
        ASSERT_TRUE(Succeeded(run)) << run;
        const std::vector<ModuleCommand> sent = sim->Frames();

        // No Get first: the Set frames of the five groups, in order.
        EXPECT_EQ(Hex(sent).toStdString(), Hex(SetFrames(values)).toStdString());

        // The window connected to a module of its own, loading the same file.
        WindowHarness harness;
        // Drops whatever the harness sent while connecting, so that only the load's frames are
        // compared with the command line's.
        harness.sim.ClearFrames();
        harness.window->LoadConfiguration(config);
        EXPECT_TRUE(WindowHarness::ErrorBoxes().empty());
        EXPECT_EQ(Hex(sent).toStdString(), Hex(harness.Frames()).toStdString());
    }
}

// ---- read ------------------------------------------------------------------

TEST_F(BatchModeTest, ReadSavesWhatTheWindowsSaveWrites)
{
    auto sim = StartSim();
    // Seeds the module with the parameters of the LWSCONF group's Set sequence, so that a read
    // must pick up a value off its default, such as the LWThreshold of -37 checked at the end.
    for (const ParamWrite& w : SetSequence(RegisterGroup::LwsConf, StandardSettings()))
        sim->SetParameter(w.parameter, w.value);
    const QString cli = Path("cli.953");
    const ToolRun run = RunTool({"read", "--port", sim->DevicePath(), cli});
    ASSERT_TRUE(Succeeded(run)) << run;

    // The window reading the same module over its own port and saving.
    WindowHarness harness(false);
    // Connecting the window to the same simulated port through its port menu action is what makes
    // it read the module here.
    harness.window->AddPortPath(sim->DevicePath())->trigger();
    ASSERT_TRUE(WindowHarness::ErrorBoxes().empty());
    const QString window = Path("window.953");
    harness.window->SaveConfiguration(window);
    EXPECT_EQ(ReadAll(cli).toStdString(), ReadAll(window).toStdString());
    EXPECT_TRUE(ReadAll(cli).contains("LWThreshold=-37\r\n"));
}
