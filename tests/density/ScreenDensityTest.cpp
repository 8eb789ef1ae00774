#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QTemporaryDir>
#include <QScreen>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

#include "app/graph/GraphPage.h"
#include "app/QRXM_DB718Main.h"
#include "support/WindowHarness.h"
#include "toolkit/PictureDensity.h"
#include "toolkit/TFileDialog.h"
#include "toolkit/TPaintBox.h"

namespace {

QScreen* ScreenNamed(const char* name)
{
    for (QScreen* screen : QGuiApplication::screens())
        if (screen->name() == QLatin1String(name))
            return screen;
    return nullptr;
}

// As a window dragged onto another monitor: the platform moves it to the
// screen, and the window repaints itself there.
void MoveTo(TFormEval953Main& w, QScreen* screen)
{
    w.windowHandle()->setScreen(screen);
    w.move(screen->geometry().topLeft() + QPoint(50, 50));
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.devicePixelRatioF() == screen->devicePixelRatio(); }, 10000));
}

QImage Shown(QWidget* widget)
{
    return widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

}  // namespace

TEST(ScreenDensity, GraphAndLogoFollowTheWindowToScreensOfOtherDensity)
{
    QScreen* single = ScreenNamed("single");
    ASSERT_NE(single, nullptr) << "the platform did not take the screen list";
    WindowHarness h(false);
    TFormEval953Main& w = *h.window;
    h.ShowPage(Find<QWidget>(w, "TabGraph"));
    w.GraphPage().AppendGraphSample(512, 31);
    w.GraphPage().AppendGraphSample(300, 15);
    w.GraphPage().AppendGraphSample(700, 3);

    struct Step { const char* screen; qreal ratio; QSize graphPixels; QSize logoPixels; };
    const Step steps[] = {
        {"single", 1.0, {421, 225}, {49, 65}},
        {"double", 2.0, {842, 450}, {98, 130}},
        {"half-again", 1.5, {632, 338}, {74, 98}},
        {"single", 1.0, {421, 225}, {49, 65}},
    };
    for (const Step& s : steps) {
        MoveTo(w, ScreenNamed(s.screen));
        ASSERT_EQ(Find<TPaintBox>(w, "PBGraph")->devicePixelRatioF(), s.ratio) << s.screen;
        // The repaint that follows the move makes the bitmap anew.
        ASSERT_TRUE(QTest::qWaitFor([&] { return w.GraphPage().GraphBitmap()->devicePixelRatio() == s.ratio; }, 10000)) << s.screen;
        EXPECT_EQ(w.GraphPage().GraphBitmap()->size(), s.graphPixels) << s.screen;
        // What reaches the screen is the bitmap pixel for pixel, not a
        // scaled copy.
        const QImage shown = Shown(Find<TPaintBox>(w, "PBGraph"));
        ASSERT_EQ(shown.size(), s.graphPixels) << s.screen;
        EXPECT_EQ(shown, w.GraphPage().GraphBitmap()->convertToFormat(QImage::Format_RGB32)) << s.screen;

        h.ShowPage(Find<QWidget>(w, "TabDrvCtrl1"));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return Find<QLabel>(w, "ImgLowHeat")->pixmap().devicePixelRatio() == s.ratio; }, 10000))
            << s.screen;
        EXPECT_EQ(Find<QLabel>(w, "ImgLowHeat")->pixmap().size(), s.logoPixels) << s.screen;
        EXPECT_EQ(Find<QLabel>(w, "ImgLowHeat")->size(), QSize(49, 65)) << s.screen;
        h.ShowPage(Find<QWidget>(w, "TabGraph"));
    }
}

// The graph's picture has the pixels the screen shows: saved and copied at
// the window's density, and the 2:1 picture twice that.
TEST(ScreenDensity, GraphPicturesHaveTheScreensPixels)
{
    WindowHarness h(false);
    TFormEval953Main& w = *h.window;
    h.ShowPage(Find<QWidget>(w, "TabGraph"));
    for (int i = 0; i < 200; ++i)
        w.GraphPage().AppendGraphSample(static_cast<std::uint16_t>(i * 5), static_cast<std::uint8_t>(i % 32));
    QTemporaryDir dir;
    const QString saved = dir.filePath(QStringLiteral("graph.png"));
    TFileDialog::SetHook([saved](const TFileDialog&) { return std::optional<QString>(saved); });
    const auto save = [&](QAction* item) {
        QFile::remove(saved);
        item->trigger();
        return QImage(saved, "PNG");
    };

    // The graph box, its scale and the two captions: 507 x 225 in the layout.
    struct Step { const char* screen; QSize picture; QSize twice; };
    const Step steps[] = {
        {"single", {507, 225}, {1014, 450}},
        {"half-again", {761, 338}, {1521, 675}},
        {"double", {1014, 450}, {2028, 900}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.screen);
        MoveTo(w, ScreenNamed(s.screen));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return PictureFits(w.GraphPage().GraphBitmap()->devicePixelRatio(), w.devicePixelRatioF()); }, 10000));
        const QImage picture = save(Find<QAction>(w, "ItemGraphSavePng"));
        ASSERT_EQ(picture.size(), s.picture);
        // The graph box stands at the picture's top left, as on the screen.
        const QImage shown = Shown(Find<TPaintBox>(w, "PBGraph"));
        EXPECT_EQ(picture.convertToFormat(QImage::Format_RGB32).copy(QRect(QPoint(0, 0), shown.size())), shown);
        EXPECT_EQ(save(Find<QAction>(w, "ItemGraphSavePng2x")).size(), s.twice);
        QGuiApplication::clipboard()->clear();
        Find<QAction>(w, "ItemGraphCopy")->trigger();
        EXPECT_EQ(QGuiApplication::clipboard()->image().size(), s.picture);
    }
    TFileDialog::SetHook({});
    EXPECT_TRUE(WindowHarness::Messages().empty());
}
