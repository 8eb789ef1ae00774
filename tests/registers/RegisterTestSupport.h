#pragma once

#include <QCoreApplication>
#include <QMetaObject>
#include <QTabWidget>
#include <functional>
#include <ostream>
#include <vector>

#include "app/QRXM_DB718Main.h"
#include "link/ModuleExchange.h"
#include "support/SilenceAfter.h"
#include "support/WindowHarness.h"

// Readable failure output for texts.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

// Runs fn as an event of the loop, so that a failure leaving it reaches the
// application's top-level handler the way a menu pick's failure does.
inline void RunAsEvent(QObject* receiver, std::function<void()> fn)
{
    QMetaObject::invokeMethod(receiver, std::move(fn), Qt::QueuedConnection);
    QCoreApplication::sendPostedEvents(receiver, QEvent::MetaCall);
}

inline std::vector<ModuleCommand> SetFrames(std::initializer_list<std::pair<uint8_t, int32_t>> writes)
{
    std::vector<ModuleCommand> frames;
    for (const auto& [parameter, value] : writes)
        frames.push_back(Frame(kCmdSetParameter, parameter, value));
    return frames;
}
