#pragma once

// What the sub-command tests share: the real executable run as a script runs
// it, real files, settings for both chopper modes and a simulated module.
// The window's tests that compare it with the command line use it too.

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <utility>
#include <vector>

#include "cli/ToolProcess.h"
#include "config/FieldTable.h"
#include "link/Frame.h"
#include "link/ModuleParameters.h"
#include "sim/SimModule.h"
#include "support/Frames.h"

namespace batch_test {

struct ToolRun {
    bool finished = false;
    int exitCode = -1;
    QString out;
    QString err;
};

inline std::ostream& operator<<(std::ostream& os, const ToolRun& r)
{
    return os << "exit " << r.exitCode << "\nstdout:\n" << r.out.toStdString() << "stderr:\n" << r.err.toStdString();
}

// Runs qrxm-db718 with no display at all: batch mode must pick the
// offscreen platform itself. A modal box would hang it, so a run that does
// not end is a failure of its own.
inline const QString kTool = QStringLiteral(QRXM_BINARY_DIR "/qrxm-db718");

enum class RuntimeDir { Given, Missing };

inline ToolRun RunTool(const QStringList& args, RuntimeDir runtime = RuntimeDir::Given,
                       const QString& program = kTool)
{
    QProcessEnvironment env = ToolEnvironment();
    if (runtime == RuntimeDir::Missing)
        env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(program, args);
    ToolRun run;
    if (!process.waitForStarted(30000)) {
        ADD_FAILURE() << "qrxm-db718 did not start: " << process.errorString().toStdString();
        return run;
    }
    run.finished = process.waitForFinished(60000);
    if (!run.finished) {
        process.kill();
        process.waitForFinished(10000);
        ADD_FAILURE() << "qrxm-db718 " << args.join(u' ').toStdString() << " did not end (a modal box?)";
    } else if (process.exitStatus() != QProcess::NormalExit) {
        ADD_FAILURE() << "qrxm-db718 " << args.join(u' ').toStdString() << " crashed";
    }
    run.exitCode = process.exitCode();
    run.out = QString::fromLocal8Bit(process.readAllStandardOutput());
    run.err = QString::fromLocal8Bit(process.readAllStandardError());
    return run;
}

inline bool Succeeded(const ToolRun& run)
{
    return run.finished && run.exitCode == 0 && !run.err.contains(QStringLiteral("qrxm-db718:"));
}

inline QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline void WriteAll(const QString& path, const QByteArray& text)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(f.write(text), text.size());
}

// A configuration file with the given register values, keyed and ordered as
// the window's own save does; the Special section keeps its defaults.
inline QByteArray ConfigText(const RegisterValues& values)
{
    QByteArray text;
    QByteArray section;
    for (FieldId id : FileOrder()) {
        const FieldDef& def = Field(id);
        if (section != def.iniSection) {
            section = def.iniSection;
            text += "[" + section + "]\r\n";
        }
        text += QByteArray(def.iniKey) + "=" + QByteArray::number(values[id]) + "\r\n";
    }
    return text;
}

inline RegisterValues Values(const std::vector<std::pair<FieldId, int>>& set)
{
    RegisterValues v = StartValues();
    for (const auto& [id, value] : set)
        v[id] = value;
    return v;
}

// The frames the five Set handlers send for the values, from the field table.
inline std::vector<ModuleCommand> SetFrames(const RegisterValues& values)
{
    std::vector<ModuleCommand> frames;
    for (RegisterGroup group : kRegisterGroups) {
        for (const ParamWrite& w : SetSequence(group, values))
            frames.push_back(Frame(kCmdSetParameter, w.parameter, w.value));
    }
    return frames;
}

// Distinctive in-range settings, one per chopper mode. Built on first use:
// the field table must not be touched during static initialisation.
inline RegisterValues StandardSettings()
{
    return Values({
    {FieldId::Intpol, 0}, {FieldId::DEdge, 1}, {FieldId::MRes, 6},
    {FieldId::Tbl, 3}, {FieldId::Chm, 0}, {FieldId::HDec, 2}, {FieldId::HEnd, 11}, {FieldId::HStr, 7},
    {FieldId::TOff, 11}, {FieldId::RndTf, 1},
    {FieldId::ATIMin, 1}, {FieldId::ATDN, 3}, {FieldId::ATMax, 9}, {FieldId::ATUP, 2}, {FieldId::ATMin, 13},
    {FieldId::SFilt, 1}, {FieldId::LWT, -37}, {FieldId::CS, 27},
    {FieldId::SLPH, 2}, {FieldId::SLPL, 1}, {FieldId::DisS2G, 1}, {FieldId::TS2G, 3}, {FieldId::SDOff, 1},
    {FieldId::VSense, 1},
    });
}

inline RegisterValues ConstToffSettings()
{
    return Values({
    {FieldId::Intpol, 1}, {FieldId::DEdge, 0}, {FieldId::MRes, 2},
    {FieldId::Tbl, 1}, {FieldId::Chm, 1}, {FieldId::FDMode, 1}, {FieldId::SinOffset, 4}, {FieldId::FDTime, 13},
    {FieldId::TOff, 3},
    {FieldId::ATDN, 1}, {FieldId::ATMax, 4}, {FieldId::ATUP, 1}, {FieldId::ATMin, 7},
    {FieldId::LWT, 45}, {FieldId::CS, 9},
    {FieldId::SLPH, 1}, {FieldId::SLPL, 3}, {FieldId::TS2G, 2},
    });
}

class BatchModeTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    QString Path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
};

inline std::unique_ptr<TSimModule> StartSim()
{
    auto sim = std::make_unique<TSimModule>();
    QString error;
    EXPECT_TRUE(sim->Start(&error)) << error.toStdString();
    return sim;
}


} // namespace batch_test
