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
    return {w.CbChopConfHDec, w.EditChopConfHEnd, w.EditChopConfHStart,
            w.LblChopConfHDec, w.LblChopConfHEnd, w.LblChopConfHStart};
}

inline std::vector<QWidget*> ConstToffGroup(TFormEval953Main& w)
{
    return {w.CheckChopConfFDMode, w.EditChopConfSineWaveOffset, w.CbChopConfFastDecayTime,
            w.LblChopConfSineWaveOffset, w.LblChopConfFastDecayTime};
}
