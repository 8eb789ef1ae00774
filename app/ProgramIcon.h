#pragma once

#include <QIcon>

// The program's icon with every size the build rendered into the resources
// (PNG, so it loads without an SVG image plugin).
QIcon ProgramIcon();
