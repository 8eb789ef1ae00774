// The program draws its window on the page it opens on and builds the other
// pages right after: once built, the window is the one a start that builds
// everything at once makes, and a page reached sooner is built then.

#include <QAction>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

#include "app/QRXM_DB718Main.h"
#include "app/calc/CurrentGroup.h"
#include "app/graph/GraphPage.h"
#include "app/status/StatusPage.h"
#include "support/Find.h"
#include "toolkit/TSpinEdit.h"

namespace {

using TStartUp = TFormEval953Main::TStartUp;

std::unique_ptr<TFormEval953Main> NewWindow(const QTemporaryDir& root, TStartUp startUp)
{
    return std::make_unique<TFormEval953Main>(root.path(), nullptr, startUp);
}

// What the user meets: the pages' captions and names, every control's name,
// enabled state and place in the focus chain.
QStringList Shape(TFormEval953Main& w)
{
    QStringList shape;
    auto* pages = Find<QTabWidget>(w, "PageControl");
    for (int i = 0; i < pages->count(); ++i)
        shape << pages->tabText(i) + QLatin1Char('=') + pages->widget(i)->objectName();
    shape << QStringLiteral("current=") + pages->currentWidget()->objectName();
    QWidget* widget = &w;
    for (int i = 0; i < 500; ++i) {
        widget = widget->nextInFocusChain();
        if (widget == &w)
            break;
        if (!widget->objectName().isEmpty() && widget->focusPolicy() != Qt::NoFocus)
            shape << widget->objectName() + (widget->isEnabled() ? QString() : QStringLiteral(" (disabled)"));
    }
    shape << QStringLiteral("R sense ") + Find<TFloatSpinEdit>(w, "EditRSense")->Text();
    shape << QStringLiteral("graph ") + (w.GraphPage().GraphBitmap() ? QStringLiteral("ready") : QStringLiteral("none"));
    return shape;
}

TEST(DeferredPages, BuiltAfterTheFirstDrawingAsAtOnce)
{
    QTemporaryDir root;
    auto later = NewWindow(root, TStartUp::AfterFirstPaint);
    auto* pages = Find<QTabWidget>(*later, "PageControl");
    // Every tab shows from the start; only the first page has its controls.
    ASSERT_EQ(pages->count(), 8);
    EXPECT_EQ(pages->tabText(7), QStringLiteral("Step/Dir"));
    EXPECT_TRUE(later->findChild<QPushButton*>(QStringLiteral("BtnDrvCtrlGet")));
    EXPECT_FALSE(later->findChild<QPushButton*>(QStringLiteral("BtnChopConfGet")));
    EXPECT_FALSE(later->findChild<QPushButton*>(QStringLiteral("BtnStepDirStop")));
    later->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return later->findChild<QPushButton*>(QStringLiteral("BtnStepDirStop")); }, 10000));

    auto atOnce = NewWindow(root, TStartUp::Now);
    atOnce->show();
    QCoreApplication::processEvents();
    EXPECT_EQ(Shape(*later), Shape(*atOnce));
}

TEST(DeferredPages, APageReachedBeforeTheFirstDrawingIsBuiltThen)
{
    QTemporaryDir root;
    auto w = NewWindow(root, TStartUp::AfterFirstPaint);
    EXPECT_FALSE(w->findChild<QPushButton*>(QStringLiteral("BtnDrvStatusReset")));
    EXPECT_EQ(w->StatusPage().objectName(), QStringLiteral("TabDrvStatus"));
    EXPECT_TRUE(w->findChild<QPushButton*>(QStringLiteral("BtnDrvStatusReset")));
    // Built once, before or after the drawing.
    w->show();
    QTest::qWait(50);
    EXPECT_EQ(w->findChildren<QPushButton*>(QStringLiteral("BtnDrvStatusReset")).size(), 1);
    for (QPushButton* button : w->BoardControls())
        EXPECT_FALSE(button->isEnabled()) << button->objectName().toStdString();
}

TEST(DeferredPages, AWindowClosedBeforeItsFirstDrawingClosesAsAnyOther)
{
    QTemporaryDir root;
    auto w = NewWindow(root, TStartUp::AfterFirstPaint);
    EXPECT_TRUE(w->close());
    // A file written from it holds every page's values.
    const QString file = root.filePath(QStringLiteral("a.c"));
    EXPECT_TRUE(w->ExportDatagrams(file));
    EXPECT_TRUE(QFile::exists(file));
}

}  // namespace
