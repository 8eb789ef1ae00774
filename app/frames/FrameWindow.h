#pragma once

#include <QPointer>
#include <QWidget>

#include "board/FrameDecode.h"
#include "toolkit/TFileDialog.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class TBoard;
class TBoardActions;
class TFrameFilterModel;
class TFrameModel;
class TStaticText;

// Tools > Frames...: every exchange with the module as it happens, decoded,
// and a direct command that goes through the board's queue like every
// button. It listens to the board only while it shows and is not paused;
// closing it hides it and keeps its rows.
class TFrameWindow : public QWidget
{
    Q_OBJECT
public:
    TFrameWindow(TBoard& board, TBoardActions& actions, QWidget* parent);
    ~TFrameWindow() override;

    void SetConnected(bool connected);
    void PlaceBeside(const QWidget* main);
    bool Listening() const;

    // The direct command as typed, queued behind what talks to the module.
    void SendClick();
    void CopyClick();
    bool SaveCsv(const QString& fileName);  // false after the file write error box
    void SaveCsvClick();
    // Every row the filter lets through, as the CSV of frames.
    QByteArray ShownCsv() const;
    // The selected rows as text, with the column titles first.
    QString SelectedText() const;

    TFrameModel& Model() const { return *model_; }
    TFrameFilterModel& Shown() const { return *shown_; }

    TFileDialog CsvDialog;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void Listen(bool on);
    void FilterChanged();
    void UpdateCount();
    void UpdateControls();
    void Send(const TCommandRequest& request);  // a board action

    QPointer<TBoard> board_;
    TBoardActions& actions_;  // the window's, which outlives this
    bool connected_ = false;
    bool following_ = true;  // the list shows its newest row
    TFrameModel* model_ = nullptr;
    TFrameFilterModel* shown_ = nullptr;

    QPushButton* btnPause_ = nullptr;
    QPushButton* btnClear_ = nullptr;
    QComboBox* cbFilterCommand_ = nullptr;
    QLineEdit* editFilterParameter_ = nullptr;
    QCheckBox* checkHidePolls_ = nullptr;
    QPushButton* btnCopy_ = nullptr;
    QPushButton* btnSaveCsv_ = nullptr;
    QTableView* table_ = nullptr;
    QLabel* lblCount_ = nullptr;
    QComboBox* cbCommand_ = nullptr;
    QLineEdit* editType_ = nullptr;
    QLineEdit* editValue_ = nullptr;
    QPushButton* btnSend_ = nullptr;
    TStaticText* staticReply_ = nullptr;
};
