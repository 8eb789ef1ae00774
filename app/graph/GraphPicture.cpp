#include "app/QRXM_DB718Main.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QPainter>

#include "app/msgbox/QRXLMsgBox.h"
#include "toolkit/Application.h"
#include "toolkit/PictureDensity.h"
#include "toolkit/PngFile.h"
#include "toolkit/TPaintBox.h"
#include "toolkit/TRotatedLabel.h"

void TFormEval953Main::BuildGraphMenu()
{
    ItemGraphSavePng = new QAction(QStringLiteral("Save graph as PNG..."), this);
    ItemGraphSavePng->setObjectName(QStringLiteral("ItemGraphSavePng"));
    connect(ItemGraphSavePng, &QAction::triggered, this, [this] { RunAtTopLevel([this] { ItemGraphSaveClick(1.0); }); });
    ItemGraphSavePng2x = new QAction(QStringLiteral("Save graph as PNG at 2:1..."), this);
    ItemGraphSavePng2x->setObjectName(QStringLiteral("ItemGraphSavePng2x"));
    connect(ItemGraphSavePng2x, &QAction::triggered, this, [this] { RunAtTopLevel([this] { ItemGraphSaveClick(2.0); }); });
    ItemGraphCopy = new QAction(QStringLiteral("Copy graph"), this);
    ItemGraphCopy->setObjectName(QStringLiteral("ItemGraphCopy"));
    connect(ItemGraphCopy, &QAction::triggered, this, [this] { RunHandler([this] { ItemGraphCopyClick(); }); });

    // The graph takes focus so that the context-menu key reaches it too.
    for (TPaintBox* box : {PBGraph, PBScale}) {
        box->addActions({ItemGraphSavePng, ItemGraphSavePng2x, ItemGraphCopy});
        box->setContextMenuPolicy(Qt::ActionsContextMenu);
    }
    PBGraph->setFocusPolicy(Qt::StrongFocus);
}

QImage TFormEval953Main::GraphPicture(qreal scale) const
{
    // The widgets paint themselves at the picture's scale rather than being
    // grabbed from the screen: text and lines stay sharp at 2:1. Scale 1 is
    // the screen's own density, so the picture has the pixels shown there.
    const qreal ratio = PictureRatio(PBGraph->devicePixelRatioF()) * scale;
    const QList<QWidget*> parts = {PBGraph, PBScale, LblATLine, LblLWLine};
    QRect area;
    for (const QWidget* part : parts)
        area |= part->geometry();
    QImage picture(PicturePixels(area.size(), ratio), QImage::Format_RGB32);
    picture.setDevicePixelRatio(ratio);
    picture.fill(TabGraph->palette().color(TabGraph->backgroundRole()));
    QPainter painter(&picture);
    for (QWidget* part : parts)
        part->render(&painter, part->geometry().topLeft() - area.topLeft(), QRegion(), QWidget::DrawChildren);
    painter.end();
    picture.setDevicePixelRatio(1.0);
    return picture;
}

bool TFormEval953Main::SaveGraphPicture(const QString& fileName, qreal scale)
{
    QString refusal;
    const bool ok = WritePngFile(GraphPicture(scale), fileName, &refusal);
    if (!ok)
        ShowFileWriteError(refusal);
    return ok;
}

void TFormEval953Main::ItemGraphSaveClick(qreal scale)
{
    if (GraphPictureDialog.Execute(this))
        SaveGraphPicture(GraphPictureDialog.FileName, scale);
}

void TFormEval953Main::ItemGraphCopyClick()
{
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setImage(GraphPicture(1.0));
}
