/*
 * Builds the driver-status page from labels, lamps and value boxes at fixed positions, then
 * updates them one value at a time from the board's StatusValueRead signal through ShowStatus.
 * Each label is made before its lamp or box: the lamp takes its accessible name from the label's
 * text, and the label becomes the box's buddy. Reset only sends a request to the board; the
 * display changes when later readings arrive.
 */
#include "app/status/StatusPage.h"

#include "app/Widgets.h"
#include "board/Board.h"
#include "monitor/StatusTable.h"
#include "toolkit/Application.h"
#include "toolkit/TNewLed.h"

namespace {

// The label must already exist, because its text, passed through PlainCaption, becomes the lamp's
// accessible name.
TNewLed* MakeLed(QWidget* parent, const char* name, int left, int top, QLabel* label)
{
    auto* led = new TNewLed(parent);
    led->setObjectName(QString::fromLatin1(name));
    led->move(left, top);
    led->setAccessibleName(PlainCaption(label->text()));
    return led;
}

} // namespace

TStatusPage::TStatusPage(TBoard& board, QWidget* parent)
    : QWidget(parent), board_(board)
{
    setObjectName(QStringLiteral("TabDrvStatus"));
    setAutoFillBackground(true);
    QWidget* page = this;
    // Lamps and boxes sit at x 165, one pixel above their label's top, in rows 22 pixels apart:
    // 17, 39 and 61, then 105 and 127, with 83 left empty.
    QLabel* LblDrvStatusPhA = MakeLabel(page, "LblDrvStatusPhA", QStringLiteral("PHA - Phase polarity A"), 12, 17);
    LedDrvStatusPhA = MakeLed(page, "LedDrvStatusPhA", 165, 16, LblDrvStatusPhA);
    QLabel* LblDrvStatusPhB = MakeLabel(page, "LblDrvStatusPhB", QStringLiteral("PHB - Phase polarity B"), 12, 39);
    LedDrvStatusPhB = MakeLed(page, "LedDrvStatusPhB", 165, 38, LblDrvStatusPhB);
    const auto caption = [](StatusValue value) { return QString::fromUtf8(StatusValueOf(value).caption); };
    // Captions come from the status table through StatusValueOf, so the table's wording appears
    // here.
    QLabel* LblDrvStatusMStep = MakeLabel(page, "LblDrvStatusMStep", caption(StatusValue::Position), 12, 61);
    StaticDrvStatusMStep = MakeValueBox(page, "StaticDrvStatusMStep", QStringLiteral("0"), {165, 60, 36, 17},
                                        LblDrvStatusMStep->text());
    QLabel* LblDrvStatusLW = MakeLabel(page, "LblDrvStatusLW", caption(StatusValue::LoadWatch), 12, 105);
    StaticDrvStatusLW = MakeValueBox(page, "StaticDrvStatusLW", QStringLiteral("0"), {165, 104, 36, 17},
                                     LblDrvStatusLW->text());
    QLabel* LblDrvStatusAT = MakeLabel(page, "LblDrvStatusAT", caption(StatusValue::AmpTrim), 12, 127);
    StaticDrvStatusAT = MakeValueBox(page, "StaticDrvStatusAT", QStringLiteral("0"), {165, 126, 36, 17},
                                     LblDrvStatusAT->text());
    LblDrvStatusMStep->setBuddy(StaticDrvStatusMStep);
    LblDrvStatusLW->setBuddy(StaticDrvStatusLW);
    LblDrvStatusAT->setBuddy(StaticDrvStatusAT);

    // The flags stand bit 7 first, one row of 22 pixels each.
    for (int i = 0; i < 8; ++i) {
        // The first eight StatusFlags entries supply each row's label name, caption and lamp name.
        // Row i's label sits at 17 + 22 × i, so the last, i = 7, is at 171 and the pin row follows
        // at 201.
        const StatusFlagDef& flag = StatusFlags()[static_cast<std::size_t>(i)];
        QLabel* label = MakeLabel(page, flag.labelName, QString::fromLatin1(flag.caption), 306, 17 + 22 * i);
        flagLeds_[i] = MakeLed(page, flag.ledName, 453, 16 + 22 * i, label);
    }
    QLabel* LblDrvStatusPinLW = MakeLabel(page, "LblDrvStatusPinLW", caption(StatusValue::Pin), 306, 201);
    LedDrvStatusLWPin = MakeLed(page, "LedDrvStatusLWPin", 453, 200, LblDrvStatusPinLW);

    BtnDrvStatusReset = MakeButton(page, "BtnDrvStatusReset", QStringLiteral("&Reset"), {12, 200, 75, 25});
    connect(BtnDrvStatusReset, &QPushButton::clicked, this, [this] { RunHandler([this] { BtnDrvStatusResetClick(); }); });
    // Nothing is drawn from the board at construction: the boxes show 0 until the first matching
    // reply.
    connect(&board_, &TBoard::StatusValueRead, this, &TStatusPage::ShowStatus);
}

void TStatusPage::BtnDrvStatusResetClick()
{
    // Only the request is sent; the page shows no change until a later StatusValueRead.
    board_.RequestDriverReset();
}

void TStatusPage::ShowStatus(const StatusReading& reading, StatusValue value)
{
    // Only the widgets for the given value change; the others keep what earlier replies put there.
    switch (value) {
    case StatusValue::AmpTrim:
        StaticDrvStatusAT->setText(QString::number(reading.Value(value)));
        break;
    case StatusValue::Position: {
        StaticDrvStatusMStep->setText(QString::number(reading.Value(value)));
        // The phase lamps change only with a Position reading: red for a set polarity, green for a
        // clear one.
        const PhaseLamps phases = reading.Phases();
        LedDrvStatusPhA->SetLedColor(phases.pha ? lcRed : lcGreen);
        LedDrvStatusPhB->SetLedColor(phases.phb ? lcRed : lcGreen);
        break;
    }
    case StatusValue::LoadWatch:
        StaticDrvStatusLW->setText(QString::number(reading.Value(value)));
        break;
    case StatusValue::Flags:
        for (int i = 0; i < 8; ++i) {
            // Each lamp looks up its own bit number in the table, so lamp order need not follow
            // bit order; a set bit shows cyan and a clear one dark cyan.
            const int bit = StatusFlags()[static_cast<std::size_t>(i)].bit;
            flagLeds_[i]->SetLedColor(FlagBit(reading.Flags(), bit) ? lcCyan : lcDarkCyan);
        }
        break;
    case StatusValue::Pin:
        // Any nonzero pin value lights the lamp.
        LedDrvStatusLWPin->SetLedColor(reading.Value(value) != 0 ? lcCyan : lcDarkCyan);
        break;
    }
}
