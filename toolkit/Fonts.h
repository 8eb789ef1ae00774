#pragma once

#include <QFont>

// Registers the free Tahoma face when it is installed and returns the window
// font: Tahoma (or the system's sans face) 11 pixels high.
QFont SetupWindowFont();
