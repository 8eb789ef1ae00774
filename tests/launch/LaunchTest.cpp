// The program loads the window's libraries only to open the window: every
// sub-command runs on Qt Core alone. Told by the dynamic loader itself
// (LD_DEBUG=files), which names every shared object it maps.

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "cli/ToolProcess.h"
#include "config/Config.h"

namespace {

// The objects the run mapped, by file name, and its exit status.
struct TLoaded {
    QStringList objects;
    int exitCode = -1;
};

TLoaded RunAndListObjects(const QStringList& args, const QStringList& extraEnv = {})
{
    QProcessEnvironment env = ToolEnvironment();
    for (const QString& pair : extraEnv)
        env.insert(pair.section(QLatin1Char('='), 0, 0), pair.section(QLatin1Char('='), 1));
    env.insert(QStringLiteral("LD_DEBUG"), QStringLiteral("files"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    QProcess process;
    StartTool(process, args, env);
    TLoaded loaded;
    if (!EndsWithin(process, 60000)) {
        ADD_FAILURE() << "the run did not end";
        return loaded;
    }
    loaded.exitCode = process.exitCode();
    static const QRegularExpression mapped(QStringLiteral(R"(file=(\S+) \[\d+\];\s+(needed|dynamically loaded) by)"));
    const QString log = QString::fromLocal8Bit(process.readAllStandardError());
    for (auto it = mapped.globalMatch(log); it.hasNext();)
        loaded.objects << QFileInfo(it.next().captured(1)).fileName();
    return loaded;
}

QStringList WindowObjects(const QStringList& objects)
{
    static const QRegularExpression window(
        QStringLiteral(R"(^(libQt6(Widgets|Gui|Charts|OpenGL\w*)\.so|qrxm-db718-window\.so))"));
    return objects.filter(window);
}

TEST(Launch, SubCommandsMapNoWindowLibrary)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString config = dir.filePath(QStringLiteral("a.953"));
    TConfig().Save(config);
    const QString missingPort = dir.filePath(QStringLiteral("no-such-port"));
    QDir(dir.path()).mkpath(QStringLiteral("root"));
    const struct {
        QStringList args;
        int exitCode;
    } cases[] = {
        {{QStringLiteral("export"), config, dir.filePath(QStringLiteral("a.c"))}, 0},
        {{QStringLiteral("ports"), QStringLiteral("--root"), dir.filePath(QStringLiteral("root"))}, 0},
        {{QStringLiteral("--version")}, 0},
        {{QStringLiteral("--help")}, 0},
        {{QStringLiteral("status"), QStringLiteral("--port"), missingPort}, 1},
        {{QStringLiteral("apply"), config, QStringLiteral("--port"), missingPort}, 1},
        {{QStringLiteral("read"), QStringLiteral("--port"), missingPort, dir.filePath(QStringLiteral("b.953"))}, 1},
        {{QStringLiteral("sweep"), QStringLiteral("--port"), missingPort, QStringLiteral("--from"), QStringLiteral("0"),
          QStringLiteral("--to"), QStringLiteral("100"), QStringLiteral("--steps"), QStringLiteral("2")},
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(QLatin1Char(' ')).toStdString());
        const TLoaded loaded = RunAndListObjects(c.args);
        EXPECT_EQ(loaded.exitCode, c.exitCode);
        ASSERT_TRUE(loaded.objects.contains(QStringLiteral("libQt6Core.so.6"))) << "the loader's log was not read";
        EXPECT_EQ(WindowObjects(loaded.objects), QStringList());
    }
}

TEST(Launch, TheWindowsPartIsLoadedForTheWindow)
{
    // An option the window's parser refuses: the window's part has to be
    // loaded to refuse it, and the run ends without a window.
    const TLoaded loaded = RunAndListObjects({QStringLiteral("--no-such-option")});
    EXPECT_EQ(loaded.exitCode, 2);  // a usage error
    const QStringList window = WindowObjects(loaded.objects);
    EXPECT_TRUE(window.contains(QStringLiteral("qrxm-db718-window.so"))) << window.join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(window.contains(QStringLiteral("libQt6Widgets.so.6"))) << window.join(QLatin1Char(' ')).toStdString();
}

TEST(Launch, TheWindowDrawsItselfWithoutTheChartLibrary)
{
    // The program ends once its window has drawn itself the first time.
    const TLoaded loaded = RunAndListObjects({}, {QStringLiteral("QRXM_REPORT_FIRST_PAINT=1")});
    EXPECT_EQ(loaded.exitCode, 0);
    const QStringList window = WindowObjects(loaded.objects);
    EXPECT_TRUE(window.contains(QStringLiteral("qrxm-db718-window.so"))) << window.join(QLatin1Char(' ')).toStdString();
    // The sweep window's plot library, and the chart library it needs, wait for the sweep window.
    EXPECT_FALSE(loaded.objects.contains(QStringLiteral("libQt6Charts.so.6")));
    EXPECT_FALSE(loaded.objects.contains(QStringLiteral("qrxm-db718-sweepplot.so")));
}

}  // namespace
