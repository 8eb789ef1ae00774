#pragma once

// The real executable started as a script starts it: no display, and a
// runtime folder of its own unless a test takes it away.

#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

inline QProcessEnvironment ToolEnvironment()
{
    static QTemporaryDir runtimeDir;  // 0700, as Qt wants it
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir.path());
    return env;
}

inline void StartTool(QProcess& process, const QStringList& args, const QProcessEnvironment& env = ToolEnvironment())
{
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(QRXM_BINARY_DIR "/qrxm-db718"), args);
    ASSERT_TRUE(process.waitForStarted(30000)) << process.errorString().toStdString();
}

// Waits for the run to end; one that does not is killed, so that a test of
// a run that must end fails instead of hanging.
inline bool EndsWithin(QProcess& process, int ms)
{
    if (process.waitForFinished(ms))
        return true;
    process.kill();
    process.waitForFinished(10000);
    return false;
}
