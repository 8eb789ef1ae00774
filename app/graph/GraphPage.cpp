#include "app/QRXM_DB718Main.h"

#include "board/Board.h"

#include <QPainter>

#include "app/graph/GraphPainter.h"
#include "toolkit/TPaintBox.h"
#include "toolkit/TRotatedLabel.h"

void TFormEval953Main::BuildGraphPage()
{
    QWidget* page = TabGraph;
    PBGraph = new TPaintBox(page);
    PBGraph->setObjectName(QStringLiteral("PBGraph"));
    PBGraph->setGeometry(3, 3, 421, 225);
    PBGraph->setAccessibleName(QStringLiteral("loadWatch and ampTrim graph"));
    PBGraph->OnPaint = [this](TPaintBox* sender) { PBGraphPaint(sender); };

    PBScale = new TPaintBox(page);
    PBScale->setObjectName(QStringLiteral("PBScale"));
    PBScale->setGeometry(426, 3, 54, 225);
    PBScale->setAccessibleName(QStringLiteral("Graph scale"));
    PBScale->OnPaint = [this](TPaintBox* sender) { PBScalePaint(sender); };

    LblATLine = new TRotatedLabel(QStringLiteral("ampTrim"), page);
    LblATLine->setObjectName(QStringLiteral("LblATLine"));
    LblATLine->setGeometry(478, 153, 17, 73);
    LblATLine->SetFontColor(QColor(0xFF, 0x00, 0x00));
    // The design colour is red like the ampTrim label; start-up makes it blue.
    LblLWLine = new TRotatedLabel(QStringLiteral("loadWatch"), page);
    LblLWLine->setObjectName(QStringLiteral("LblLWLine"));
    LblLWLine->setGeometry(493, 162, 17, 64);
    LblLWLine->SetFontColor(QColor(0xFF, 0x00, 0x00));

    connect(this, &TFormEval953Main::StatusReadingReady, this,
            [this](const StatusReading& reading) { AppendGraphSample(reading.LoadWatch(), reading.AmpTrim()); });
    BuildGraphMenu();
    BuildRecording();
}

void TFormEval953Main::AppendGraphSample(std::uint16_t loadWatch, std::uint8_t ampTrim)
{
    History.Append(loadWatch, ampTrim);
    PBGraph->update();
}

TGraphSettings TFormEval953Main::GraphSettings() const
{
    const TDerivedState& d = board_->Derived();
    return TGraphSettings{d.CurrentScale, d.SmartCurrentMin, d.ATMin, d.ATMax};
}

void TFormEval953Main::PBGraphPaint(TPaintBox* Sender)
{
    if (!Bitmap)
        return;
    // A window dragged to a screen of another density is painted anew there;
    // the bitmap follows it so the copy below stays pixel for pixel.
    const qreal ratio = Sender->devicePixelRatioF();
    if (!GraphBitmapFits(*Bitmap, ratio))
        *Bitmap = NewGraphBitmap(Sender->size(), ratio);
    GraphBackdrop.Paint(*Bitmap, History, GraphSettings());
    Sender->Canvas()->drawImage(0, 0, *Bitmap);
}

void TFormEval953Main::PBScalePaint(TPaintBox* Sender)
{
    PaintScale(*Sender->Canvas(), Sender->font(), Sender->height());
}
