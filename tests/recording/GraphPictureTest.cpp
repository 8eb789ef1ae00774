// The graph's context menu: the picture at 1:1 and 2:1, saved and copied.

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "app/graph/GraphPage.h"
#include "app/graph/GraphPainter.h"
#include "recording/RecordingSupport.h"
#include "support/WindowHarness.h"
#include "toolkit/TFileDialog.h"
#include "toolkit/TPaintBox.h"

namespace {

// The graph box, the scale and the two rotated captions: 3..510 by 3..228.
constexpr QSize kPictureSize(507, 225);

// Whether some pixel in the columns [left, right) has exactly `rgb`.
bool HasColour(const QImage& image, int left, int right, QRgb rgb)
{
    for (int y = 0; y < image.height(); ++y) {
        for (int x = left; x < right; ++x) {
            if ((image.pixel(x, y) & 0xFFFFFF) == rgb)
                return true;
        }
    }
    return false;
}

class GraphPictureTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    WindowHarness h{false};
    TFormEval953Main& w = *h.window;
    QString Path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
    void TearDown() override { TFileDialog::SetHook({}); }
    void Answer(const QString& path)
    {
        TFileDialog::SetHook([path](const TFileDialog&) { return std::optional<QString>(path); });
    }
};

} // namespace

TEST_F(GraphPictureTest, ContextMenuOfGraphAndScale)
{
    for (TPaintBox* box : {Find<TPaintBox>(w, "PBGraph"), Find<TPaintBox>(w, "PBScale")}) {
        SCOPED_TRACE(box->objectName().toStdString());
        EXPECT_EQ(box->contextMenuPolicy(), Qt::ActionsContextMenu);
        QStringList captions;
        for (QAction* a : box->actions())
            captions << a->text();
        EXPECT_EQ(captions, QStringList({"Save graph as PNG...", "Save graph as PNG at 2:1...", "Copy graph"}));
    }
    // The context-menu key reaches only a widget that can hold the focus.
    EXPECT_NE(Find<TPaintBox>(w, "PBGraph")->focusPolicy(), Qt::NoFocus);
}

TEST_F(GraphPictureTest, PictureHoldsGraphAndScaleAtBothScales)
{
    for (std::uint32_t i = 0; i < 300; ++i)
        w.GraphPage().AppendGraphSample(static_cast<std::uint16_t>((i * 7) % 1024), static_cast<std::uint8_t>(i % 32));
    h.ShowPage(Find<QWidget>(w, "TabGraph"));
    for (int scale : {1, 2}) {
        SCOPED_TRACE(scale);
        const QImage picture = w.GraphPage().GraphPicture(scale);
        ASSERT_EQ(picture.size(), kPictureSize * scale);
        // The scale box starts 423 pixels in; its numbers are red and blue.
        const int scaleLeft = 423 * scale;
        const int scaleRight = (423 + 54) * scale;
        EXPECT_TRUE(HasColour(picture, scaleLeft, scaleRight, graph::AmpTrimColor));
        EXPECT_TRUE(HasColour(picture, scaleLeft, scaleRight, graph::LoadWatchColor));
        // The graph as painted: its grid and traces, on a white ground.
        EXPECT_EQ(picture.pixel(1 * scale, 1 * scale) & 0xFFFFFF, graph::BackgroundColor);
        EXPECT_TRUE(HasColour(picture, 0, 421 * scale, graph::GridColor));
        EXPECT_TRUE(HasColour(picture, 0, 421 * scale, graph::LoadWatchColor));
    }
}

TEST_F(GraphPictureTest, SaveWritesAPngAndCopyFillsTheClipboard)
{
    const struct { QAction* item; const char* file; int scale;
    } saves[] = {
        {Find<QAction>(w, "ItemGraphSavePng"), "graph.png", 1},
        {Find<QAction>(w, "ItemGraphSavePng2x"), "graph-print.png", 2},
    };
    for (const auto& save : saves) {
        SCOPED_TRACE(save.file);
        Answer(Path(save.file));
        save.item->trigger();
        QImage saved;
        ASSERT_TRUE(saved.load(Path(save.file), "PNG"));
        EXPECT_EQ(saved.size(), kPictureSize * save.scale);
    }
    EXPECT_TRUE(WindowHarness::Messages().empty());

    Answer(Path("no-folder/graph.png"));
    Find<QAction>(w, "ItemGraphSavePng")->trigger();
    EXPECT_EQ(WindowHarness::Messages(), std::vector<QString>{QStringLiteral("File write error!")});

    // A disk that fills up leaves the picture the user had as it was.
    WindowHarness::Messages().clear();
    const QByteArray before = FileBytes(Path("graph.png"));
    {
        FileSizeLimit full(100);
        Answer(Path("graph.png"));
        Find<QAction>(w, "ItemGraphSavePng")->trigger();
    }
    EXPECT_EQ(WindowHarness::Messages(), std::vector<QString>{QStringLiteral("File write error!")});
    EXPECT_EQ(FileBytes(Path("graph.png")), before);

    QGuiApplication::clipboard()->clear();
    Find<QAction>(w, "ItemGraphCopy")->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->image().size(), kPictureSize);
}
