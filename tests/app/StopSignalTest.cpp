// The window as the desktop's session ends it or a user at a terminal does:
// a stop signal closes it the way File > Exit does, and the program ends
// normally, not killed where it stood.

#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>
#include <gtest/gtest.h>

#include <csignal>

TEST(MainWindow, AStopSignalClosesTheWindowAsExitDoes)
{
    for (const int signalNumber : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signalNumber);
        QProcess tool;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        tool.setProcessEnvironment(env);
        tool.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        tool.start(QStringLiteral(QRXM_BINARY_DIR "/qrxm-db718"), {QStringLiteral("--simulate=fast")});
        ASSERT_TRUE(tool.waitForStarted(30000));
        // The signal is caught from the start of main; one that comes before
        // the window is up closes it as soon as it is.
        QThread::msleep(300);
        ASSERT_EQ(::kill(static_cast<pid_t>(tool.processId()), signalNumber), 0);
        ASSERT_TRUE(tool.waitForFinished(30000)) << "the window closes";
        EXPECT_EQ(tool.exitStatus(), QProcess::NormalExit) << "not killed by the signal";
        EXPECT_EQ(tool.exitCode(), 0);
    }
}
