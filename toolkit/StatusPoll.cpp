/*
 * Posts a WM_STATUS_POLL event to a window for the event loop, and drains pending events.
 */
#include "toolkit/StatusPoll.h"

#include <QCoreApplication>

void PostStatusPoll(QObject* window)
{
    QCoreApplication::postEvent(window, new QEvent(static_cast<QEvent::Type>(WM_STATUS_POLL)));
}

void ProcessMessages()
{
    QCoreApplication::processEvents();
}
