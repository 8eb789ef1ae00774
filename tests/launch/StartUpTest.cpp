// What the program puts off until the window has drawn itself: the port
// list and the icon. The window looks the same; the list and the icon come
// right after.

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTest>
#include <gtest/gtest.h>

#include "app/ProgramIcon.h"
#include "app/QRXM_DB718Main.h"
#include "discovery/FakeSysfs.h"
#include "support/Find.h"
#include "support/WindowHarness.h"
#include "toolkit/FirstPaint.h"

namespace {

QStringList Captions(const QMenu* menu)
{
    QStringList list;
    for (const QAction* item : menu->actions())
        list << item->text();
    return list;
}

TEST(StartUp, PortsAreListedOnceTheWindowHasDrawnItself)
{
    FakeSysfs sys;
    const FakeSysfs::Usb module = FakeSysfs::Module(QStringLiteral("QRXM-DB-718 Evaluation Module"));
    sys.AddAcm(QStringLiteral("ttyACM0"), module);
    WindowHarness h(false);
    TFormEval953Main w(sys.Root(), nullptr, TFormEval953Main::TStartUp::AfterFirstPaint);
    QMenu* open = Find<QMenu>(w, "ItemInterfaceOpen");
    w.AddPortPath(QStringLiteral("/tmp/qrxm port"), QStringLiteral("Bench"));
    QStringList listedAtFirstPaint{QStringLiteral("not drawn")};
    AfterFirstPaint(w, [&] { listedAtFirstPaint = Captions(open); });
    EXPECT_EQ(Captions(open), QStringList{QStringLiteral("/tmp/qrxm port Bench")});

    w.show();
    const QStringList all{QStringLiteral("ttyACM0 QRXM-DB-718 Evaluation Module"), QStringLiteral("/tmp/qrxm port Bench")};
    EXPECT_TRUE(QTest::qWaitFor([&] { return Captions(open) == all; }, 10000)) << Captions(open).join(u'|').toStdString();
    // Asked for last, it ran first: right after the drawing, before the list.
    EXPECT_EQ(listedAtFirstPaint, QStringList{QStringLiteral("/tmp/qrxm port Bench")});
    // The menu makes its list again when it opens, as at once.
    FakeSysfs::Usb second = module;
    second.busPort = QStringLiteral("1-2");
    sys.AddAcm(QStringLiteral("ttyACM1"), second);
    open->popup(QPoint(0, 0));
    EXPECT_EQ(Captions(open).size(), 3);
    open->hide();
}

TEST(StartUp, TheWindowTakesTheProgramsIconFromTheApplication)
{
    WindowHarness h(false);
    const QIcon before = QApplication::windowIcon();
    TFormEval953Main w(QStringLiteral("/nonexistent"), nullptr, TFormEval953Main::TStartUp::AfterFirstPaint);
    QApplication::setWindowIcon(ProgramIcon());
    EXPECT_EQ(w.windowIcon().availableSizes(), ProgramIcon().availableSizes());
    EXPECT_FALSE(w.windowIcon().availableSizes().isEmpty());
    QApplication::setWindowIcon(before);
}

}  // namespace
