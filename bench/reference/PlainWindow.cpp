// The start-up benchmark's yardstick for the window: a plain Qt window of
// the size given (WIDTH HEIGHT) that reports its first drawing as the tool's
// window does.

#include <QApplication>
#include <QWidget>

#include <cstdlib>

#include "toolkit/FirstPaint.h"

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QWidget window;
    if (argc >= 3)
        window.resize(std::atoi(argv[1]), std::atoi(argv[2]));
    ReportFirstPaint(window);
    window.show();
    return app.exec();
}
