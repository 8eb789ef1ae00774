/*
 * PlaceWindowBeside gathers the screen's available area, the main window's frame and the frame's
 * thickness, and PlaceBeside turns these into a client rectangle. The size is bounded to the
 * screen, then raised to the minimum. x goes right of the main frame, else left of it, else
 * against the screen edge with more room. y stays level with the main window, and both are clamped
 * inside the area.
 */
#include "toolkit/WindowPlacement.h"

#include <QScreen>
#include <QWidget>

#include <algorithm>

QSize FitToScreen(const QSize& wanted, const QRect& available, const QSize& frameExtra)
{
    return wanted.boundedTo(available.size() - frameExtra);
}

QRect PlaceBeside(const TPlacementInput& in)
{
    const QSize size = FitToScreen(in.wanted, in.available, in.frameExtra).expandedTo(in.minimum);
    const QSize outer = size + in.frameExtra;
    // QRect's right() is one short of the exclusive edge, hence the +1s: with the area ending at
    // 1919 and the main frame at 1199, 720 pixels are free.
    const int right = in.available.right() + 1 - (in.mainFrame.right() + 1);
    const int left = in.mainFrame.left() - in.available.left();
    int x;
    if (right >= outer.width())
        x = in.mainFrame.right() + 1;
    else if (left >= outer.width())
        x = in.mainFrame.left() - outer.width();
    else if (right >= left)
        x = in.available.right() + 1 - outer.width();
    else
        x = in.available.left();
    // The max keeps the upper bound at or above the left edge when the window is wider than the
    // area, so x then lands on the left edge.
    x = std::clamp(x, in.available.left(), std::max(in.available.left(), in.available.right() + 1 - outer.width()));
    // Level with the main window where the height allows.
    const int y = std::clamp(in.mainFrame.top(), in.available.top(),
                             std::max(in.available.top(), in.available.bottom() + 1 - outer.height()));
    // The frame's left and top edges: the title bar is the height's bulk.
    const int frameLeft = in.frameExtra.width() / 2;
    // With frameExtra (16, 39), frameLeft is 8 and frameTop 31, the bottom border taken as thick
    // as a side.
    const int frameTop = in.frameExtra.height() - frameLeft;
    return QRect(QPoint(x + frameLeft, y + frameTop), size);
}

void PlaceWindowBeside(QWidget& window, const QWidget* main, const QSize& wanted)
{
    const QScreen* shown = main ? main->screen() : window.screen();
    if (!shown)
        return;
    TPlacementInput in;
    in.available = shown->availableGeometry();
    // A zero-sized frame at the top left leaves the whole width free on the right, so x becomes
    // the area's left edge.
    in.mainFrame = main ? main->frameGeometry() : QRect(in.available.topLeft(), QSize(0, 0));
    in.wanted = wanted;
    in.minimum = window.minimumSizeHint();
    // Not shown yet: the main window's frame is the one it will get.
    in.frameExtra = main ? main->frameGeometry().size() - main->geometry().size() : QSize(0, 0);
    window.setGeometry(PlaceBeside(in));
}
