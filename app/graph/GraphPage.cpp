/*
 * Builds the Graph page's fixed-position widgets: a paint box for the graph, one for its scale,
 * two rotated labels naming the traces and a recording mark that starts hidden. The graph is drawn
 * into an off-screen bitmap that FormCreate makes and FormClose drops, and PBGraphPaint draws
 * nothing while it is absent. Each appended sample goes into the history and asks for a repaint.
 * The paint handler then lets the backdrop compose grid and traces into the bitmap, with settings
 * read from the board's derived state, before copying it onto the box.
 */
#include "app/graph/GraphPage.h"

#include <QLabel>
#include <QPainter>

#include "board/Board.h"

#include "app/graph/GraphPainter.h"
#include "toolkit/TPaintBox.h"
#include "toolkit/TRotatedLabel.h"

TGraphPage::TGraphPage(const TBoard& board, TBoardActions& actions, QWidget* parent)
    : QWidget(parent), board_(board), actions_(actions)
{
    setObjectName(QStringLiteral("TabGraph"));
    setAutoFillBackground(true);
    QWidget* page = this;
    PBGraph = new TPaintBox(page);
    PBGraph->setObjectName(QStringLiteral("PBGraph"));
    PBGraph->setGeometry(3, 3, 421, 225);
    PBGraph->setAccessibleName(QStringLiteral("loadWatch and ampTrim graph"));
    // The box is a child of the page, so the captured this lives at least as long as the box that
    // calls it.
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

    // Runs only after both paint boxes exist, since it gives them the menu actions and sets focus
    // on PBGraph.
    BuildGraphMenu();

    // Beside the scale, outside what a picture of the graph shows.
    LblGraphRecording = new QLabel(QStringLiteral("\u25CF REC"), page);
    LblGraphRecording->setObjectName(QStringLiteral("LblGraphRecording"));
    LblGraphRecording->setGeometry(482, 4, 34, 14);
    LblGraphRecording->setStyleSheet(QStringLiteral("color: #FF0000;"));
    LblGraphRecording->setAccessibleName(QStringLiteral("Recording status"));
    LblGraphRecording->hide();
}

TGraphPage::~TGraphPage() = default;

void TGraphPage::FormCreate()
{
    // 0, 77, 185 is graph::LoadWatchColor (0x004DB9), so the label matches its trace.
    LblLWLine->SetFontColor(QColor(0, 77, 185));
    PBGraph->SetOpaque(true);
    bitmap_ = std::make_unique<QImage>(NewGraphBitmap(PBGraph->size(), PBGraph->devicePixelRatioF()));
}

void TGraphPage::FormClose()
{
    // Paint events that still arrive during closing then return at once in PBGraphPaint.
    bitmap_.reset();
}

void TGraphPage::ShowRecording(bool recording, const QString& fileName)
{
    LblGraphRecording->setVisible(recording);
    LblGraphRecording->setToolTip(recording ? fileName : QString());
}

void TGraphPage::AppendGraphSample(std::uint16_t loadWatch, std::uint8_t ampTrim)
{
    history_.Append(loadWatch, ampTrim);
    // update() only schedules a paint, so several samples between two paints cost a single
    // repaint.
    PBGraph->update();
}

TGraphSettings TGraphPage::GraphSettings() const
{
    const TDerivedState& d = board_.Derived();
    // Read afresh at each paint; the backdrop compares them with the settings its layer was drawn
    // with and redraws that layer only when they differ.
    return TGraphSettings{d.CurrentScale, d.SmartCurrentMin, d.ATMin, d.ATMax};
}

void TGraphPage::PBGraphPaint(TPaintBox* Sender)
{
    if (!bitmap_)
        return;
    // A window dragged to a screen of another density is painted anew there;
    // the bitmap follows it so the copy below stays pixel for pixel.
    const qreal ratio = Sender->devicePixelRatioF();
    if (!GraphBitmapFits(*bitmap_, ratio))
        *bitmap_ = NewGraphBitmap(Sender->size(), ratio);
    backdrop_.Paint(*bitmap_, history_, GraphSettings());
    Sender->Canvas()->drawImage(0, 0, *bitmap_);
}

void TGraphPage::PBScalePaint(TPaintBox* Sender)
{
    PaintScale(*Sender->Canvas(), Sender->font(), Sender->height());
}
