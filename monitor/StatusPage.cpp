/*
 * Builds the driver status tab and refreshes it from a status reading. BuildStatusPage places
 * labels, value boxes and lamps at fixed pixel positions. It makes the eight flag lamps in a loop
 * over kFlags and also keeps them under their own member names. ShowStatus redraws only the
 * widgets of the one value it is given. That lets the poll cycle show each value as soon as its
 * reply arrives.
 */
#include "app/QRXM_DB718Main.h"

#include "app/Widgets.h"
#include "monitor/StatusReading.h"
#include "toolkit/Application.h"
#include "toolkit/TNewLed.h"

namespace {

// Creates a lamp and gives it the label's caption as its accessible name. The label must therefore
// be created first and passed in.
TNewLed* MakeLed(QWidget* parent, const char* name, int left, int top, QLabel* label)
{
    auto* led = new TNewLed(parent);
    led->setObjectName(QString::fromLatin1(name));
    led->move(left, top);
    led->setAccessibleName(PlainCaption(label->text()));
    return led;
}

// One flag lamp's row: the object names of the lamp and its label, and the label's caption.
struct FlagRow { const char* ledName; const char* labelName; const char* caption; };
// Bit 7 first, as the lamps stand from top to bottom.
constexpr FlagRow kFlags[8] = {
    {"LedDrvStatusSTST", "LblDrvStatusSTST", "STST - Stand still"},
    {"LedDrvStatusOLB", "LblDrvStatusOLB", "OLB - Open load B"},
    {"LedDrvStatusOLA", "LblDrvStatusOLA", "OLA - Open load A"},
    {"LedDrvStatusS2GB", "LblDrvStatusS2GB", "S2GB - Short to GND B"},
    {"LedDrvStatusS2GA", "LblDrvStatusS2GA", "S2GA - Short to GND A"},
    {"LedDrvStatusOTPW", "LblDrvStatusOTPW", "OTPW - Overtemp. pre-warn."},
    {"LedDrvStatusOT", "LblDrvStatusOT", "OT- Overtemperature"},
    {"LedDrvStatusLW", "LblDrvStatusFlagLW", "LW - loadWatch"},
};

} // namespace

void TFormEval953Main::BuildStatusPage()
{
    QWidget* page = TabDrvStatus;
    LblDrvStatusPhA = MakeLabel(page, "LblDrvStatusPhA", QStringLiteral("PHA - Phase polarity A"), 12, 17);
    LedDrvStatusPhA = MakeLed(page, "LedDrvStatusPhA", 165, 16, LblDrvStatusPhA);
    LblDrvStatusPhB = MakeLabel(page, "LblDrvStatusPhB", QStringLiteral("PHB - Phase polarity B"), 12, 39);
    LedDrvStatusPhB = MakeLed(page, "LedDrvStatusPhB", 165, 38, LblDrvStatusPhB);
    LblDrvStatusMStep = MakeLabel(page, "LblDrvStatusMStep", QStringLiteral("MSTEP - Micro step position"), 12, 61);
    StaticDrvStatusMStep = MakeValueBox(page, "StaticDrvStatusMStep", QStringLiteral("0"), {165, 60, 36, 17},
                                        LblDrvStatusMStep->text());
    LblDrvStatusLW = MakeLabel(page, "LblDrvStatusLW", QStringLiteral("LW - loadWatch"), 12, 105);
    StaticDrvStatusLW = MakeValueBox(page, "StaticDrvStatusLW", QStringLiteral("0"), {165, 104, 36, 17},
                                     LblDrvStatusLW->text());
    LblDrvStatusAT = MakeLabel(page, "LblDrvStatusAT", QStringLiteral("AT - Amp Trim"), 12, 127);
    StaticDrvStatusAT = MakeValueBox(page, "StaticDrvStatusAT", QStringLiteral("0"), {165, 126, 36, 17},
                                     LblDrvStatusAT->text());
    // Makes each caption the buddy of its read-only value box, so the label's mnemonic moves focus
    // to the box.
    LblDrvStatusMStep->setBuddy(StaticDrvStatusMStep);
    LblDrvStatusLW->setBuddy(StaticDrvStatusLW);
    LblDrvStatusAT->setBuddy(StaticDrvStatusAT);

    // Flag rows are 22 pixels apart, from y 17 (i = 0) down to y 171 (i = 7). Each lamp sits one
    // pixel above its label's text.
    for (int i = 0; i < 8; ++i) {
        FlagLabels[i] = MakeLabel(page, kFlags[i].labelName, QString::fromLatin1(kFlags[i].caption), 306, 17 + 22 * i);
        FlagLeds[i] = MakeLed(page, kFlags[i].ledName, 453, 16 + 22 * i, FlagLabels[i]);
    }
    // These named members point to the same lamps as FlagLeds. The index follows kFlags, so
    // FlagLeds[0] is STST and FlagLeds[7] is LW.
    LedDrvStatusSTST = FlagLeds[0];
    LedDrvStatusOLB = FlagLeds[1];
    LedDrvStatusOLA = FlagLeds[2];
    LedDrvStatusS2GB = FlagLeds[3];
    LedDrvStatusS2GA = FlagLeds[4];
    LedDrvStatusOTPW = FlagLeds[5];
    LedDrvStatusOT = FlagLeds[6];
    LedDrvStatusLW = FlagLeds[7];
    LblDrvStatusPinLW = MakeLabel(page, "LblDrvStatusPinLW", QStringLiteral("LW_TST pin"), 306, 201);
    LedDrvStatusLWPin = MakeLed(page, "LedDrvStatusLWPin", 453, 200, LblDrvStatusPinLW);

    BtnDrvStatusReset = MakeButton(page, "BtnDrvStatusReset", QStringLiteral("&Reset"), {12, 200, 75, 25});
    // The click runs through RunHandler and only sets ResetFlag. The next poll cycle turns the
    // driver stage off and on again.
    connect(BtnDrvStatusReset, &QPushButton::clicked, this, [this] { RunHandler([this] { BtnDrvStatusResetClick(); }); });
}

void TFormEval953Main::ShowStatus(const StatusReading& reading, StatusValue value)
{
    // Each case touches only the widgets of its own value. The other widgets keep what an earlier
    // reply showed.
    switch (value) {
    case StatusValue::AmpTrim:
        StaticDrvStatusAT->setText(QString::number(reading.ampTrim));
        break;
    case StatusValue::Position: {
        StaticDrvStatusMStep->setText(QString::number(reading.position));
        const PhaseLamps phases = reading.Phases();
        // A phase lamp is red when its bit is set and green when it is clear.
        LedDrvStatusPhA->SetLedColor(phases.pha ? lcRed : lcGreen);
        LedDrvStatusPhB->SetLedColor(phases.phb ? lcRed : lcGreen);
        break;
    }
    case StatusValue::LoadWatch:
        StaticDrvStatusLW->setText(QString::number(reading.loadWatch));
        break;
    case StatusValue::Flags:
        // Lamp i shows bit 7 - i. So the top lamp (i = 0, STST) takes bit 7 and the bottom lamp (i
        // = 7, LW) takes bit 0. A set bit is cyan and a clear bit is dark cyan.
        for (int i = 0; i < 8; ++i)
            FlagLeds[i]->SetLedColor(FlagBit(reading.flags, 7 - i) ? lcCyan : lcDarkCyan);
        break;
    case StatusValue::Pin:
        // The pin lamp uses the same cyan and dark cyan scheme as the flag lamps.
        LedDrvStatusLWPin->SetLedColor(reading.pin ? lcCyan : lcDarkCyan);
        break;
    }
}
