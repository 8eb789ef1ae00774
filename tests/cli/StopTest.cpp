// How a run ends when it is stopped, its reader goes away or its output
// fails: the real executable against a simulated module over a real
// pseudo-terminal, in a temporary folder of its own.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "cli/ToolProcess.h"
#include "link/Frame.h"
#include "sim/SimModule.h"

namespace {

std::unique_ptr<TSimModule> StartSim()
{
    auto sim = std::make_unique<TSimModule>();
    QString error;
    EXPECT_TRUE(sim->Start(&error)) << error.toStdString();
    return sim;
}

// Whether the line is marked for exclusive use. Root is not held off by the
// mark, so it is asked for rather than tried.
bool MarkedExclusive(const QString& device)
{
    const int fd = ::open(QFile::encodeName(device).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return errno == EBUSY;
    int exclusive = 0;
    const bool marked = ::ioctl(fd, TIOCGEXCL, &exclusive) == 0 && exclusive != 0;
    ::close(fd);
    return marked;
}

// A run with a temporary folder of its own and no runtime folder, so that
// every private folder it makes is seen.
class StopTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        env = ToolEnvironment();
        env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        env.insert(QStringLiteral("TMPDIR"), tmp.path());
    }

    std::string LeftInTmp() const
    {
        return QDir(tmp.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).join(u' ').toStdString();
    }

    QTemporaryDir tmp;
    QTemporaryDir files;
    QProcessEnvironment env;
};

} // namespace

TEST_F(StopTest, AnInterruptedReadOrApplySaysHowFarItGot)
{
    const QString config = files.filePath(QStringLiteral("settings.953"));
    {
        QFile f(config);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[LWSCONF]\r\nCS=20\r\n");
    }
    const QString out = files.filePath(QStringLiteral("out.953"));
    struct Run {
        const char* name;
        uint8_t command;      // the exchange held while the signal comes
        QStringList args;     // the port is added
        QString lastLine;
    } runs[] = {
        {"read", kCmdGetParameter, {"read", out}, out + QStringLiteral(" was not written.")},
        {"apply", kCmdSetParameter, {"apply", config},
         QStringLiteral("The configuration was not written completely to the module.")},
    };
    for (const Run& run : runs) {
        for (int signalNumber : {SIGINT, SIGTERM, SIGHUP}) {
            SCOPED_TRACE(std::string(run.name) + " " + std::to_string(signalNumber));
            auto sim = StartSim();
            sim->HoldReplyTo(run.command, 171);  // a field of AMPTRIM, half way
            QProcess tool;
            StartTool(tool, run.args + QStringList{"--port", sim->DevicePath()}, env);
            ASSERT_TRUE(sim->WaitReplyHeld(30000));
            const size_t answered = sim->Frames().size() - 1;
            ASSERT_EQ(::kill(static_cast<pid_t>(tool.processId()), signalNumber), 0);
            // The run waits out the reply on the wire before it lets the port go.
            EXPECT_FALSE(tool.waitForFinished(150));
            sim->ReleaseReply();
            ASSERT_TRUE(tool.waitForFinished(30000));

            EXPECT_EQ(tool.exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(tool.exitCode(), 1);
            EXPECT_EQ(QString::fromLocal8Bit(tool.readAllStandardError()),
                      QStringLiteral("qrxm-db718: interrupted after %1 of 25 fields answered, %2 sent\nqrxm-db718: %3\n")
                          .arg(answered)
                          .arg(answered + 1)
                          .arg(run.lastLine));
            EXPECT_EQ(sim->Frames().size(), answered + 1) << "nothing sent after the signal";
            EXPECT_FALSE(QFileInfo::exists(out));
            EXPECT_FALSE(MarkedExclusive(sim->DevicePath()));
            EXPECT_EQ(LeftInTmp(), "");
        }
    }
}

// A module slower than the reply's limit: a read run again after an
// interrupted one must not take the first run's late reply for its own.
TEST_F(StopTest, AReadRunAgainAfterAnInterruptedOneReadsTheRightValues)
{
    auto sim = StartSim();
    sim->SetParameter(171, 0x2A);
    sim->HoldReplyTo(kCmdGetParameter, 171);
    const QString first = files.filePath(QStringLiteral("first.953"));
    QProcess tool;
    StartTool(tool, {"read", first, "--port", sim->DevicePath()}, env);
    ASSERT_TRUE(sim->WaitReplyHeld(30000));
    ASSERT_EQ(::kill(static_cast<pid_t>(tool.processId()), SIGINT), 0);
    // The late reply comes while the run still holds the port.
    QTest::qWait(100);
    sim->ReleaseReply();
    ASSERT_TRUE(tool.waitForFinished(30000));
    EXPECT_EQ(tool.exitCode(), 1);

    // Values unlike the late reply's, each field its own.
    for (uint8_t parameter = 160; parameter <= 180; ++parameter)
        sim->SetParameter(parameter, parameter % 2);
    const auto read = [&](const QString& name) {
        const QString path = files.filePath(name);
        QProcess run;
        StartTool(run, {"read", path, "--port", sim->DevicePath()}, env);
        EXPECT_TRUE(run.waitForFinished(30000));
        EXPECT_EQ(run.exitCode(), 0) << run.readAllStandardError().toStdString();
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const QByteArray second = read(QStringLiteral("second.953"));
    const QByteArray third = read(QStringLiteral("third.953"));  // nothing late before it
    EXPECT_FALSE(second.isEmpty());
    EXPECT_EQ(second, third);
}

TEST_F(StopTest, StatusEndsQuietlyWhenItsReaderGoesAway)
{
    auto sim = StartSim();
    QProcess shell;
    shell.setProcessEnvironment(env);
    // The tool's own exit status, not head's.
    shell.start(QStringLiteral("/bin/bash"),
                {"-c", "\"$@\" | head -n 1; exit ${PIPESTATUS[0]}", "bash", QStringLiteral(QRXM_BINARY_DIR "/qrxm-db718"),
                 "status", "--port", sim->DevicePath(), "--cycles", "0"});
    ASSERT_TRUE(shell.waitForFinished(60000));
    EXPECT_EQ(shell.exitCode(), 0);
    EXPECT_EQ(shell.readAllStandardError(), QByteArray());
    EXPECT_TRUE(shell.readAllStandardOutput().startsWith("AT="));
    EXPECT_FALSE(MarkedExclusive(sim->DevicePath()));
    EXPECT_EQ(LeftInTmp(), "");
}

TEST_F(StopTest, AKilledRunLeavesThePseudoTerminalFree)
{
    // SIGKILL cannot be caught: the line must not carry a mark that only
    // the run could take off again. Our own instances keep apart by flock.
    auto sim = StartSim();
    QProcess tool;
    StartTool(tool, {"status", "--port", sim->DevicePath(), "--cycles", "0"}, env);
    ASSERT_TRUE(sim->WaitForFrames(5, 30000));
    EXPECT_FALSE(MarkedExclusive(sim->DevicePath()));
    QProcess second;
    StartTool(second, {"status", "--port", sim->DevicePath()}, env);
    ASSERT_TRUE(second.waitForFinished(30000));
    EXPECT_EQ(second.exitCode(), 1) << "a second run took the line that the first holds";
    EXPECT_TRUE(second.readAllStandardError().contains("Could not open port!"));

    tool.kill();
    ASSERT_TRUE(tool.waitForFinished(30000));
    EXPECT_FALSE(MarkedExclusive(sim->DevicePath()));
    QProcess next;
    StartTool(next, {"status", "--port", sim->DevicePath()}, env);
    ASSERT_TRUE(next.waitForFinished(30000));
    EXPECT_EQ(next.exitCode(), 0) << next.readAllStandardError().toStdString();
}

TEST_F(StopTest, AFailedWriteToStandardOutputEndsStatusAtOnce)
{
    for (const QStringList& extra : {QStringList{"--csv"}, QStringList{}}) {
        SCOPED_TRACE(extra.join(u' ').toStdString());
        auto sim = StartSim();
        QProcess tool;
        tool.setStandardOutputFile(QStringLiteral("/dev/full"));
        StartTool(tool, QStringList{"status", "--port", sim->DevicePath(), "--cycles", "0"} + extra, env);
        ASSERT_TRUE(EndsWithin(tool, 20000)) << "polled on though nothing could be written";
        EXPECT_EQ(tool.exitCode(), 1);
        EXPECT_EQ(tool.readAllStandardError(),
                  QByteArray("qrxm-db718: Cannot write to standard output: No space left on device.\n"));
        // The header fails before any cycle, a line after the first.
        EXPECT_LE(sim->Frames().size(), extra.isEmpty() ? 5u : 0u);
        EXPECT_FALSE(MarkedExclusive(sim->DevicePath()));
    }
}
