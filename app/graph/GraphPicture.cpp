/*
 * Gives the graph and its scale a shared context menu and makes the pictures it offers. The save
 * actions run through RunHandler and then the board actions' RunAtTopLevel, while copy runs
 * through RunHandler alone. GraphPicture renders the graph, the scale and both rotated labels into
 * one image at a chosen multiple of the screen's density. Saving asks for a file name first and
 * reports a failed write; copying puts the picture at scale 1 on the clipboard.
 */
#include "app/graph/GraphPage.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QPainter>

#include "app/BoardActions.h"
#include "app/msgbox/QRXLMsgBox.h"
#include "toolkit/Application.h"
#include "toolkit/PictureDensity.h"
#include "toolkit/PngFile.h"
#include "toolkit/TPaintBox.h"
#include "toolkit/TRotatedLabel.h"

void TGraphPage::BuildGraphMenu()
{
    auto* savePng = new QAction(QStringLiteral("Save graph as PNG..."), this);
    savePng->setObjectName(QStringLiteral("ItemGraphSavePng"));
    connect(savePng, &QAction::triggered, this,
            [this] { RunHandler([this] { actions_.RunAtTopLevel([this] { ItemGraphSaveClick(1.0); }); }); });
    auto* savePng2x = new QAction(QStringLiteral("Save graph as PNG at 2:1..."), this);
    savePng2x->setObjectName(QStringLiteral("ItemGraphSavePng2x"));
    connect(savePng2x, &QAction::triggered, this,
            [this] { RunHandler([this] { actions_.RunAtTopLevel([this] { ItemGraphSaveClick(2.0); }); }); });
    auto* copy = new QAction(QStringLiteral("Copy graph"), this);
    copy->setObjectName(QStringLiteral("ItemGraphCopy"));
    connect(copy, &QAction::triggered, this, [this] { RunHandler([this] { ItemGraphCopyClick(); }); });

    // The graph takes focus so that the context-menu key reaches it too.
    for (TPaintBox* box : {PBGraph, PBScale}) {
        box->addActions({savePng, savePng2x, copy});
        box->setContextMenuPolicy(Qt::ActionsContextMenu);
    }
    PBGraph->setFocusPolicy(Qt::StrongFocus);
}

QImage TGraphPage::GraphPicture(qreal scale) const
{
    // The widgets paint themselves at the picture's scale rather than being
    // grabbed from the screen: text and lines stay sharp at 2:1. Scale 1 is
    // the screen's own density, so the picture has the pixels shown there.
    const qreal ratio = PictureRatio(PBGraph->devicePixelRatioF()) * scale;
    const QList<QWidget*> parts = {PBGraph, PBScale, LblATLine, LblLWLine};
    QRect area;
    // On this page the union runs from x 3 to 509 and y 3 to 227, so it is 507 x 225 and holds the
    // graph, the scale and the two labels, leaving the recording mark out.
    for (const QWidget* part : parts)
        area |= part->geometry();
    QImage picture(PicturePixels(area.size(), ratio), QImage::Format_RGB32);
    picture.setDevicePixelRatio(ratio);
    // Gaps between the parts, such as the two pixel columns between graph and scale, take the
    // page's background colour.
    picture.fill(palette().color(backgroundRole()));
    QPainter painter(&picture);
    for (QWidget* part : parts)
        part->render(&painter, part->geometry().topLeft() - area.topLeft(), QRegion(), QWidget::DrawChildren);
    painter.end();
    // With ratio 1 after painting, the image's size in Qt's coordinates equals its pixel count, so
    // the PNG and the clipboard get the picture at its full pixel size.
    picture.setDevicePixelRatio(1.0);
    return picture;
}

bool TGraphPage::SaveGraphPicture(const QString& fileName, qreal scale)
{
    QString refusal;
    const bool ok = WritePngFile(GraphPicture(scale), fileName, &refusal);
    if (!ok)
        ShowFileWriteError(refusal);
    return ok;
}

void TGraphPage::ItemGraphSaveClick(qreal scale)
{
    // A cancelled dialog returns false, and nothing is written.
    if (GraphPictureDialog.Execute(window()))
        SaveGraphPicture(GraphPictureDialog.FileName, scale);
}

void TGraphPage::ItemGraphCopyClick()
{
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setImage(GraphPicture(1.0));
}
