/*
 * Gives tests two sets of chopper configuration controls from the main window, looked up by object
 * name, so a test can check that each set is switched on or off together.
 */
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <vector>

#include "app/QRXM_DB718Main.h"
#include "toolkit/TSpinEdit.h"

// The controls the chopper-mode rule enables for each mode, labels included.
inline std::vector<QWidget*> StandardGroup(TFormEval953Main& w)
{
    return {Find<QComboBox>(w, "CbChopConfHDec"),     Find<TSpinEdit>(w, "EditChopConfHEnd"),
            Find<TSpinEdit>(w, "EditChopConfHStart"), Find<QLabel>(w, "LblChopConfHDec"),
            Find<QLabel>(w, "LblChopConfHEnd"),       Find<QLabel>(w, "LblChopConfHStart")};
}

inline std::vector<QWidget*> ConstToffGroup(TFormEval953Main& w)
{
    // This group lists five widgets and the other lists six, because the check box appears here
    // without a separate label.
    return {Find<QCheckBox>(w, "CheckChopConfFDMode"), Find<TSpinEdit>(w, "EditChopConfSineWaveOffset"),
            Find<QComboBox>(w, "CbChopConfFastDecayTime"), Find<QLabel>(w, "LblChopConfSineWaveOffset"),
            Find<QLabel>(w, "LblChopConfFastDecayTime")};
}
