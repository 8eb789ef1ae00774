// Port watching on a fake machine: real folders, real system watches.

#include <QSignalSpy>
#include <gtest/gtest.h>

#include "tests/discovery/FakeSysfs.h"
#include "link/PortWatcher.h"

// A node and then its links, as udev makes them: one Changed after the
// burst, and none while nothing changes.
TEST(PortWatcher, ABurstOfChangesGivesOneChanged)
{
    FakeSysfs machine;
    machine.MakeDir(QStringLiteral("dev"));
    machine.MakeDir(QStringLiteral("sys/class/tty"));
    TPortWatcher watcher(machine.Root());
    ASSERT_TRUE(watcher.Watching());
    QSignalSpy changed(&watcher, &TPortWatcher::Changed);

    machine.WriteFile(QStringLiteral("dev/ttyACM0"), "");
    machine.MakeDir(QStringLiteral("sys/class/tty/ttyACM0"));
    ASSERT_TRUE(changed.wait(10000));
    EXPECT_FALSE(changed.wait(3 * TPortWatcher::kSettleMs));
    EXPECT_EQ(changed.count(), 1);

    // A port that goes is a change too.
    ASSERT_TRUE(QFile::remove(machine.Abs(QStringLiteral("dev/ttyACM0"))));
    EXPECT_TRUE(changed.wait(10000));
}

TEST(PortWatcher, ARootWithoutTheFoldersIsNotWatched)
{
    FakeSysfs machine;
    TPortWatcher watcher(machine.Root());
    EXPECT_FALSE(watcher.Watching());
}
