#pragma once

#include <QWidget>
#include <array>

#include "monitor/StatusReading.h"

class QPushButton;
class TBoard;
class TNewLed;
class TStaticText;

// The DRVSTATUS page: the status values as lamps and value boxes, each
// shown as its reply comes in (the board's StatusValueRead), so a cycle
// that stops half way still shows what it read; and Reset.
class TStatusPage : public QWidget
{
    Q_OBJECT
public:
    TStatusPage(TBoard& board, QWidget* parent);

    QPushButton* ResetButton() const { return BtnDrvStatusReset; }
    void ShowStatus(const StatusReading& reading, StatusValue value);
    void BtnDrvStatusResetClick();

private:
    TBoard& board_;
    TNewLed* LedDrvStatusPhA = nullptr;
    TNewLed* LedDrvStatusPhB = nullptr;
    TStaticText* StaticDrvStatusMStep = nullptr;
    TStaticText* StaticDrvStatusLW = nullptr;
    TStaticText* StaticDrvStatusAT = nullptr;
    std::array<TNewLed*, 8> flagLeds_{};  // bit 7 (STST) first
    TNewLed* LedDrvStatusLWPin = nullptr;
    QPushButton* BtnDrvStatusReset = nullptr;
};
