#pragma once

#include <QPixmap>

// The 49 x 65 logo of the chip's current-reduction feature, drawn by the program.
QPixmap LowHeatLogo();
