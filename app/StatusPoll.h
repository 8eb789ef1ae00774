#pragma once

#include <QEvent>

// The window message that drives the status poll: the first user message plus 1.
inline constexpr int WM_STATUS_POLL = 1025;
static_assert(WM_STATUS_POLL > QEvent::User && WM_STATUS_POLL < QEvent::MaxUser);

class QObject;
void PostStatusPoll(QObject* window);
