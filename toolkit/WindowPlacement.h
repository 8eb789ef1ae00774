#pragma once

#include <QRect>
#include <QSize>

// Where a secondary window goes: its size (client area) bounded so that it
// fits the screen's available area with its frame, and its place beside the
// main window's frame where there is room (right, then left), never past the
// screen's edges. With no room beside, it goes to the side with more room,
// covering as little of the main window as it can. Pure.
struct TPlacementInput {
    QRect available;     // the screen's available area
    QRect mainFrame;     // the main window, frame included
    QSize wanted;        // the client size the window would like
    QSize minimum;       // the client size it cannot go below
    QSize frameExtra;    // what the frame adds (width, height)
};

QRect PlaceBeside(const TPlacementInput& in);  // the client geometry

class QWidget;

// Places `window` beside `main` (or at the top left of its own screen) at
// `wanted` or less, before it is shown.
void PlaceWindowBeside(QWidget& window, const QWidget* main, const QSize& wanted);

// A dialog's client size bounded to the available area with its frame.
QSize FitToScreen(const QSize& wanted, const QRect& available, const QSize& frameExtra);
