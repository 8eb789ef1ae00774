#pragma once

#include <QImage>
#include <QWidget>
#include <cstdint>
#include <memory>

#include "app/graph/GraphPainter.h"
#include "monitor/GraphHistory.h"
#include "toolkit/TFileDialog.h"

class QLabel;
class TBoard;
class TBoardActions;
class TPaintBox;
class TRotatedLabel;

// The Graph page: loadWatch and ampTrim over the last samples with their
// scale, the graph's context menu (save as PNG, copy) and the mark shown
// while a status recording runs.
class TGraphPage : public QWidget
{
    Q_OBJECT
public:
    TGraphPage(const TBoard& board, TBoardActions& actions, QWidget* parent);
    ~TGraphPage() override;

    // Start-up, once the window has its size: the bitmap the graph is drawn into.
    void FormCreate();
    // The window closes: the bitmap goes (GraphBitmap is nullptr after).
    void FormClose();

    void AppendGraphSample(std::uint16_t loadWatch, std::uint8_t ampTrim);
    void ShowRecording(bool recording, const QString& fileName);

    void PBGraphPaint(TPaintBox* Sender);
    void PBScalePaint(TPaintBox* Sender);

    QImage GraphPicture(qreal scale) const;     // the graph with its scale as shown, scale times the screen's pixels
    bool SaveGraphPicture(const QString& fileName, qreal scale);  // false after "File write error!"
    void ItemGraphSaveClick(qreal scale);
    void ItemGraphCopyClick();

    const TGraphHistory& GraphSamples() const { return history_; }
    const QImage* GraphBitmap() const { return bitmap_.get(); }
    const TFileDialog& PictureDialog() const { return GraphPictureDialog; }

private:
    TGraphSettings GraphSettings() const;       // from the board's derived state
    void BuildGraphMenu();

    const TBoard& board_;
    TBoardActions& actions_;
    TGraphHistory history_;                     // LWLine, ATLine, TimeStep
    std::unique_ptr<QImage> bitmap_;
    TGraphBackdrop backdrop_;                   // the graph's grid and bands, drawn once
    TFileDialog GraphPictureDialog{TFileDialog::Save, QStringLiteral("Save graph as PNG"),
                                   QStringLiteral("PNG pictures (*.png)|*.png|All files (*.*)|*.*"),
                                   QStringLiteral("png"),
                                   TFileDialog::OverwritePrompt | TFileDialog::HideReadOnly |
                                       TFileDialog::PathMustExist | TFileDialog::EnableSizing};
    TPaintBox* PBGraph = nullptr;
    TPaintBox* PBScale = nullptr;
    TRotatedLabel* LblATLine = nullptr;
    TRotatedLabel* LblLWLine = nullptr;
    QLabel* LblGraphRecording = nullptr;        // shown while a recording runs
};
